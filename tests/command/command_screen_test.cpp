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

}  // namespace
}  // namespace command_test
