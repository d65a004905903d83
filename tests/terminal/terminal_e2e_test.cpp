// End to end: the real terminal backend in a pseudo-terminal, read back through libvterm, for
// several terminal types.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_vterm.h"

namespace {

using pty_vterm::Color;
using pty_vterm::Millis;
using pty_vterm::PtySession;

constexpr Millis kLimit(5000);
constexpr int kEchoRow = 6;

pty_vterm::LaunchOptions Probe(const std::string& term, std::vector<std::string> extra_env = {},
                               std::vector<std::string> args = {}) {
  pty_vterm::LaunchOptions run;
  run.argv = {TERMINAL_PROBE_PATH};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = pty_vterm::BaseEnvironment(term, extra_env);
  return run;
}

// The key codes echoed so far.
std::vector<std::string> Echoed(const PtySession& term) {
  std::vector<std::string> tokens;
  for (int row = kEchoRow; row < 25; ++row) {
    std::istringstream words(term.RowText(row));
    for (std::string word; words >> word;)
      tokens.push_back(word);
  }
  return tokens;
}

// Starts the probe and waits for its pattern.
void StartProbe(PtySession& term, const pty_vterm::LaunchOptions& run) {
  std::string error;
  ASSERT_TRUE(term.Start(run, &error)) << error;
  ASSERT_TRUE(term.WaitForText("Ready", kLimit)) << term.ScreenText();
}

// Sends one key's bytes and returns the codes it produced.
std::string SendKey(PtySession& term, std::string_view bytes) {
  const std::size_t before = Echoed(term).size();
  EXPECT_TRUE(term.Send(bytes));
  term.WaitUntil([&] { return Echoed(term).size() > before; }, kLimit);
  term.Settle(Millis(60), kLimit);  // a sequence must not leave stray keys behind
  std::string codes;
  const std::vector<std::string> tokens = Echoed(term);
  for (std::size_t i = before; i < tokens.size(); ++i)
    codes += (codes.empty() ? "" : " ") + tokens[i];
  return codes;
}

struct TerminalCase {
  const char* term;
  bool colour;
  std::vector<std::pair<std::string, std::string>> keys;  // bytes -> echoed codes
};

// Test names and failure messages show a case by its terminal type.
void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.term;
}

const TerminalCase kTerminals[] = {
    {"xterm-256color",
     true,
     {{"\x1b[A", "0:48"},
      {"\x1bOB", "0:50"},
      {"\x1b[1;5D", "0:4B"},
      {"\x1bOC", "0:4D"},
      {"\x1b[5~", "0:49"},
      {"\x1b[6~", "0:51"},
      {"\x1bOP", "0:3B"},
      {"\x1b[11~", "0:3B"},
      {"\x1b[1;2P", "0:3B"},
      {"\x1bOH", "0:47"},
      {"\x1b[F", "0:4F"},
      {"\x1b", "1B"},
      {"\x7f", "08"},
      {"\x08", "08"},
      {"\xc3\xa9", "82"},
      {"\r", "0D"},
      {"\x1bOM", "0D"},
      {"\x1b[99~x", "78"}}},
    {"tmux-256color",
     true,
     {{"\x1bOA", "0:48"},
      {"\x1b[B", "0:50"},
      {"\x1b[5~", "0:49"},
      {"\x1b[6~", "0:51"},
      {"\x1bOP", "0:3B"},
      {"\x1b[1~", "0:47"},
      {"\x1b[4~", "0:4F"},
      {"\x1b", "1B"},
      {"\x7f", "08"},
      {"\xc2\xbd", "AB"}}},
    {"linux",
     true,
     {{"\x1b[A", "0:48"},
      {"\x1b[D", "0:4B"},
      {"\x1b[5~", "0:49"},
      {"\x1b[6~", "0:51"},
      {"\x1b[[A", "0:3B"},
      {"\x1b[1~", "0:47"},
      {"\x1b[4~", "0:4F"},
      {"\x1b", "1B"},
      {"\x7f", "08"},
      {"\xc3\xbc", "81"}}},
    {"vt220",
     false,
     {{"\x1b[A", "0:48"},
      {"\x1b[C", "0:4D"},
      {"\x1b[5~", "0:49"},
      {"\x1b[6~", "0:51"},
      {"\x1bOP", "0:3B"},
      {"\x1b[1~", "0:47"},
      {"\x1b[4~", "0:4F"},
      {"\x1b", "1B"},
      {"\x08", "08"},
      {"\x7f", "08"},
      {"\xc3\xa9", "82"}}},
};

class TerminalTypes : public testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTypes, ShowsThePatternReadsKeysAndHandsBackOnBreak) {
  const TerminalCase& c = GetParam();
  PtySession term;
  StartProbe(term, Probe(c.term, {"ESCDELAY=25"}));

