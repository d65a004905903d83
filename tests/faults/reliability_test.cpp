// The real driver when keys come faster than it can act, when the terminal stops reading, when
// any ending signal comes, and when keys come while the terminal is too small to show it.
#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

// Eight files: with the default five columns the last one is the third of the second row.
const std::vector<HostEntry> kEightFiles = {"f0.txt", "f1.txt", "f2.txt", "f3.txt",
                                            "f4.txt", "f5.txt", "f6.txt", "f7.txt"};

class Reliability : public DriverFixture {
 protected:
  FixtureDir dir_{kEightFiles};
};

// Held keys: a move refused at the end of the list beeps for 200 ms, and keys typed meanwhile
// wait in a buffer of 15, as on the PC, where the rest are dropped. A burst of 90 refused moves
// costs at most 15 beeps, so Enter typed once the buffer has room is acted on within about
// 15 x 200 ms; with every key kept it would take 18 s.
TEST_F(Reliability, HeldKeysPileUpNoFurtherThanTheKeyboardBuffer) {
  Start(DriverRun(dir_.Path()));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Send(xterm::kDown));  // F5.TXT
  ASSERT_TRUE(term_.Send(xterm::kRight));
  ASSERT_TRUE(term_.Send(xterm::kRight));  // F7.TXT, the last name
  ASSERT_NO_FATAL_FAILURE(WaitForText("\u25baF7.TXT\u25c4"));
  const int bells_before = term_.Bells();
  std::string burst;
  for (int i = 0; i < 90; ++i)
    burst += xterm::kRight;
  ASSERT_TRUE(term_.Send(burst));
  // Two beeps later the buffer has room for one more key.
  ASSERT_TRUE(term_.WaitUntil([&] { return term_.Bells() >= bells_before + 2; }, kLimit));
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt(15 * 200ms + 2s));
  EXPECT_EQ(term_.RowText(1), "filname = F7.TXT");
  const int beeps = term_.Bells() - bells_before;
  EXPECT_GE(beeps, 15);
  EXPECT_LE(beeps, 18) << "keys beyond the buffer were kept";
  ASSERT_TRUE(term_.Signal(SIGTERM));
  ExpectHandedBack();
}

// A terminal that has stopped reading (a frozen emulator, a stalled remote session): the
// program blocks writing to it, yet SIGTERM still ends it at once with its own status and
// the terminal's modes restored; the bytes of the hand-back are given up after a short wait.
TEST_F(Reliability, SigtermEndsTheProgramWhileTheTerminalDoesNotRead) {
  Start(DriverRun(dir_.Path()));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  // From here nothing is read: every resize makes the program draw its whole screen again,
  // until the terminal's buffer is full and its write waits.
  for (int i = 0; i < 80; ++i)
    ASSERT_TRUE(term_.Resize(25 + i % 2, 80 + i % 2));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(term_.Signal(SIGTERM));
  ASSERT_TRUE(term_.WaitForExitWithoutReading(1s)) << "still running a second after SIGTERM";
  EXPECT_FALSE(term_.Exit().exited);
  EXPECT_EQ(term_.Exit().signal, SIGTERM);
  EXPECT_TRUE(test_support::SameTermios(term_.TermiosBefore(), term_.TermiosNow()))
      << "before: " << test_support::DescribeTermios(term_.TermiosBefore())
      << "\nafter:  " << test_support::DescribeTermios(term_.TermiosNow());
}

// Every signal whose default action ends a program hands the terminal back and then ends the
// program with that signal's own status (SIGINT, the break key, and the four most common ones
// are tested at both moments in terminal_faults_test.cpp).
class EveryEndingSignal : public Reliability, public testing::WithParamInterface<int> {};

TEST_P(EveryEndingSignal, HandsTheTerminalBackAndEndsWithItsStatus) {
  Start(DriverRun(dir_.Path()));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Signal(GetParam()));
  ExpectHandedBack();
  EXPECT_FALSE(term_.Exit().exited) << "exit status " << term_.Exit().code;
  EXPECT_EQ(term_.Exit().signal, GetParam());
  EXPECT_EQ(term_.CellAt(0, 0).text, "\u2554") << "the picker window stays in view";
}

