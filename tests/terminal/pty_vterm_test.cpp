// Checks of the pseudo-terminal test harness itself, with the shell as the program under test.
#include "tests/support/pty_vterm.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

using test_support::Color;
using test_support::LaunchOptions;
using test_support::Millis;
using test_support::PtySession;

// Only describes the launch: the script goes to sh as a single argument, so quoting and expansion
// inside it are the shell's.
LaunchOptions Shell(const std::string& script) {
  LaunchOptions run;
  run.argv = {"/bin/sh", "-c", script};
  run.env = test_support::BaseEnvironment("xterm");
  return run;
}

TEST(PtyVterm, ReadsCellsCursorAndExitStatusAndSeesModeChanges) {
  PtySession term;
  std::string error;
  ASSERT_TRUE(term.Start(Shell("printf '\\033[1;31;44mAB\\033[0m\\342\\224\\200\\033[?25l'; "
                               "stty raw -echo; read x; exit 3"),
                         &error))
      << error;
  // Hiding the cursor is the last thing printf writes, so once it shows, the text and colours
  // before it are in the cells.
  ASSERT_TRUE(term.WaitUntil([&] { return !term.CursorVisible(); }, Millis(5000)))
      << term.ScreenText();
  // The octal bytes 342 224 200 are the UTF-8 form of U+2500, one cell wide, which leaves the
  // cursor at column 3.
  EXPECT_EQ(term.RowText(0), "AB\u2500");
  const test_support::Cell a = term.CellAt(0, 0);
  EXPECT_TRUE(a.bold);
  EXPECT_EQ(a.fg, Color::Indexed(1));
  EXPECT_EQ(a.bg, Color::Indexed(4));
  EXPECT_EQ(term.CellAt(0, 2).fg, Color::Default());
  EXPECT_EQ(term.CursorColumn(), 3);
  EXPECT_EQ(term.CursorRow(), 0);

  // The shell has put the terminal in raw mode by now, unless it is still starting stty.
  ASSERT_TRUE(term.WaitUntil(
      [&] { return !test_support::SameTermios(term.TermiosBefore(), term.TermiosNow()); },
      Millis(5000)));
  // The newline ends the shell's read; raw mode no longer turns a carriage return into one.
  ASSERT_TRUE(term.Send("x\n"));
  ASSERT_TRUE(term.WaitForExit(Millis(5000)));
  EXPECT_TRUE(term.Exit().exited);
  EXPECT_EQ(term.Exit().code, 3);
  EXPECT_FALSE(test_support::SameTermios(term.TermiosBefore(), term.TermiosNow()));
}

TEST(PtyVterm, SignalsAndTimeLimitsEndTheChild) {
  PtySession term;
  // With exec, sleep takes over the shell's process, so a signal ends the sleep itself and leaves
  // no child behind.
  ASSERT_TRUE(term.Start(Shell("echo ready; exec sleep 30")));
  ASSERT_TRUE(term.WaitForText("ready", Millis(5000)));
  EXPECT_FALSE(term.WaitForExit(Millis(100)));  // killed at the limit
  EXPECT_TRUE(term.Exit().ended);
  EXPECT_EQ(term.Exit().signal, SIGKILL);

  PtySession other;
  ASSERT_TRUE(other.Start(Shell("echo ready; exec sleep 30")));
  ASSERT_TRUE(other.WaitForText("ready", Millis(5000)));
  ASSERT_TRUE(other.Signal(SIGTERM));
  ASSERT_TRUE(other.WaitForExit(Millis(5000)));
  EXPECT_EQ(other.Exit().signal, SIGTERM);
}

TEST(PtyVterm, HangUpReachesTheChild) {
  PtySession term;
  // The trap is set before "ready" is printed, so the hang-up cannot come too early. The shell
  // runs a trap only between commands, hence the short sleeps.
  ASSERT_TRUE(term.Start(Shell("trap 'exit 7' HUP; echo ready; while :; do sleep 0.05; done")));
  ASSERT_TRUE(term.WaitForText("ready", Millis(5000)));
  term.HangUp();
  ASSERT_TRUE(term.WaitForExit(Millis(5000)));
  EXPECT_TRUE(term.Exit().exited);
  EXPECT_EQ(term.Exit().code, 7);
}

TEST(PtyVterm, DetachedRunHasNoTerminalAndIsTimeLimited) {
  // The subshell contains the failed redirection, which could otherwise end the whole script
  // before its echo and exit 4.
  const auto run = test_support::RunWithoutTerminal(
      Shell("if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo none >&2; fi; exit 4"),
      Millis(5000));
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status.code, 4);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "none\n");

  const auto slow = test_support::RunWithoutTerminal(Shell("exec sleep 30"), Millis(100));
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.status.signal, SIGKILL);
}

}  // namespace
