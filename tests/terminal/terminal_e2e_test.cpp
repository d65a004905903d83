// End to end: the real terminal backend in a pseudo-terminal, read back through libvterm, for
// several terminal types.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_vterm.h"
#include "tests/support/session.h"

namespace {

using test_support::Color;
using test_support::Millis;
using test_support::PtySession;

constexpr Millis kLimit(5000);
constexpr int kEchoRow = 6;

test_support::LaunchOptions Probe(const std::string& term, std::vector<std::string> extra_env = {},
                                  std::vector<std::string> args = {}) {
  test_support::LaunchOptions run;
  run.argv = {TERMINAL_PROBE_PATH};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = test_support::BaseEnvironment(term, extra_env);
  return run;
}

// The key codes echoed so far (after the pattern's words, on a terminal where the screen stands
// off the top).
std::vector<std::string> Echoed(const PtySession& term) {
  std::vector<std::string> tokens;
  for (int row = kEchoRow; row < term.Rows(); ++row) {
    std::istringstream words(term.RowText(row));
    for (std::string word; words >> word;)
      tokens.push_back(word);
  }
  return tokens;
}

// Starts the probe and waits for its pattern.
void StartProbe(PtySession& term, const test_support::LaunchOptions& run) {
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
  bool bce;  // its description says it erases in the current background colour
  std::vector<std::pair<std::string, std::string>> keys;  // bytes -> echoed codes
};

// Test names and failure messages show a case by its terminal type.
void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.term;
}

const TerminalCase kTerminals[] = {
    {"xterm-256color",
     true,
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
     false,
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

  // The first frame is one clear and the pattern: the blanks around it come from the clear
  // where the terminal erases them as they are to look (in their colours with bce, and normal
  // text on the monochrome adapter); in colour without bce every one is written.
  term.Settle(Millis(50), kLimit);  // the whole frame read
  const std::string& first = term.Output();
  EXPECT_EQ(first.find("\x1b[2J"), first.rfind("\x1b[2J")) << "one clear";
  if (c.bce || !c.colour) {
    EXPECT_LT(first.size(), 1000u) << c.term;
  } else {
    EXPECT_GT(first.size(), 2000u) << c.term;
  }
  // The blanks in 07h around the pattern: black where there are colours, whether erased (with
  // bce) or written, and the default colours on the monochrome adapter.
  const test_support::Cell blank = term.CellAt(20, 70);
  EXPECT_EQ(blank.bg, c.colour ? Color::Indexed(0) : Color::Default());
  EXPECT_EQ(blank.fg, c.colour ? Color::Indexed(7) : Color::Default());
  const test_support::Cell box = term.CellAt(0, 0);
  const test_support::Cell bar = term.CellAt(1, 1);
  const test_support::Cell red = term.CellAt(4, 0);
  const test_support::Cell blink = term.CellAt(4, 3);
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
  EXPECT_TRUE(test_support::SameTermios(term.TermiosBefore(), term.TermiosNow()))
      << test_support::DescribeTermios(term.TermiosBefore()) << "\n"
      << test_support::DescribeTermios(term.TermiosNow());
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
  EXPECT_TRUE(test_support::SameTermios(term.TermiosBefore(), term.TermiosNow()));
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
    EXPECT_TRUE(test_support::SameTermios(term.TermiosBefore(), term.TermiosNow())) << c.name;
    EXPECT_TRUE(term.CursorVisible()) << c.name;
    EXPECT_EQ(term.RowText(5), "Ready") << c.name << ": the screen stays in view";
  }
}

