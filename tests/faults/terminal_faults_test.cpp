// The real driver against terminal faults: ending signals, a terminal that goes away, writes
// that fail, resize storms, a stop and a resume, and missing or redirected terminals.
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

const std::vector<HostEntry> kFiles = {
    {"readme.txt"}, {"autoexec.bat"}, {"config.sys"}, {"zebra.dat"}, {"longfilename.txt"}};

// Where in the driver's run something happens.
enum class Moment { kInPick, kAtPrompt };

const char* NameOf(Moment moment) {
  return moment == Moment::kInPick ? "InPick" : "AtPrompt";
}

void PrintTo(Moment moment, std::ostream* out) {
  *out << NameOf(moment);
}

class TerminalFaults : public DriverFixture {
 protected:
  // Starts the driver on the fixture files and brings it to the moment: the first pick's
  // window, or the report after it.
  void StartAt(Moment moment, const test_support::LaunchOptions& run) {
    Start(run);
    ASSERT_NO_FATAL_FAILURE(WaitForPicker());
    if (moment == Moment::kAtPrompt) {
      ASSERT_TRUE(term_.Send(xterm::kEsc));
      ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
    }
  }
  // What the moment leaves in view after the program ended.
  void ExpectMomentInView(Moment moment) {
    if (moment == Moment::kInPick) {
      EXPECT_EQ(term_.CellAt(0, 0).text, "\u2554") << "the picker window stays\n"
                                                   << term_.ScreenText();
    } else {
      EXPECT_EQ(term_.RowText(2).rfind(kDriverPrompt, 0), 0u) << term_.ScreenText();
    }
  }

  FixtureDir dir_{kFiles};
};

// ---- Ending signals ------------------------------------------------------------------------

struct SignalCase {
  int signal;
  Moment moment;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << strsignal(c.signal) << " " << NameOf(c.moment);
}

class EndingSignals : public TerminalFaults, public testing::WithParamInterface<SignalCase> {};

// SIGINT is the break key: "^C", exit status 255. The others end the program by the signal
// itself, raised again after the hand-back.
TEST_P(EndingSignals, HandTheTerminalBackWithTheDocumentedStatus) {
  const SignalCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAt(c.moment, DriverRun(dir_.Path())));
  ASSERT_TRUE(term_.Signal(c.signal));
  ExpectHandedBack();
  if (c.signal == SIGINT) {
    EXPECT_TRUE(term_.Exit().exited);
    EXPECT_EQ(term_.Exit().code, 255);
    EXPECT_NE(term_.ScreenText().find("^C"), std::string::npos) << term_.ScreenText();
  } else {
    EXPECT_FALSE(term_.Exit().exited);
    EXPECT_EQ(term_.Exit().signal, c.signal);
  }
  ExpectMomentInView(c.moment);
}

std::vector<SignalCase> AllSignalCases() {
  std::vector<SignalCase> cases;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (Moment moment : {Moment::kInPick, Moment::kAtPrompt})
      cases.push_back({sig, moment});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, EndingSignals, testing::ValuesIn(AllSignalCases()),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(sigabbrev_np(info.param.signal)) +
                                  NameOf(info.param.moment);
                         });

// ---- The terminal goes away ----------------------------------------------------------------

struct HangUpCase {
  Moment moment;
  bool sighup_blocked;  // started with SIGHUP blocked: only the failing read tells
};

void PrintTo(const HangUpCase& c, std::ostream* out) {
  *out << NameOf(c.moment) << (c.sighup_blocked ? " SIGHUP blocked" : "");
}

class LostTerminal : public TerminalFaults, public testing::WithParamInterface<HangUpCase> {};