  // Glyphs at the top-left corner, with the control-character glyphs as symbols.
  EXPECT_EQ(term.RowText(0), "\u250C\u2500\u2500\u2500\u2500\u2510");
  EXPECT_EQ(term.RowText(1), "\u2502\u25BAOK\u25C4\u2502");
  EXPECT_EQ(term.RowText(3), "\u263A\u2302\u2190\u2022");
  EXPECT_FALSE(term.AltScreenUsed());
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CursorRow(), kEchoRow);
  EXPECT_EQ(term.CursorColumn(), 0);

  const pty_vterm::Cell box = term.CellAt(0, 0);
  const pty_vterm::Cell bar = term.CellAt(1, 1);
  const pty_vterm::Cell red = term.CellAt(4, 0);
  const pty_vterm::Cell blink = term.CellAt(4, 3);
  if (c.colour) {
    EXPECT_EQ(box.fg, Color::Indexed(15));
    EXPECT_EQ(box.bg, Color::Indexed(4));
    EXPECT_EQ(bar.fg, Color::Indexed(0));
    EXPECT_EQ(bar.bg, Color::Indexed(7));
    EXPECT_EQ(red.fg, Color::Indexed(15));
    EXPECT_EQ(red.bg, Color::Indexed(1));
    EXPECT_EQ(term.CellAt(4, 1).fg, Color::Indexed(10));
    EXPECT_EQ(term.CellAt(4, 1).bg, Color::Indexed(2));
    EXPECT_EQ(term.CellAt(4, 2).fg, Color::Indexed(11));
    EXPECT_EQ(blink.bg, Color::Indexed(7));
  } else {
    EXPECT_EQ(box.fg, Color::Default());
    EXPECT_TRUE(box.bold);
    EXPECT_TRUE(bar.reverse);
    EXPECT_FALSE(red.reverse);
  }
  EXPECT_TRUE(blink.blink);

  for (const auto& [bytes, codes] : c.keys) {
    EXPECT_EQ(SendKey(term, bytes), codes) << c.term << " " << testing::PrintToString(bytes);
  }

  // Ctrl-C: "^C" where the cursor stood, exit code 255, the terminal's modes as before, the
  // cursor visible below what the program showed.
  const int row = term.CursorRow();
  const int column = term.CursorColumn();
  ASSERT_TRUE(term.Send("\x03"));
  ASSERT_TRUE(term.WaitForExit(kLimit)) << term.ScreenText();
  EXPECT_TRUE(term.Exit().exited);
  EXPECT_EQ(term.Exit().code, 255);
  EXPECT_EQ(term.CellAt(row, column).text + term.CellAt(row, column + 1).text, "^C");
  EXPECT_TRUE(pty_vterm::SameTermios(term.TermiosBefore(), term.TermiosNow()))
      << pty_vterm::DescribeTermios(term.TermiosBefore()) << "\n"
      << pty_vterm::DescribeTermios(term.TermiosNow());
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CursorRow(), row + 1);
  EXPECT_EQ(term.CursorColumn(), 0);
  EXPECT_EQ(term.RowText(0), "\u250C\u2500\u2500\u2500\u2500\u2510") << "the screen stays";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTypes, testing::ValuesIn(kTerminals),
                         [](const testing::TestParamInfo<TerminalCase>& info) {
                           std::string name = info.param.term;
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

TEST(TerminalBackend, DefaultEscDelayStillTellsEscFromSequences) {
  PtySession term;
  StartProbe(term, Probe("xterm-256color"));
  EXPECT_EQ(SendKey(term, "\x1b"), "1B");
  EXPECT_EQ(SendKey(term, "\x1b[A"), "0:48");
  ASSERT_TRUE(term.Send("q"));
  ASSERT_TRUE(term.WaitForExit(kLimit));
  EXPECT_EQ(term.Exit().code, 0);
  EXPECT_TRUE(pty_vterm::SameTermios(term.TermiosBefore(), term.TermiosNow()));
}

TEST(TerminalBackend, NoColorChoosesTheMonochromeAdapterAndCursorCanBeHidden) {
  PtySession term;
  StartProbe(term, Probe("xterm-256color", {"NO_COLOR=1"}, {"hide"}));
  EXPECT_TRUE(term.CellAt(1, 1).reverse);
  EXPECT_EQ(term.CellAt(0, 0).bg, Color::Default());
  EXPECT_TRUE(term.WaitUntil([&] { return !term.CursorVisible(); }, kLimit));
}

TEST(TerminalBackend, EndingSignalsAndErrorsHandTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;        // sent to the program, or 0
    const char* keys;  // typed instead
    int exit_code;     // -1 when it ends by the signal
    int end_signal;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, nullptr, -1, SIGTERM},
      {"SIGQUIT", SIGQUIT, nullptr, -1, SIGQUIT},
      {"abort", 0, "!", -1, SIGABRT},
      {"run-time error", 0, "e", 202, 0},
  };
  for (const Case& c : cases) {
    PtySession term;
    StartProbe(term, Probe("xterm-256color"));
    if (c.signal != 0) {
      ASSERT_TRUE(term.Signal(c.signal));
    } else {
      ASSERT_TRUE(term.Send(c.keys));
    }
    ASSERT_TRUE(term.WaitForExit(kLimit)) << c.name;
    if (c.exit_code >= 0) {
      EXPECT_EQ(term.Exit().code, c.exit_code) << c.name;
      EXPECT_NE(term.ScreenText().find("Runtime error 202 at "), std::string::npos)
          << term.ScreenText();
    } else {
      EXPECT_EQ(term.Exit().signal, c.end_signal) << c.name;
    }
    EXPECT_TRUE(pty_vterm::SameTermios(term.TermiosBefore(), term.TermiosNow())) << c.name;
    EXPECT_TRUE(term.CursorVisible()) << c.name;
    EXPECT_EQ(term.RowText(5), "Ready") << c.name << ": the screen stays in view";
  }
}