std::vector<int> EndingSignalsToTry() {
  std::vector<int> signals = {SIGPIPE, SIGSYS,    SIGTRAP, SIGXCPU, SIGXFSZ, SIGUSR1,  SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSTKFLT};
  if (!DIRPICK_SANITIZED) {
    // The sanitizers' run time answers these crash signals itself in a sanitizer build.
    signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT});
  }
  signals.insert(signals.end(), {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX});
  return signals;
}

INSTANTIATE_TEST_SUITE_P(Faults, EveryEndingSignal, testing::ValuesIn(EndingSignalsToTry()),
                         [](const testing::TestParamInfo<int>& info) {
                           const char* name = sigabbrev_np(info.param);
                           return name != nullptr ? std::string("SIG") + name
                                                  : "SIGRT" + std::to_string(info.param);
                         });

// While the terminal is too small to show the screen, keys wait unread: nothing is picked
// unseen, and once the terminal is large again the picker is drawn first and then the keys act.
TEST_F(Reliability, KeysWaitWhileTheTerminalIsTooSmall) {
  Start(DriverRun(dir_.Path()));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Resize(10, 40));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Please enlarge"));
  ASSERT_TRUE(term_.Send(xterm::kRight));
  ASSERT_TRUE(term_.Send(xterm::kRight));
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  term_.Settle(300ms, 2s);
  EXPECT_TRUE(term_.Running());
  EXPECT_EQ(term_.ScreenText().find("IRetVal"), std::string::npos) << "the pick ended unseen\n"
                                                                   << term_.ScreenText();

  const std::size_t seen = term_.Output().size();
  ASSERT_TRUE(term_.Resize(25, 80));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
  EXPECT_EQ(term_.RowText(1), "filname = F2.TXT");
  const std::string after = term_.Output().substr(seen);
  EXPECT_LT(after.find(test_support::kBarGlyph), after.find("IRetVal"))
      << "the picker was not in view before the keys acted";
  ASSERT_TRUE(term_.Signal(SIGTERM));
  ExpectHandedBack();
}

// Ending while the notice shows, by the break key or a signal: the notice stays alone on the
// screen (nothing half-drawn) and the cursor stands below it.
class EndWhileTooSmall : public Reliability, public testing::WithParamInterface<int> {};

TEST_P(EndWhileTooSmall, LeavesTheNoticeAloneWithTheCursorBelowIt) {
  Start(DriverRun(dir_.Path()));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Resize(10, 40));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Please enlarge"));
  if (GetParam() == SIGINT) {
    ASSERT_TRUE(term_.Send(xterm::kCtrlC));
  } else {
    ASSERT_TRUE(term_.Signal(GetParam()));
  }
  ExpectHandedBack();
  EXPECT_EQ(term_.RowText(0), "Please enlarge the terminal to at least");
  for (int row = 1; row < term_.Rows(); ++row)
    EXPECT_EQ(term_.RowText(row), "") << "row " << row << "\n" << term_.ScreenText();
  EXPECT_EQ(term_.CursorRow(), 1);
  EXPECT_EQ(term_.CursorColumn(), 0);
  if (GetParam() == SIGINT) {
    EXPECT_TRUE(term_.Exit().exited);
    EXPECT_EQ(term_.Exit().code, 255);
  } else {
    EXPECT_EQ(term_.Exit().signal, GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, EndWhileTooSmall, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string("SIG") + sigabbrev_np(info.param);
                         });

// Ctrl-Z still suspends while the notice shows, and the program goes on after fg.
TEST_F(Reliability, CtrlZStillSuspendsWhileTheTerminalIsTooSmall) {
  test_support::LaunchOptions run = DriverRun(dir_.Path());
  run.argv = {"/bin/bash", "-c",
              "set -m; \"$0\"; echo \"stopped $?\"; read -r line; fg >/dev/null; echo \"done $?\"",
              DIRPICK_DRIVER_PATH};
  Start(run);
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Resize(10, 40));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Please enlarge"));
  ASSERT_TRUE(term_.Send(xterm::kCtrlZ));
  ASSERT_NO_FATAL_FAILURE(WaitForText("stopped 148"));
  EXPECT_TRUE(test_support::SameTermios(term_.TermiosBefore(), term_.TermiosNow()));
  ASSERT_TRUE(term_.Resize(25, 80));
  ASSERT_TRUE(term_.Send("\n"));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
  EXPECT_EQ(term_.RowText(1), "filname = F0.TXT");
}

}  // namespace
}  // namespace faults