TEST_P(LostTerminal, EndsTheProgramPromptly) {
  const HangUpCase& c = GetParam();
  const test_support::LaunchOptions run =
      c.sighup_blocked ? DriverRunWithFaults(dir_.Path(), {"DIRPICK_FAULT_BLOCK_SIGHUP=1"})
                       : DriverRun(dir_.Path());
  ASSERT_NO_FATAL_FAILURE(StartAt(c.moment, run));
  term_.HangUp();
  ASSERT_TRUE(term_.WaitForExit(2s)) << "still running two seconds after the hangup";
  if (c.sighup_blocked) {
    // The failing read ends it as a hangup would (the signal stays blocked, so by its exit
    // status); a redraw for the SIGCONT that comes with the hangup may find the terminal gone
    // first, which is the write fault.
    EXPECT_TRUE(term_.Exit().exited);
    EXPECT_TRUE(term_.Exit().code == 128 + SIGHUP || term_.Exit().code == 101) << term_.Exit().code;
  } else {
    EXPECT_EQ(term_.Exit().signal, SIGHUP);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, LostTerminal,
                         testing::Values(HangUpCase{Moment::kInPick, false},
                                         HangUpCase{Moment::kAtPrompt, false},
                                         HangUpCase{Moment::kInPick, true},
                                         HangUpCase{Moment::kAtPrompt, true}),
                         [](const testing::TestParamInfo<HangUpCase>& info) {
                           return std::string(NameOf(info.param.moment)) +
                                  (info.param.sighup_blocked ? "SighupBlocked" : "");
                         });

// ---- Writes that fail ----------------------------------------------------------------------

class FailedWrite : public TerminalFaults, public testing::WithParamInterface<Moment> {};

// Once writes to the terminal fail, the next update is the run-time error 101: the report on
// standard error (here the same pseudo-terminal, which still works through that descriptor)
// and its number as the exit status, with the terminal's modes restored.
TEST_P(FailedWrite, IsReportedAsRunTimeError101) {
  const std::string trigger = dir_.Path() + "/.fail-writes";
  ASSERT_NO_FATAL_FAILURE(
      StartAt(GetParam(),
              DriverRunWithFaults(dir_.Path(), {"DIRPICK_FAULT_TTY_WRITE_TRIGGER=" + trigger})));
  ASSERT_TRUE(dir_.Add({".fail-writes"}));
  ASSERT_TRUE(term_.Send(GetParam() == Moment::kInPick ? xterm::kDown : "x"));
  ASSERT_TRUE(term_.WaitForExit(kLimit)) << term_.ScreenText();
  EXPECT_TRUE(term_.Exit().exited);
  EXPECT_EQ(term_.Exit().code, 101);
  EXPECT_NE(term_.ScreenText().find("Runtime error 101 at "), std::string::npos)
      << term_.ScreenText();
  EXPECT_TRUE(test_support::SameTermios(term_.TermiosBefore(), term_.TermiosNow()));
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedWrite, testing::Values(Moment::kInPick, Moment::kAtPrompt),
                         [](const testing::TestParamInfo<Moment>& info) {
                           return NameOf(info.param);
                         });

// ---- Resize storms -------------------------------------------------------------------------

// Every cell of the 80x25 area: its text and colours.
std::string Snapshot(const test_support::PtySession& term) {
  std::ostringstream out;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const test_support::Cell cell = term.CellAt(row, column);
      out << cell.text << '[' << test_support::DescribeColor(cell.fg) << '/'
          << test_support::DescribeColor(cell.bg) << ']';
    }
    out << '\n';
  }
  return out.str();
}

class ResizeStorm : public TerminalFaults, public testing::WithParamInterface<Moment> {
 protected:
  // Changes the size many times without waiting, down to 10 columns by 5 rows, with one rest at
  // that size, and ends at 80x25.
  void Storm() {
    const int sizes[][2] = {{5, 10}, {25, 80}, {12, 40}, {30, 100}, {24, 79}, {5, 10}, {26, 81}};
    for (int round = 0; round < 8; ++round) {
      for (const auto& size : sizes) {
        ASSERT_TRUE(term_.Resize(size[0], size[1]));
        term_.Settle(0ms, 5ms);
      }
    }
    ASSERT_TRUE(term_.Resize(5, 10));
    ASSERT_TRUE(term_.WaitUntil([&] { return term_.RowText(0) == "Please enl"; }, kLimit))
        << "the notice, cut to the width\n"
        << term_.ScreenText();
    ASSERT_TRUE(term_.Resize(25, 80));
  }
};

TEST_P(ResizeStorm, EndsWithTheWholeScreenRedrawn) {
  ASSERT_NO_FATAL_FAILURE(StartAt(GetParam(), DriverRun(dir_.Path())));
  const std::string before = Snapshot(term_);
  const bool cursor_before = term_.CursorVisible();
  Storm();
  ASSERT_TRUE(term_.WaitUntil([&] { return Snapshot(term_) == before; }, kLimit))
      << term_.ScreenText();
  EXPECT_EQ(term_.CursorVisible(), cursor_before);
  ASSERT_TRUE(term_.Running());

  // Still working: finish the pick (or start the next one and finish it) with Enter.
  if (GetParam() == Moment::kAtPrompt) {
    ASSERT_TRUE(term_.Send("x"));
    ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  }
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
  EXPECT_EQ(term_.RowText(1), "filname = AUTOEXEC.BAT");
}