TEST(TerminalBackend, CtrlZHandsBackAndResumeRedrawsInFull) {
  // A job-control shell runs the probe as its foreground job, waits for a line after the stop,
  // then continues it with fg.
  test_support::LaunchOptions run = Probe("xterm-256color");
  run.argv = {"/bin/bash", "-c",
              "set -m; \"$0\"; echo \"stopped $?\"; read -r line; fg; echo \"done $?\"",
              TERMINAL_PROBE_PATH};
  PtySession term;
  StartProbe(term, run);
  EXPECT_EQ(SendKey(term, "a"), "61");

  ASSERT_TRUE(term.Send("\x1a"));
  ASSERT_TRUE(term.WaitForText("stopped 148", kLimit)) << term.ScreenText();
  EXPECT_TRUE(test_support::SameTermios(term.TermiosBefore(), term.TermiosNow()));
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
  EXPECT_TRUE(test_support::SameTermios(term.TermiosBefore(), term.TermiosNow()));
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
  test_support::LaunchOptions run = Probe("xterm-256color");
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
  const test_support::DetachedRun run =
      test_support::RunWithoutTerminal(Probe("xterm-256color"), kLimit);
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.status.exited);
  EXPECT_EQ(run.status.code, 1);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

// ---- The other setup: alternate screen, centred, mouse -----------------------------------

// What the shell shows before the probe starts, and where its cursor is then.
constexpr const char* kShellLines = "$ first\\n$ second\\n$ ";
const std::string kShellScreen = "$ first\n$ second\n$\n";
constexpr int kShellCursorRow = 2;
constexpr int kShellCursorColumn = 2;

// The probe started from a shell that first writes kShellLines, on a terminal of the given type
// and size, with the setup's arguments.
test_support::LaunchOptions ProbeAfterShell(const std::string& term, std::vector<std::string> args,
                                            int rows = 25, int columns = 80) {
  test_support::LaunchOptions run = Probe(term, {"ESCDELAY=25", "LANG=C.UTF-8"});
  run.argv = {"/bin/bash", "-c", std::string("printf '") + kShellLines + "'; exec \"$0\" \"$@\"",
              TERMINAL_PROBE_PATH};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.rows = rows;
  run.columns = columns;
  return run;
}

// The screen without the lines that hold only blanks at its end, as a shell's screen compares.
std::string TrimmedScreen(const PtySession& term) {
  std::string text = term.ScreenText();
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
    text.pop_back();
  return text;
}

// True when the mouse reports are off at the end of what the program wrote: each was turned
// off after it was last turned on.
testing::AssertionResult MouseReportsOff(const std::string& output) {
  for (const char* mode : {"1000", "1006"}) {
    const std::size_t on = output.rfind(std::string("\x1b[?") + mode + "h");
    const std::size_t off = output.rfind(std::string("\x1b[?") + mode + "l");
    if (on != std::string::npos && (off == std::string::npos || off < on)) {
      return testing::AssertionFailure() << "mode " << mode << " left on";
    }
  }
  return testing::AssertionSuccess();
}

// True when the mouse reports are on now.
bool MouseReportsOn(const std::string& output) {
  return output.rfind("\x1b[?1000h") != std::string::npos && !MouseReportsOff(output);
}

// A test of the terminal's other setup.
class Setup : public test_support::SessionTest {};

// A test of the terminal's other setup, a case of a table at a time.
template <typename Case>
class SetupTest : public test_support::SessionTest, public testing::WithParamInterface<Case> {};

// The name of a case in test names: its name with the characters GoogleTest allows.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// A way out of the probe: keys typed or a signal sent, and how it ends.
struct WayOut {
  const char* name;
  const char* keys;  // typed, or nullptr
  int signal;        // sent instead
  int exit_code;     // -1: it ends by a signal
};
void PrintTo(const WayOut& c, std::ostream* out) {
  *out << c.name;
}

using WaysOut = SetupTest<WayOut>;

