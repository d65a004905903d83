// The test driver run for real: in a pseudo-terminal, in a fixture directory, its screen read
// back through a terminal emulator.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session.h"

namespace {

using namespace std::chrono_literals;
using test_support::FixtureDir;
namespace xterm = test_support::xterm;

const std::vector<test_support::HostEntry> kNames = {"readme.txt", "autoexec.bat", "config.sys",
                                                     "zebra.dat", "longfilename.txt"};

class DriverTest : public test_support::SessionTest {
 protected:
  // Starts the driver in dir with an xterm-like terminal.
  void StartDriver(const std::string& dir) {
    Start(test_support::XtermRun({DIRPICK_DRIVER_PATH}, dir));
  }
  // Ends the current pick with key, waits for the report, checks its two lines.
  void PickAndExpect(std::string_view key, const std::string& code, const std::string& name) {
    WaitForPicker();
    ASSERT_TRUE(term_.Send(key));
    WaitForPrompt();
    EXPECT_EQ(term_.RowText(0), "IRetVal = " + code);
    // Trailing blanks are not part of a row's text.
    EXPECT_EQ(term_.RowText(1), name.empty() ? "filname =" : "filname = " + name);
    EXPECT_EQ(term_.RowText(2), "Hit a key to continue...");
  }
  // Waits for the end, checks the hand-back and the exit status.
  void ExpectExit(int code) {
    ASSERT_NO_FATAL_FAILURE(ExpectHandedBack());
    EXPECT_TRUE(term_.Exit().exited);
    EXPECT_EQ(term_.Exit().code, code);
  }
};

TEST_F(DriverTest, FirstPassShowsFramedWindowWithSortedNamesAndBar) {
  FixtureDir dir(kNames);
  StartDriver(dir.Path());
  WaitForPicker();
  term_.Settle(50ms, 1s);

  const std::string top = term_.RowText(0);
  EXPECT_EQ(top.rfind("\u2554\u2550\u2561 Test Dirpick \u255e\u2550", 0), 0u) << top;
  EXPECT_EQ(term_.CellAt(0, 79).text, "\u2557");
  EXPECT_EQ(term_.CellAt(23, 0).text, "\u255a");
  EXPECT_EQ(term_.CellAt(23, 79).text, "\u255d");
  EXPECT_EQ(term_.CellAt(1, 0).text, "\u2551");
  EXPECT_EQ(term_.CellAt(1, 79).text, "\u2551");
  // Row 25 is outside the window and stays blank.
  EXPECT_EQ(term_.RowText(24), "");

  // Five names in sort order, 15 cells apart, the bar on the first one.
  const std::string row = term_.RowText(1);
  EXPECT_EQ(row.rfind("\u2551 \u25baAUTOEXEC.BAT\u25c4  CONFIG.SYS", 0), 0u) << row;
  EXPECT_NE(row.find("CONFIG.SYS"), std::string::npos) << row;
  EXPECT_LT(row.find("CONFIG.SYS"), row.find("LONGFI~1.TXT")) << row;
  EXPECT_LT(row.find("LONGFI~1.TXT"), row.find("README.TXT")) << row;
  EXPECT_LT(row.find("README.TXT"), row.find("ZEBRA.DAT")) << row;

  // Bar in black on light grey, names in bright white on blue.
  const test_support::Cell bar = term_.CellAt(1, 3);
  EXPECT_EQ(bar.fg, test_support::Color::Indexed(0)) << test_support::DescribeColor(bar.fg);
  EXPECT_EQ(bar.bg, test_support::Color::Indexed(7)) << test_support::DescribeColor(bar.bg);
  const test_support::Cell name = term_.CellAt(1, 18);
  EXPECT_EQ(name.fg, test_support::Color::Indexed(15)) << test_support::DescribeColor(name.fg);
  EXPECT_EQ(name.bg, test_support::Color::Indexed(4)) << test_support::DescribeColor(name.bg);
  EXPECT_FALSE(term_.CursorVisible());

  term_.Kill();
}

TEST_F(DriverTest, FivePassesReportEachResultAndEndWithStatusZero) {
  FixtureDir dir(kNames);
  StartDriver(dir.Path());
  PickAndExpect(xterm::kEnter, "1", "AUTOEXEC.BAT");
  ASSERT_TRUE(term_.Send("x"));
  PickAndExpect(xterm::kEsc, "0", "");
  ASSERT_TRUE(term_.Send("x"));
  PickAndExpect(xterm::kF1, "2", "");
  ASSERT_TRUE(term_.Send("x"));
  WaitForPicker();
  ASSERT_TRUE(term_.Send(xterm::kRight));
  ASSERT_TRUE(term_.Send(xterm::kDown));  // Columns 3: the fifth name
  PickAndExpect(xterm::kEnter, "1", "ZEBRA.DAT");
  ASSERT_TRUE(term_.Send("x"));
  WaitForPicker();
  ASSERT_TRUE(term_.Send("r"));  // type-ahead
  PickAndExpect(xterm::kEnter, "1", "README.TXT");
  ASSERT_TRUE(term_.Send("x"));
  ExpectExit(0);
  // What the program last showed stays in view, the cursor below it.
  EXPECT_EQ(term_.RowText(0), "IRetVal = 1");
  EXPECT_EQ(term_.CursorRow(), 3);
  EXPECT_EQ(term_.CursorColumn(), 0);
}

TEST_F(DriverTest, PassGeometriesMatchTheirOptionSets) {
  FixtureDir dir(kNames);
  StartDriver(dir.Path());
  struct Expected {
    int left, top, right, bottom;  // 0-based corners of the picker window
  };
  const Expected passes[] = {
      {0, 0, 79, 23}, {0, 0, 19, 9}, {0, 0, 34, 9}, {14, 4, 63, 13}, {14, 4, 63, 13}};
  for (int pass = 0; pass < 5; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    const Expected& e = passes[pass];
    WaitForPicker();
    term_.Settle(50ms, 1s);
    EXPECT_EQ(term_.CellAt(e.top, e.left).text, "\u2554");
    EXPECT_EQ(term_.CellAt(e.top, e.right).text, "\u2557");
    EXPECT_EQ(term_.CellAt(e.bottom, e.left).text, "\u255a");
    EXPECT_EQ(term_.CellAt(e.bottom, e.right).text, "\u255d");
    EXPECT_NE(term_.RowText(e.top).find("\u2561 Test Dirpick \u255e"), std::string::npos);
    const test_support::Cell frame = term_.CellAt(e.top, e.left);
    const test_support::Cell bar = term_.CellAt(e.top + 1, e.left + 3);
    if (pass < 4) {
      EXPECT_EQ(frame.bg, test_support::Color::Indexed(4));
      EXPECT_EQ(bar.bg, test_support::Color::Indexed(7));
    } else {  // colours swapped
      EXPECT_EQ(frame.bg, test_support::Color::Indexed(7));
      EXPECT_EQ(bar.bg, test_support::Color::Indexed(4));
    }
    ASSERT_TRUE(term_.Send(xterm::kEsc));
    WaitForPrompt();
    ASSERT_TRUE(term_.Send("x"));
  }
  ExpectExit(0);
}

TEST_F(DriverTest, EmptyDirectoryReportsMinusOneFiveTimesWithoutWindow) {
  FixtureDir dir;
  StartDriver(dir.Path());
  for (int pass = 0; pass < 5; ++pass) {
    WaitForPrompt();
    EXPECT_EQ(term_.RowText(0), "IRetVal = -1");
    EXPECT_EQ(term_.RowText(1), "filname =");
    EXPECT_EQ(term_.Output().find("\u2554"), std::string::npos) << "a window was drawn";
    ASSERT_TRUE(term_.Send("x"));
    if (pass < 4) {
      // The next report replaces this one: wait until the prompt disappears and comes back.
      term_.Settle(30ms, 500ms);
    }
  }
  ExpectExit(0);
}

TEST_F(DriverTest, BreakDuringPickLeavesWindowAndExits255) {
  FixtureDir dir(kNames);
  StartDriver(dir.Path());
  WaitForPicker();
  ASSERT_TRUE(term_.Send(xterm::kCtrlC));
  ExpectExit(255);
  EXPECT_NE(term_.ScreenText().find("^C"), std::string::npos) << term_.ScreenText();
  // The picker window stays in view.
  EXPECT_EQ(term_.CellAt(0, 0).text, "\u2554");
}

TEST_F(DriverTest, BreakAtPromptExits255) {
  FixtureDir dir(kNames);
  StartDriver(dir.Path());
  PickAndExpect(xterm::kEsc, "0", "");
  ASSERT_TRUE(term_.Send(xterm::kCtrlC));
  ExpectExit(255);
  EXPECT_NE(term_.RowText(2).find("Hit a key to continue...^C"), std::string::npos)
      << term_.ScreenText();
}

TEST_F(DriverTest, ArrowAtPromptStartsNextPickWithItsScanCodeAsSearchText) {
  // Left's scan code 4Bh arrives in the next pick as the letter K.
  FixtureDir dir({"alpha.txt", "kilo.txt", "zulu.txt"});
  StartDriver(dir.Path());
  PickAndExpect(xterm::kEsc, "0", "");
  ASSERT_TRUE(term_.Send(xterm::kLeft));
  WaitForPicker();
  // The echo of "K" on the bottom border of pass 2's window (row 10, from column 3).
  ASSERT_NO_FATAL_FAILURE(WaitForText("\u2561 K \u255e"));
  PickAndExpect(xterm::kEnter, "1", "KILO.TXT");
  term_.Kill();
}

}  // namespace
