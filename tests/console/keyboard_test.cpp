// The console's keyboard, speaker and device updates: extended keys and their pending scan
// codes, the screen brought up to date before every wait, a failed update, and the break key.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/scripted.h"
#include "dos/dos.h"

namespace console {
namespace {

// Starts a fresh scripted console for each test. The exact logs and counts checked below rely on
// nothing being left from the test before.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { StartScripted(); }
};

TEST_F(KeyboardTest, ExtendedKeysArriveAsZeroThenTheirScanCode) {
  PushKeys("a");
  PushExtendedKey(kScanLeft);
  PushKeys("\r");
  PushExtendedKey(kScanF1);
  PushExtendedKey(0x00);
  // Five pushes make eight reads, since an extended key takes two. The last pair shows that a scan
  // code of 0 still arrives as a read of its own.
  const std::vector<int> expected = {'a', 0, 0x4B, '\r', 0, 0x3B, 0, 0};
  std::vector<int> got;
  // Reads exactly as many keys as expected; one more would throw ScriptRanDry.
  for (std::size_t i = 0; i < expected.size(); ++i)
    got.push_back(GetKey());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(KeysLeft(), 0u);
}

// A mouse event is an extended key of its own; its cell comes back clamped onto the screen.
TEST_F(KeyboardTest, MouseEventsArriveAsAnExtendedKeyWithTheirCell) {
  PushMouse(MouseEvent::Kind::kDoublePress, 12, 7);
  // Off the screen on both axes: column 200 comes back as 80 and row -3 as 1, as cells count from
  // 1.
  PushMouse(MouseEvent::Kind::kWheelDown, 200, -3);
  PushKeys("a");
  ASSERT_EQ(GetKey(), 0);
  ASSERT_EQ(GetKey(), kScanMouse);
  // Both events are already queued, yet this must still be the first: the event changes as its key
  // is read, not as it is pushed.
  EXPECT_EQ(LastMouseEvent().kind, MouseEvent::Kind::kDoublePress);
  EXPECT_EQ(LastMouseEvent().x, 12);
  EXPECT_EQ(LastMouseEvent().y, 7);
  ASSERT_EQ(GetKey(), 0);
  ASSERT_EQ(GetKey(), kScanMouse);
  EXPECT_EQ(LastMouseEvent().kind, MouseEvent::Kind::kWheelDown);
  EXPECT_EQ(LastMouseEvent().x, 80);
  EXPECT_EQ(LastMouseEvent().y, 1);
  EXPECT_EQ(GetKey(), 'a');
}

// The keyboard's status never waits: it brings the screen up to date and tells whether a read
// would return at once, a pending scan code included, and takes no key.
TEST_F(KeyboardTest, KeyPressedTellsWithoutWaitingOrTakingAKey) {
  EXPECT_FALSE(KeyPressed()) << "an empty script has no key, and nothing waited for one";
  EXPECT_EQ(DeviceLog(), "present");
  PushExtendedKey(kScanF1);
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed()) << "the key stays until it is read";
  ASSERT_EQ(GetKey(), 0);
  EXPECT_TRUE(KeyPressed()) << "the scan code waits";
  ASSERT_EQ(GetKey(), kScanF1);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, APendingScanCodeIsReadWithoutWaitingWhereverTheNextReadIsMade) {
  PushExtendedKey(kScanLeft);
  ASSERT_EQ(GetKey(), 0);
  // Output, window changes and other services in between keep the code pending.
  SetWindow(10, 10, 20, 20);
  WriteText("Hit a key to continue...");
  ClearWindow();
  Pause(5);
  // Pause has just logged an update and a wait; clearing them leaves the log to show the next read
  // alone.
  ClearDeviceRecord();
  EXPECT_EQ(GetKey(), 0x4B) << "Left arrives as the letter K";
  EXPECT_EQ(DeviceLog(), "") << "no update, no wait for a pending scan code";
  EXPECT_THROW(GetKey(), ScriptRanDry) << "the code was handed out once";
}

TEST_F(KeyboardTest, TheScreenIsBroughtUpToDateBeforeEveryWait) {
  PushKeys("xy");
  GetKey();
  Tone(440);
  Pause(200);
  Silence();
  GetKey();
  Pause(-30);
  // Each GetKey and Pause puts a "present" before its own entry, while Tone and Silence add none:
  // four waits, four updates. The pause of -30 is logged as 0.
  EXPECT_EQ(DeviceLog(),
            "present, key, tone 440, present, pause 200, silence, present, key, present, pause 0");
  EXPECT_EQ(SoundLog(), "tone 440, pause 200, silence, pause 0");
  EXPECT_EQ(PresentCount(), 4);
}

TEST_F(KeyboardTest, OutputAloneNeverReachesTheDevice) {
  WriteText("text");
  ClearWindow();
  PutCharAttr('x', 0x70, 5);
  InsertLine();
  SetCursorShape(0x20, 7);
  EXPECT_EQ(DeviceLog(), "");
  EXPECT_FALSE(CursorShape().shown);
}

TEST_F(KeyboardTest, AScriptThatRunsDryFailsClearly) {
  PushKeys("q");
  WriteText("prompt>");
  EXPECT_EQ(GetKey(), 'q');
  // Caught by hand because the message is checked as well. One key was read before, so the failing
  // read is number 2, and KeysRead below still counts only the one delivered.
  try {
    GetKey();
    FAIL() << "expected ScriptRanDry";
  } catch (const ScriptRanDry& dry) {
    const std::string what = dry.what();
    EXPECT_NE(what.find("key number 2"), std::string::npos) << what;
    EXPECT_NE(what.find("prompt>"), std::string::npos) << "the message shows the screen";
  }
  EXPECT_EQ(KeysRead(), 1u);
}