// Every way out leaves the alternate screen and turns the mouse reports off: the shell's screen
// and cursor are back as they were (a run-time error's report is then written where the
// cursor stood).
TEST_P(WaysOut, LeaveTheNormalScreenAsItWasWithTheMouseOff) {
  const WayOut& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(ProbeAfterShell("xterm-256color", {"alternate", "mouse"})));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Ready"));
  EXPECT_TRUE(term_.AltScreenActive());
  EXPECT_TRUE(MouseReportsOn(term_.Output()));
  if (c.keys != nullptr) {
    ASSERT_TRUE(term_.Send(c.keys));
  } else {
    ASSERT_TRUE(term_.Signal(c.signal));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack(test_support::ScreenUse::kAlternateLeft));
  EXPECT_EQ(term_.Exit().exited, c.exit_code >= 0);
  if (c.exit_code >= 0) {
    EXPECT_EQ(term_.Exit().code, c.exit_code);
  } else {
    EXPECT_EQ(term_.Exit().signal, c.signal != 0 ? c.signal : SIGABRT);
  }
  EXPECT_TRUE(MouseReportsOff(term_.Output()));
  if (c.exit_code == 202) {
    EXPECT_EQ(term_.RowText(0), "$ first");
    EXPECT_EQ(term_.RowText(1), "$ second");
    EXPECT_EQ(term_.RowText(2).rfind("$ Runtime error 202 at ", 0), 0u) << term_.ScreenText();
    return;
  }
  EXPECT_EQ(TrimmedScreen(term_), kShellScreen);
  EXPECT_EQ(term_.CursorRow(), kShellCursorRow);
  EXPECT_EQ(term_.CursorColumn(), kShellCursorColumn);
}

INSTANTIATE_TEST_SUITE_P(
    AlternateScreen, WaysOut,
    testing::Values(WayOut{"normal end", "q", 0, 0}, WayOut{"run-time error", "e", 0, 202},
                    WayOut{"break key", "\x03", 0, 255}, WayOut{"SIGTERM", nullptr, SIGTERM, -1},
                    WayOut{"SIGHUP", nullptr, SIGHUP, -1}, WayOut{"crash signal", "!", 0, -1}),
    CaseName<WayOut>);

// A stop that hands nothing back (SIGSTOP, as a debugger stops) leaves the alternate screen as
// it is: the continued program redraws there, without entering it again, which would take the
// normal screen's saved cursor away.
TEST_F(Setup, StopAndContinueWithoutCtrlZStayOnTheAlternateScreen) {
  ASSERT_NO_FATAL_FAILURE(Start(ProbeAfterShell("xterm-256color", {"alternate", "mouse"})));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Ready"));
  ASSERT_TRUE(term_.Signal(SIGSTOP));
  ASSERT_TRUE(term_.Signal(SIGCONT));
  EXPECT_EQ(SendKey(term_, "a"), "61");
  ASSERT_TRUE(term_.Send("q"));
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack(test_support::ScreenUse::kAlternateLeft));
  EXPECT_EQ(TrimmedScreen(term_), kShellScreen);
  EXPECT_EQ(term_.CursorRow(), kShellCursorRow);
  EXPECT_EQ(term_.CursorColumn(), kShellCursorColumn);
  EXPECT_TRUE(MouseReportsOff(term_.Output()));
}

// A terminal type and the setup's arguments.
struct SetupCase {
  const char* name;
  const char* term;  // "" for no TERM at all
  std::vector<std::string> args;
};
void PrintTo(const SetupCase& c, std::ostream* out) {
  *out << c.name;
}

using NoAlternateScreen = SetupTest<SetupCase>;

