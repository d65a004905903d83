// The command's text screen: --screen fill (the default) or COLSxROWS, its bad values, and a
// --window checked against the screen in use, for a screen that fills the terminal once the
// terminal's size is known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/request.h"
#include "tests/command/command_session.h"

namespace command_test {
namespace {

const std::string kRange = "COLS 20 to 255, ROWS 4 to 255";

// --screen's values: fill, or a size within the text modes' limits; anything else names the
// flag, the value and the range.
TEST(ScreenOption, TakesFillOrASizeAndNamesEveryBadValue) {
  struct Case {
    std::vector<std::string> args;
    int columns, rows;  // the request's screen; -1: a usage error
    std::string error;
  };
  const std::string format = ": give fill or COLSxROWS, such as 80x25 or 132x43 (" + kRange + ")\n";
  const Case cases[] = {
      {{}, 0, 0, ""},
      {{"--screen", "fill"}, 0, 0, ""},
      {{"--screen=132x43"}, 132, 43, ""},
      {{"--screen", "20x4"}, 20, 4, ""},
      {{"--screen", "255x255"}, 255, 255, ""},
      {{"--screen", "80x25", "--screen", "fill"}, 0, 0, ""},
      {{"--screen", "19x25"}, -1, -1, "dirpick: --screen 19x25: " + kRange + "\n"},
      {{"--screen", "80x3"}, -1, -1, "dirpick: --screen 80x3: " + kRange + "\n"},
      {{"--screen", "256x25"}, -1, -1, "dirpick: --screen 256x25: " + kRange + "\n"},
      {{"--screen", "80X25"}, -1, -1, "dirpick: --screen 80X25" + format},
      {{"--screen", "80x"}, -1, -1, "dirpick: --screen 80x" + format},
      {{"--screen", "x25"}, -1, -1, "dirpick: --screen x25" + format},
      {{"--screen", "Fill"}, -1, -1, "dirpick: --screen Fill" + format},
      {{"--screen", ""}, -1, -1, "dirpick: --screen ''" + format},
      // A window is checked against a fixed screen at once.
      {{"--screen", "132x43", "--window", "30,1,13,8"}, 132, 43, ""},
      {{"--screen", "132x43", "--window", "30,1,14,8"},
       -1,
       -1,
       "dirpick: --window 30,1,14,8: ROWS must be 3 to 13 when ROW is 30\n"},
      // With a screen that fills the terminal its size is not known yet.
      {{"--window", "30,1,13,8"}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    command::Request request;
    std::string error;
    const bool parsed = command::ParseCommandLine(c.args, request, error);
    EXPECT_EQ(parsed, c.columns >= 0) << testing::PrintToString(c.args) << ": " << error;
    if (parsed) {
      EXPECT_EQ(request.screen_columns, c.columns) << testing::PrintToString(c.args);
      EXPECT_EQ(request.screen_rows, c.rows);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

class ScreenSession : public CommandSession {};

// A --window too large for the terminal a screen that fills it has is refused once the
// terminal's size is known: status 2, the message, the terminal handed back.
TEST_F(ScreenSession, AWindowIsCheckedAgainstTheTerminalThatIsFilled) {
  FixtureDir dir(std::vector<HostEntry>{{"a.txt"}});
  Run({"--window", "30,1,5,1"}, dir.Path());
  ExpectHandedBack(ScreenUse::kNormalOnly);  // nothing was drawn
  EXPECT_EQ(term_.Exit().code, 2);
  EXPECT_EQ(term_.CapturedStdout(), "");
  EXPECT_EQ(term_.CapturedStderr(), "dirpick: --window 30,1,5,1: ROW must be 1 to 22\n");
}

// Files f100.txt .. f179.txt, more than one row of any window holds.
std::vector<HostEntry> Files() {
  std::vector<HostEntry> files;
  for (int i = 100; i < 180; ++i)
    files.emplace_back("f" + std::to_string(i) + ".txt");
  return files;
}

// Without --screen the picker fills the terminal: the window takes every row but the last, which
// the status line takes, and as many name columns as fit, centred.
TEST_F(ScreenSession, FillsTheTerminal) {
  FixtureDir dir(Files());
  RunSized({}, dir.Path(), 31, 100);  // 6 name columns, 95 cells, from the third column
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_EQ(term_.RowText(0).find("\u2554"), 2u) << term_.RowText(0);
  EXPECT_NE(term_.RowText(29).find("\u255d"), std::string::npos) << term_.RowText(29);
  EXPECT_EQ(term_.RowText(30).rfind(" f100.txt ", 0), 0u) << term_.ScreenText();
  EXPECT_TRUE(term_.RowText(30).ends_with("F1 keys"));
  EXPECT_NE(term_.RowText(1).find("F104.TXT"), std::string::npos) << "the sixth column, after ..";
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "f100.txt\n");
}

// A fixed screen stands in the middle of a larger terminal, the window filling it.
TEST_F(ScreenSession, AFixedScreenStandsInTheMiddle) {
  FixtureDir dir(Files());
  RunSized({"--screen", "132x43"}, dir.Path(), 50, 140);
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  // The screen at row 3, column 4; in it the window of 8 columns (125 cells) from column 4.
  EXPECT_EQ(term_.RowText(2), "") << "above the screen";
  EXPECT_EQ(term_.RowText(3).find("\u2554"), 7u) << term_.RowText(3);
  EXPECT_TRUE(term_.RowText(45).ends_with("F1 keys")) << term_.RowText(45);
  EXPECT_EQ(term_.RowText(46), "") << "below the screen";
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectHandedBack(ScreenUse::kAlternateLeft);
}

// A resize during the pick lays everything out again at once: larger, then smaller, the bar on
// the same entry and in view, the typed text kept, the status line on the new last row.
TEST_F(ScreenSession, AResizeLaysEverythingOutAgain) {
  FixtureDir dir(Files());
  Run({}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press("f15"));  // the bar on F150.TXT
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kRight));
  ASSERT_EQ(UnderBar(), "F151.TXT");
  ASSERT_TRUE(term_.Resize(40, 120));
  term_.Settle(150ms, 2s);
  EXPECT_EQ(UnderBar(), "F151.TXT") << term_.ScreenText();
  EXPECT_NE(term_.RowText(39).find(" f151.txt "), std::string::npos) << term_.RowText(39);
  EXPECT_NE(term_.RowText(38).find("F15"), std::string::npos) << "the echo: " << term_.RowText(38);
  ASSERT_TRUE(term_.Resize(12, 40));
  term_.Settle(150ms, 2s);
  EXPECT_EQ(UnderBar(), "F151.TXT") << term_.ScreenText();
  EXPECT_TRUE(term_.RowText(11).ends_with("F1 keys")) << term_.ScreenText();
  EXPECT_NE(term_.RowText(10).find("F15"), std::string::npos) << "the echo: " << term_.RowText(10);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kRight));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "f152.txt\n");
}

// The title is worked out again for a window laid out at another width: a --title that fits a
// wide window whole is cut and marked on a narrow one, rather than left out.
TEST_F(ScreenSession, TheTitleFollowsTheWindowsWidth) {
  FixtureDir dir(Files());
  const std::string title = "A TITLE OF FORTY CHARACTERS FOR THE TEST";
  RunSized({"--title", title}, dir.Path(), 30, 120);
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_NE(term_.RowText(0).find(title), std::string::npos) << term_.RowText(0);
  ASSERT_TRUE(term_.Resize(12, 40));  // two name columns: room for 28 characters
  term_.Settle(150ms, 2s);
  EXPECT_NE(term_.RowText(0).find("A TITLE OF FORTY CHARACTE..."), std::string::npos)
      << term_.RowText(0);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectHandedBack(ScreenUse::kAlternateLeft);
}

}  // namespace
}  // namespace command_test