TEST_F(KeyboardTest, TheKeyWaitHookSeesTheScreenAndMayFeedTheScript) {
  std::vector<std::string> seen;
  // Runs when a read finds the script empty. It notes the screen first, then pushes a key on its
  // first two calls only; the third leaves the script dry, so that GetKey throws after "two" was
  // seen a second time.
  SetKeyWaitHook([&seen] {
    seen.push_back(ScreenText(1, 1, 3, 1));
    if (seen.size() < 3) PushKeys("k");
  });
  WriteText("one");
  EXPECT_EQ(GetKey(), 'k');
  // Back to the first cell, so that "two" overwrites "one" where the hook looks.
  GotoCell(1, 1);
  WriteText("two");
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_THROW(GetKey(), ScriptRanDry);
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "two"}));
}

// ---- Death tests: the program ends inside the console --------------------------------------

// Run in the dying child by the run time's hand-back step: shows on standard error what the
// screen and the device record hold at the moment the program ends.
void ReportAtHandBack() {
  const CellPos cursor = CursorAbsolute();
  std::fprintf(stderr, "row1=[%s] row2=[%s] cursor=%d,%d keys_left=%zu log=[%s]\n",
               RowText(1).substr(0, 10).c_str(), RowText(2).substr(0, 10).c_str(), cursor.x,
               cursor.y, KeysLeft(), DeviceLog().c_str());
}

// GoogleTest runs suites whose names end in DeathTest before the others. Each EXPECT_EXIT body
// runs in a child process, so the hand-back step, keys and breaks set there never reach the
// parent.
class BreakDeathTest : public KeyboardTest {};

// The first read takes "a" and its log is cleared. The second meets the break: the unread "zz" is
// discarded, "^C" goes after "ab", the cursor moves to the next row and the screen is updated once
// more before the end.
TEST_F(BreakDeathTest, BreakKeyDuringAKeyReadHaltsWith255AfterShowingCaret) {
  EXPECT_EXIT(
      {
        dos::SetHandBack(&ReportAtHandBack);
        PushKeys("a");
        PushBreak();
        PushKeys("zz");
        WriteText("ab");
        GetKey();
        ClearDeviceRecord();
        GetKey();
      },
      testing::ExitedWithCode(255),
      "row1=\\[ab\\^C      \\] row2=\\[          \\] cursor=1,2 keys_left=0 "
      "log=\\[present, key, discard, present\\]");
}

// The first read returns the 0 and leaves the scan code pending. The second must end the program
// instead of returning it; otherwise the body would run to its end and the test fail.
TEST_F(BreakDeathTest, BreakNotedBeforeAReadWinsOverAPendingScanCode) {
  EXPECT_EXIT(
      {
        dos::SetHandBack(&ReportAtHandBack);
        PushExtendedKey(kScanDown);
        PushKeys("x");
        GetKey();
        NoteBreak();
        GetKey();
        std::fprintf(stderr, "scan code delivered\n");
      },
      testing::ExitedWithCode(255), "row1=\\[\\^C        \\].*keys_left=0");
}

// The text is written in full before the break acts, hence "xyz" ahead of "^C". The log has no
// "key", as no read was involved.
TEST_F(BreakDeathTest, BreakIsActedOnAfterTheNextWrite) {
  EXPECT_EXIT(
      {
        dos::SetHandBack(&ReportAtHandBack);
        NoteBreak();
        // Neither cell writes nor window changes act on it.
        PutCharAttr('#', 0x70, 1);
        ClearWindow();
        GotoCell(1, 1);
        if (!BreakPending()) std::fprintf(stderr, "break lost\n");
        ClearDeviceRecord();
        WriteText("xyz");
      },
      testing::ExitedWithCode(255),
      "row1=\\[xyz\\^C     \\].*cursor=1,2.*log=\\[discard, present\\]");
}

TEST_F(BreakDeathTest, TheBreakKeysExitCodeCanBeSetAndStartingTheConsoleResetsIt) {
  EXPECT_EXIT(
      {
        SetBreakExitCode(130);
        PushBreak();
        GetKey();
      },
      testing::ExitedWithCode(130), "");
  // The same steps with a restart in between: 255 is back, so the 130 was dropped.
  EXPECT_EXIT(
      {
        SetBreakExitCode(130);
        StartScripted();
        PushBreak();
        GetKey();
      },
      testing::ExitedWithCode(255), "");
}

// This runs in the test process itself, so a break that survived the restart would end the test
// program at WriteText.
TEST(BreakState, StartingTheConsoleForgetsANotedBreak) {
  StartScripted();
  NoteBreak();
  EXPECT_TRUE(BreakPending());
  StartScripted();
  EXPECT_FALSE(BreakPending());
  WriteText("still running");
  EXPECT_EQ(RowText(1).substr(0, 13), "still running");
}

class PresentDeathTest : public KeyboardTest {};

TEST_F(PresentDeathTest, AFailedUpdateBeforeAWaitIsRunError101) {
  // Pause and GetKey are tried in turn, as both update the screen before they wait. If either
  // ignored the failure, the body would reach its last line and not exit with 101.
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "Pause" : "GetKey");
    EXPECT_EXIT(
        {
          PushKeys("a");
          SetPresentFails(true);
          if (pause) {
            Pause(10);
          } else {
            GetKey();
          }
          std::fprintf(stderr, "kept running\n");
        },
        testing::ExitedWithCode(101), "Runtime error 101 at");
  }
}

}  // namespace
}  // namespace console