// A terminal without an alternate screen is drawn on as ever, and the hand-back erases all it
// shows, so that nothing of the program is left; the cursor is home.
TEST_P(NoAlternateScreen, HandBackErasesWhatWasDrawn) {
  const SetupCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(ProbeAfterShell(c.term, c.args, 30, 90)));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Ready"));
  ASSERT_TRUE(term_.Send("q"));
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack(test_support::ScreenUse::kNormalOnly));
  EXPECT_EQ(term_.Exit().code, 0);
  EXPECT_EQ(TrimmedScreen(term_), "\n");
  EXPECT_EQ(term_.CursorRow(), 0);
  EXPECT_EQ(term_.CursorColumn(), 0);
  EXPECT_TRUE(MouseReportsOff(term_.Output()));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, NoAlternateScreen,
    testing::Values(SetupCase{"vt220", "vt220", {"alternate"}},
                    SetupCase{"linux with the mouse", "linux", {"alternate", "mouse"}},
                    SetupCase{"no TERM centred", "", {"alternate", "centered"}}),
    CaseName<SetupCase>);

// The pattern stands in the middle of a 100x40 terminal, moves to the middle again on a resize,
// and at the end the cursor goes below it.
TEST_F(Setup, CentredScreenStandsInTheMiddleThroughResizes) {
  ASSERT_NO_FATAL_FAILURE(Start(ProbeAfterShell("xterm-256color", {"centered"}, 40, 100)));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Ready"));
  const std::string box = "\u250C\u2500\u2500\u2500\u2500\u2510";
  EXPECT_EQ(term_.RowText(7), std::string(10, ' ') + box) << term_.ScreenText();
  EXPECT_EQ(term_.RowText(12), std::string(10, ' ') + "Ready");
  EXPECT_EQ(term_.CellAt(7, 10).bg, Color::Indexed(4));
  EXPECT_EQ(term_.RowText(0), "") << "the area around the screen is cleared";
  EXPECT_EQ(SendKey(term_, "a"), "61");
  EXPECT_EQ(term_.RowText(13), std::string(10, ' ') + "61");

  ASSERT_TRUE(term_.Resize(50, 120));
  ASSERT_TRUE(
      term_.WaitUntil([&] { return term_.RowText(12) == std::string(20, ' ') + box; }, kLimit))
      << term_.ScreenText();
  EXPECT_EQ(term_.RowText(7), "") << term_.ScreenText();
  EXPECT_EQ(term_.RowText(18), std::string(20, ' ') + "61");
  ASSERT_TRUE(term_.Send("q"));
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack());
  EXPECT_EQ(term_.CursorRow(), 12 + kEchoRow + 1) << "below the echo row";
  EXPECT_EQ(term_.CursorColumn(), 0);
}

// A mouse setup and what arrives for the bytes a terminal sends.
struct MouseCase {
  const char* name;
  std::vector<std::string> args;
  int rows, columns;
  std::vector<std::pair<std::string, std::string>> steps;  // bytes -> echoed
};
void PrintTo(const MouseCase& c, std::ostream* out) {
  *out << c.name;
}

using MouseEvents = SetupTest<MouseCase>;

// Mouse events arrive as the console's mouse key at the cell of the 80x25 screen: the offset of
// a centred screen taken off, events outside the screen and the buttons not kept dropped, a
// second press on one cell soon after the first a double press, which ends the pair.
TEST_P(MouseEvents, ArriveAtTheirCells) {
  const MouseCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(ProbeAfterShell("xterm-256color", c.args, c.rows, c.columns)));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Ready"));
  for (const auto& [bytes, echoed] : c.steps) {
    EXPECT_EQ(SendKey(term_, bytes), echoed) << testing::PrintToString(bytes);
  }
  ASSERT_TRUE(term_.Send("q"));
  const bool alternate = std::find(c.args.begin(), c.args.end(), "alternate") != c.args.end();
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack(alternate ? test_support::ScreenUse::kAlternateLeft
                                                     : test_support::ScreenUse::kNormalOnly));
  EXPECT_TRUE(MouseReportsOff(term_.Output()));
}