INSTANTIATE_TEST_SUITE_P(Faults, ResizeStorm, testing::Values(Moment::kInPick, Moment::kAtPrompt),
                         [](const testing::TestParamInfo<Moment>& info) {
                           return NameOf(info.param);
                         });

// ---- Stop and resume -----------------------------------------------------------------------

class StopAndResume : public TerminalFaults, public testing::WithParamInterface<Moment> {};

// Under a job-control shell: Ctrl-Z hands the terminal back and the shell writes below the
// program's screen; after fg the screen is drawn again in full and keys work in raw mode.
TEST_P(StopAndResume, DrawsTheScreenAgain) {
  test_support::LaunchOptions run = DriverRun(dir_.Path());
  run.argv = {"/bin/bash", "-c",
              "set -m; \"$0\"; echo \"stopped $?\"; read -r line; fg >/dev/null; echo \"done $?\"",
              DIRPICK_DRIVER_PATH};
  ASSERT_NO_FATAL_FAILURE(StartAt(GetParam(), run));
  const std::string before = Snapshot(term_);
  const bool cursor_before = term_.CursorVisible();

  ASSERT_TRUE(term_.Send(xterm::kCtrlZ));
  ASSERT_TRUE(term_.WaitForText("stopped 148", kLimit)) << term_.ScreenText();
  EXPECT_TRUE(test_support::SameTermios(term_.TermiosBefore(), term_.TermiosNow()));
  EXPECT_TRUE(term_.CursorVisible());

  ASSERT_TRUE(term_.Send("\n"));
  ASSERT_TRUE(term_.WaitUntil([&] { return Snapshot(term_) == before; }, kLimit))
      << term_.ScreenText();
  EXPECT_EQ(term_.CursorVisible(), cursor_before);

  if (GetParam() == Moment::kAtPrompt) {
    ASSERT_TRUE(term_.Send("x"));
    ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  }
  ASSERT_TRUE(term_.Send("z"));  // type-ahead to the last name
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
  EXPECT_EQ(term_.RowText(1), "filname = ZEBRA.DAT") << "the keys reach the program again";
}

INSTANTIATE_TEST_SUITE_P(Faults, StopAndResume, testing::Values(Moment::kInPick, Moment::kAtPrompt),
                         [](const testing::TestParamInfo<Moment>& info) {
                           return NameOf(info.param);
                         });

// ---- Missing and redirected terminals ------------------------------------------------------

TEST(NoTerminal, WithoutAControllingTerminalOneLineOnStandardErrorAndStatusOne) {
  FixtureDir dir(kFiles);
  const test_support::DetachedRun run =
      test_support::RunWithoutTerminal(DriverRun(dir.Path()), kLimit);
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.status.exited);
  EXPECT_EQ(run.status.code, 1);
  EXPECT_EQ(run.out, "") << "nothing drawn";
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

struct RedirectCase {
  const char* name;
  const char* shell;  // runs the driver ("$0") with its standard streams changed; $1 a file
};

void PrintTo(const RedirectCase& c, std::ostream* out) {
  *out << c.name;
}

class RedirectedStreams : public TerminalFaults,
                          public testing::WithParamInterface<RedirectCase> {};

// The program talks to its controlling terminal, not to its standard streams.
TEST_P(RedirectedStreams, StillRunOnTheTerminal) {
  const std::string out_file = dir_.Path() + "/.stdout";
  test_support::LaunchOptions run = DriverRun(dir_.Path());
  run.argv = {"/bin/bash", "-c", GetParam().shell, DIRPICK_DRIVER_PATH, out_file};
  Start(run);
  for (int pass = 0; pass < 5; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    ASSERT_NO_FATAL_FAILURE(WaitForPicker());
    ASSERT_TRUE(term_.Send(xterm::kEsc));
    ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
    EXPECT_EQ(term_.RowText(0), "IRetVal = 0");
    ASSERT_TRUE(term_.Send("x"));
  }
  ExpectHandedBack();
  EXPECT_TRUE(term_.Exit().exited);
  EXPECT_EQ(term_.Exit().code, 0);
  std::ifstream written(out_file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "")
      << "nothing on standard output";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RedirectedStreams,
    testing::Values(RedirectCase{"FromNullToFile", "exec \"$0\" </dev/null >\"$1\""},
                    RedirectCase{"Closed", "exec \"$0\" <&- >&-"}),
    [](const testing::TestParamInfo<RedirectCase>& info) { return info.param.name; });

}  // namespace
}  // namespace faults
