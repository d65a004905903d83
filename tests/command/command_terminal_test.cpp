// The dirpick command and the terminal it is given: its standard output closed, a terminal too
// small for the screen, terminal types it refuses or falls back on, no terminal at all, and a
// cursor that was hidden before it ran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/session.h"

namespace {

using namespace std::chrono_literals;
using test_support::FixtureDir;
using test_support::HostEntry;
using test_support::ScreenUse;
namespace xterm = test_support::xterm;

const std::vector<HostEntry> kFiles = {{"readme.txt"}, {"notes.txt"}};

// dirpick started by bash in dir after a line of shell (which may change its streams), its
// standard output and error captured unless that line changes them.
test_support::LaunchOptions CommandRun(const std::string& dir, const std::string& shell_line,
                                       const std::vector<std::string>& extra_env = {}) {
  test_support::LaunchOptions run = test_support::XtermRun({}, dir, extra_env);
  run.argv = {"/bin/bash", "-c", shell_line + " exec \"$0\"", DIRPICK_COMMAND_PATH};
  run.capture_stdout = true;
  run.capture_stderr = true;
  return run;
}

class CommandTerminal : public test_support::SessionTest {
 protected:
  FixtureDir dir_{kFiles};
};

// With standard output closed the terminal does not take its number: the path picked is not
// printed on the terminal, and the pick does not count as a success.
TEST_F(CommandTerminal, StandardOutputClosedPrintsNothingOnTheTerminal) {
  Start(CommandRun(dir_.Path(), "exec >&-;"));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack(ScreenUse::kAlternateLeft));
  EXPECT_NE(term_.Exit().code, 0);
  EXPECT_EQ(term_.ScreenText().find("notes.txt"), std::string::npos) << term_.ScreenText();
}

// A way out while the terminal is too small for the screen.
struct SmallTerminalCase {
  const char* name;
  std::string_view key;
  int status;
  const char* shell_line;  // how the command is started
  int rows, columns;       // the terminal
  const char* notice;
};

void PrintTo(const SmallTerminalCase& c, std::ostream* out) {
  *out << c.name;
}

class SmallTerminal : public CommandTerminal,
                      public testing::WithParamInterface<SmallTerminalCase> {};

// A terminal smaller than the screen shows the notice, which says how to get out, and Esc (as
// Ctrl-C) ends the command while it shows, with the status it gives in the picker: 80x24, the
// size most terminals open with, under a fixed screen of 80x25, and one below the smallest
// screen there is under a screen that fills the terminal.
TEST_P(SmallTerminal, EscAndCtrlCEndTheCommandWhileTheNoticeShows) {
  test_support::LaunchOptions run = CommandRun(dir_.Path(), "");
  run.argv[2] = GetParam().shell_line;
  run.rows = GetParam().rows;
  run.columns = GetParam().columns;
  Start(run);
  ASSERT_NO_FATAL_FAILURE(WaitForText(GetParam().notice));
  EXPECT_EQ(term_.RowText(1), "Press Esc to leave.") << term_.ScreenText();
  ASSERT_TRUE(term_.Send(GetParam().key));
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack(ScreenUse::kAlternateLeft));
  EXPECT_TRUE(term_.Exit().exited);
  EXPECT_EQ(term_.Exit().code, GetParam().status);
  EXPECT_EQ(term_.CapturedStdout(), "");
}

constexpr const char* kFixed80x25 = "exec \"$0\" --screen 80x25";
constexpr const char* kFilling = "exec \"$0\"";
constexpr const char* kNotice80x25 = "Please enlarge the terminal to at least 80x25.";
// Four rows are the fewest a screen has; the width is the terminal's.
constexpr const char* kNoticeSmallest = "Please enlarge the terminal to at least 60x4.";