TEST(TerminalBackend, CtrlZHandsBackAndResumeRedrawsInFull) {
  // A job-control shell runs the probe as its foreground job, waits for a line after the stop,
  // then continues it with fg.
  pty_vterm::LaunchOptions run = Probe("xterm-256color");
  run.argv = {"/bin/bash", "-c",
              "set -m; \"$0\"; echo \"stopped $?\"; read -r line; fg; echo \"done $?\"",
              TERMINAL_PROBE_PATH};
  PtySession term;
  StartProbe(term, run);
  EXPECT_EQ(SendKey(term, "a"), "61");

  ASSERT_TRUE(term.Send("\x1a"));
  ASSERT_TRUE(term.WaitForText("stopped 148", kLimit)) << term.ScreenText();
  EXPECT_TRUE(pty_vterm::SameTermios(term.TermiosBefore(), term.TermiosNow()));
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.RowText(kEchoRow), "61") << "what the program showed stays";
  int stopped_row = -1;
  for (int row = 0; row < 25; ++row) {
    if (term.RowText(row) == "stopped 148") stopped_row = row;
  }
  EXPECT_GT(stopped_row, kEchoRow) << "the shell writes below the program's screen\n"
                                   << term.ScreenText();

  ASSERT_TRUE(term.Send("\n"));
  ASSERT_TRUE(term.WaitUntil([&] { return term.ScreenText().find("stopped") == std::string::npos; },
                             kLimit))
      << term.ScreenText();
  EXPECT_EQ(term.RowText(5), "Ready");
  EXPECT_EQ(SendKey(term, "b"), "62") << "raw mode again after the resume";
  ASSERT_TRUE(term.Send("q"));
  ASSERT_TRUE(term.WaitForExit(kLimit)) << term.ScreenText();
  EXPECT_EQ(term.Exit().code, 0);
  EXPECT_NE(term.ScreenText().find("done 0"), std::string::npos) << term.ScreenText();
  EXPECT_TRUE(pty_vterm::SameTermios(term.TermiosBefore(), term.TermiosNow()));
}

TEST(TerminalBackend, LostTerminalEndsTheProgramPromptly) {
  PtySession term;
  StartProbe(term, Probe("xterm-256color"));
  term.HangUp();
  ASSERT_TRUE(term.WaitForExit(Millis(2000)));
  EXPECT_EQ(term.Exit().signal, SIGHUP);
}

TEST(TerminalBackend, SmallTerminalShowsANoticeAndResizeRedraws) {
  PtySession term;
  pty_vterm::LaunchOptions run = Probe("xterm-256color");
  run.rows = 20;
  run.columns = 60;
  std::string error;
  ASSERT_TRUE(term.Start(run, &error)) << error;
  ASSERT_TRUE(term.WaitForText("enlarge", kLimit)) << term.ScreenText();
  EXPECT_EQ(term.ScreenText().find("Ready"), std::string::npos);
  ASSERT_TRUE(term.Send("a"));  // keys still work while the notice shows
  ASSERT_TRUE(term.Resize(30, 100));
  ASSERT_TRUE(term.WaitForText("Ready", kLimit)) << term.ScreenText();
  EXPECT_EQ(term.ScreenText().find("enlarge"), std::string::npos) << term.ScreenText();
  EXPECT_TRUE(
      term.WaitUntil([&] { return Echoed(term) == std::vector<std::string>{"61"}; }, kLimit))
      << term.ScreenText();
}

TEST(TerminalBackend, WithoutControllingTerminalSaysSoAndExitsWithOne) {
  const pty_vterm::DetachedRun run = pty_vterm::RunWithoutTerminal(Probe("xterm-256color"), kLimit);
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.status.exited);
  EXPECT_EQ(run.status.code, 1);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

}  // namespace