INSTANTIATE_TEST_SUITE_P(
    Setups, MouseEvents,
    testing::Values(MouseCase{"at the corner",
                              {"mouse"},
                              25,
                              80,
                              {{"\x1b[<0;5;3M\x1b[<0;5;3m", "press@5,3"},
                               {"\x1b[<0;9;4M\x1b[<0;9;4m\x1b[<0;9;4M\x1b[<0;9;4m\x1b[<0;9;4M",
                                "press@9,4 double@9,4 press@9,4"},
                               {"\x1b[<0;10;4M\x1b[<0;11;4M", "press@10,4 press@11,4"},
                               {"\x1b[<64;7;8M\x1b[<65;7;8M", "up@7,8 down@7,8"},
                               {"\x1b[M %#\x1b[M#%#", "press@5,3"},  // the old form
                               {"\x1b[<2;9;9M\x1b[<1;9;9M\x1b[<4;9;9Mx", "78"},
                               {"\x1b[<0;80;25M\x1b[<0;81;25M\x1b[<0;80;26Mx", "press@80,25 78"}}},
                    MouseCase{
                        "centred on the alternate screen",
                        {"mouse", "centered", "alternate"},
                        40,
                        100,
                        {{"\x1b[<0;11;8M", "press@1,1"},
                         {"\x1b[<0;90;32M\x1b[<0;90;32M", "press@80,25 double@80,25"},
                         {"\x1b[<65;50;20M", "down@40,13"},
                         {"\x1b[<0;10;8M\x1b[<0;91;32M\x1b[<0;50;7M\x1b[<64;50;33Mx", "78"}}}),
    CaseName<MouseCase>);

// Ctrl-Z leaves the alternate screen and turns the mouse off for the shell; fg enters it again,
// drawn in full, with the mouse on.
TEST_F(Setup, CtrlZAndFgLeaveAndEnterTheAlternateScreen) {
  test_support::LaunchOptions run = ProbeAfterShell("xterm-256color", {});
  run.argv = {"/bin/bash", "-c",
              "set -m; printf '$ first\\n'; \"$0\" alternate mouse; echo \"stopped $?\"; "
              "read -r line; fg; echo \"done $?\"",
              TERMINAL_PROBE_PATH};
  ASSERT_NO_FATAL_FAILURE(Start(run));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Ready"));
  EXPECT_EQ(SendKey(term_, "a"), "61");

  ASSERT_TRUE(term_.Send("\x1a"));
  ASSERT_NO_FATAL_FAILURE(WaitForText("stopped 148"));
  EXPECT_FALSE(term_.AltScreenActive());
  EXPECT_TRUE(MouseReportsOff(term_.Output()));
  EXPECT_TRUE(term_.CursorVisible());
  EXPECT_TRUE(test_support::SameTermios(term_.TermiosBefore(), term_.TermiosNow()));
  EXPECT_EQ(term_.RowText(0), "$ first");
  EXPECT_EQ(term_.ScreenText().find("Ready"), std::string::npos) << "nothing of the program's";

  ASSERT_TRUE(term_.Send("\n"));
  ASSERT_TRUE(term_.WaitUntil(
      [&] { return term_.AltScreenActive() && term_.RowText(5) == "Ready"; }, kLimit))
      << term_.ScreenText();
  EXPECT_EQ(term_.RowText(kEchoRow), "61") << "drawn in full";
  EXPECT_TRUE(MouseReportsOn(term_.Output()));
  EXPECT_EQ(SendKey(term_, "\x1b[<0;3;4M"), "press@3,4") << "the mouse on again";
  ASSERT_TRUE(term_.Send("q"));
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack(test_support::ScreenUse::kAlternateLeft));
  EXPECT_EQ(term_.Exit().code, 0);
  EXPECT_TRUE(MouseReportsOff(term_.Output()));
  const std::string screen = term_.ScreenText();
  EXPECT_EQ(screen.rfind("$ first\n", 0), 0u) << screen;
  EXPECT_LT(screen.find("stopped 148"), screen.find("done 0")) << screen;
  EXPECT_EQ(screen.find("Ready"), std::string::npos) << screen;
}

}  // namespace