INSTANTIATE_TEST_SUITE_P(
    Keys, SmallTerminal,
    testing::Values(
        SmallTerminalCase{"Esc", xterm::kEsc, 1, kFixed80x25, 24, 80, kNotice80x25},
        SmallTerminalCase{"CtrlC", xterm::kCtrlC, 130, kFixed80x25, 24, 80, kNotice80x25},
        SmallTerminalCase{"EscBelowTheSmallest", xterm::kEsc, 1, kFilling, 3, 60, kNoticeSmallest},
        SmallTerminalCase{"CtrlCBelowTheSmallest", xterm::kCtrlC, 130, kFilling, 3, 60,
                          kNoticeSmallest}),
    [](const testing::TestParamInfo<SmallTerminalCase>& info) { return info.param.name; });

// A TERM value and what the command makes of it.
struct TermCase {
  const char* name;
  const char* term;  // "" for no TERM at all
  bool picks;        // the picker opens; otherwise the command refuses the terminal
  const char* said;  // the line on standard error
};

void PrintTo(const TermCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalTypes : public CommandTerminal, public testing::WithParamInterface<TermCase> {};

// A terminal that cannot move its cursor is refused with status 2 before anything is drawn; an
// unknown terminal or none gets the plain ANSI fallback, which one line says before the picker
// opens on the normal screen, erased at the end.
TEST_P(TerminalTypes, RefuseOrSayWhichFallbackIsUsed) {
  const TermCase& c = GetParam();
  test_support::LaunchOptions run = CommandRun(dir_.Path(), "");
  run.env = test_support::BaseEnvironment(c.term, {"ESCDELAY=25", "LANG=C.UTF-8"});
  Start(run);
  if (c.picks) {
    ASSERT_NO_FATAL_FAILURE(WaitForPicker());
    ASSERT_TRUE(term_.Send(xterm::kEsc));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack(ScreenUse::kNormalOnly));
  EXPECT_EQ(term_.Exit().code, c.picks ? 1 : 2);
  EXPECT_EQ(term_.CapturedStderr(), c.said);
  if (!c.picks) {
    EXPECT_EQ(term_.Output(), "") << "nothing drawn";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalTypes,
    testing::Values(
        TermCase{"Dumb", "dumb", false,
                 "dirpick: this program needs a full-screen terminal: TERM=dumb cannot move its "
                 "cursor.\n"},
        TermCase{"Unknown", "no-such-terminal", true,
                 "dirpick: TERM=no-such-terminal has no terminfo entry: drawing with plain ANSI "
                 "sequences, without the alternate screen.\n"},
        TermCase{"Unset", "", true,
                 "dirpick: TERM is not set: drawing with plain ANSI sequences, without the "
                 "alternate screen.\n"}),
    [](const testing::TestParamInfo<TermCase>& info) { return info.param.name; });

// A cursor hidden before the command ran is hidden after it: the terminal (libvterm here, which
// answers as xterm does) tells the command how it found the cursor. Shown before, it is shown
// after, as every other test checks.
TEST_F(CommandTerminal, ACursorHiddenBeforeIsHiddenAfter) {
  Start(CommandRun(dir_.Path(), "printf '\\033[?25l' >/dev/tty;"));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Send(xterm::kEsc));
  ASSERT_TRUE(term_.WaitForExit(test_support::kLimit)) << term_.ScreenText();
  EXPECT_EQ(term_.Exit().code, 1);
  EXPECT_FALSE(term_.AltScreenActive());
  EXPECT_FALSE(term_.CursorVisible());
  EXPECT_TRUE(test_support::SameTermios(term_.TermiosBefore(), term_.TermiosNow()));
}

// Without a controlling terminal the command says so in its own words, with its name first.
TEST(CommandWithoutTerminal, SaysSoWithItsNameAndStatusTwo) {
  FixtureDir dir(kFiles);
  const test_support::DetachedRun run =
      test_support::RunWithoutTerminal(CommandRun(dir.Path(), ""), test_support::kLimit);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status.code, 2);
  EXPECT_EQ(run.err, "dirpick: this program needs a terminal: no controlling terminal found.\n");
}

}  // namespace
