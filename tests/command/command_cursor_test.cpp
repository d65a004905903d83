// The dirpick command's --cursor for real, in a pseudo-terminal read back through libvterm: the
// terminal's own cursor on the first cell of the name under the bar after every kind of move, in
// both views, on the window of keys while it shows, after a resize, and handed back as found;
// without it the cursor stays hidden while the picker shows.
#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "command/request.h"
#include "tests/command/command_session.h"
#include "tests/support/session.h"

namespace command_test {
namespace {

// f100.txt .. f349.txt: more than two pages of 5 columns on 80x25.
std::vector<HostEntry> Files() {
  std::vector<HostEntry> files;
  for (int i = 100; i < 350; ++i)
    files.push_back({"f" + std::to_string(i) + ".txt"});
  return files;
}

// One step of a pick: keys sent (or, with rows, a resize of the terminal to rows x columns) and
// where the cursor is to stand after it (AtCursor).
struct Step {
  std::string_view keys;
  std::string expected;
  int rows = 0;
  int columns = 0;
};

// A way through a pick: the command's arguments and its steps, the first page's first.
struct CursorCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<Step> steps;
};

void PrintTo(const CursorCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandCursor : public CommandSession, public testing::WithParamInterface<CursorCase> {
 protected:
  // Where the terminal's cursor is: "hidden"; "bar NAME" when it stands just after the bar's
  // left pointer, NAME being the cells from it up to the right pointer; otherwise the first 18
  // cells of the row from the cursor on.
  std::string AtCursor() const {
    if (!term_.CursorVisible()) return "hidden";
    const int row = term_.CursorRow();
    const int column = term_.CursorColumn();
    std::string cells;
    for (int c = column; c < term_.Columns() && term_.CellAt(row, c).text != "\u25c4"; ++c)
      cells += term_.CellAt(row, c).text;
    if (column > 0 && term_.CellAt(row, column - 1).text == "\u25ba") return "bar " + cells;
    return cells.substr(0, 18);
  }
};

TEST_P(CommandCursor, StandsOnTheNameUnderTheBarAfterEveryStep) {
  FixtureDir dir(Files());
  Run(GetParam().args, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (const Step& step : GetParam().steps) {
    if (step.rows > 0) {
      ASSERT_TRUE(term_.Resize(step.rows, step.columns));
      term_.Settle(150ms, 2s);
    } else if (!step.keys.empty()) {
      ASSERT_NO_FATAL_FAILURE(Press(step.keys));
    }
    EXPECT_EQ(AtCursor(), step.expected)
        << "after " << testing::PrintToString(std::string(step.keys)) << "\n"
        << term_.ScreenText();
  }
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

// A press of the left button on a cell of the screen (1-based), with its release.
constexpr std::string_view kClickRow2Column50 = "\x1b[<0;50;2M\x1b[<0;50;2m";
constexpr std::string_view kWheelDown = "\x1b[<65;50;2M";
constexpr std::string_view kCtrlG = "\x07";

INSTANTIATE_TEST_SUITE_P(Command, CommandCursor,
                         testing::Values(CursorCase{"ShortNames",
                                                    {"--cursor", "--mouse"},
                                                    {{"", "bar F100.TXT"},
                                                     {xterm::kRight, "bar F101.TXT"},
                                                     {xterm::kDown, "bar F106.TXT"},
                                                     {kClickRow2Column50, "bar F102.TXT"},
                                                     {kWheelDown, "bar F107.TXT"},
                                                     {xterm::kPgDn, "bar F217.TXT"},
                                                     {xterm::kUp, "bar F212.TXT"},
                                                     {"f3", "bar F300.TXT"},
                                                     {xterm::kF1, "Left Right Up Down"},
                                                     {"x", "bar F300.TXT"},
                                                     {kCtrlG, "Left Right Up Down"},
                                                     {xterm::kRight, "bar F300.TXT"},
                                                     {"", "bar F300.TXT", 31, 100},
                                                     {xterm::kLeft, "bar F299.TXT"},
                                                     {"", "bar F299.TXT", 12, 40}}},
                                         CursorCase{"LongNames",
                                                    {"--cursor", "-l"},
                                                    {{"", "bar f100.txt"},
                                                     {xterm::kRight, "bar f101.txt"},
                                                     {xterm::kDown, "bar f107.txt"},
                                                     {xterm::kPgDn, "bar f239.txt"},
                                                     {"f12", "bar f120.txt"},
                                                     {xterm::kF1, "Left Right Up Down"},
                                                     {"x", "bar f120.txt"},
                                                     {"", "bar f120.txt", 30, 60}}},
                                         CursorCase{"Without",
                                                    {"--mouse"},
                                                    {{"", "hidden"},
                                                     {xterm::kRight, "hidden"},
                                                     {"f3", "hidden"},
                                                     {xterm::kF1, "hidden"},
                                                     {"x", "hidden"},
                                                     {"", "hidden", 31, 100}}}),
                         [](const testing::TestParamInfo<CursorCase>& info) {
                           return info.param.name;
                         });

class CursorSession : public CommandSession {};

// The command line takes --cursor as a flag of its own, bundled with nothing and without a value.
TEST(CursorOption, IsAFlagWithoutValue) {
  command::Request request;
  std::string error;
  ASSERT_TRUE(command::ParseCommandLine({"--cursor", "-l"}, request, error)) << error;
  EXPECT_TRUE(request.cursor);
  EXPECT_TRUE(request.long_names);
  ASSERT_TRUE(command::ParseCommandLine({"-l"}, request, error)) << error;
  EXPECT_FALSE(request.cursor);
  EXPECT_FALSE(command::ParseCommandLine({"--cursor=yes"}, request, error));
  EXPECT_EQ(error,
            "dirpick: --cursor takes no value\nTry 'dirpick --help' for more information.\n");
}

// The bytes the command sends the terminal for a move of the bar to the next column, in a
// session of its own.
std::size_t BytesOfABarMove(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {DIRPICK_COMMAND_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::PtySession term;
  test_support::LaunchOptions run = test_support::XtermRun(argv, dir);
  run.capture_stdout = true;
  EXPECT_TRUE(term.Start(run));
  EXPECT_TRUE(term.WaitForText(test_support::kBarGlyph, test_support::kLimit));
  term.Settle(80ms, 2s);
  const std::size_t before = term.Output().size();
  EXPECT_TRUE(term.Send(xterm::kRight));
  term.Settle(80ms, 2s);
  const std::size_t bytes = term.Output().size() - before;
  EXPECT_TRUE(term.Send(xterm::kEsc));
  EXPECT_TRUE(term.WaitForExit(test_support::kLimit));
  return bytes;
}

// The cursor shown on the bar costs a bar move one move of the cursor, a few bytes, and the move
// stays within the 64 bytes a bar move may take.
TEST(CursorBytes, ABarMoveWithTheCursorStaysSmall) {
  FixtureDir dir(Files());
  const std::size_t without = BytesOfABarMove(dir.Path(), {});
  const std::size_t with = BytesOfABarMove(dir.Path(), {"--cursor"});
  EXPECT_LE(with, 64u);
  EXPECT_LE(with, without + 10) << "without: " << without;
  std::cout << "a bar move: " << without << " bytes, " << with << " with --cursor\n";
}

// A cursor hidden before the command ran is hidden after it, though --cursor showed it on the
// bar meanwhile.
TEST_F(CursorSession, ACursorHiddenBeforeIsHiddenAfterTheCursorShowedIt) {
  FixtureDir dir(Files());
  RunArgv({"/bin/bash", "-c", "printf '\\033[?25l' >/dev/tty; exec \"$0\" --cursor",
           DIRPICK_COMMAND_PATH},
          dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_TRUE(term_.CursorVisible());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ASSERT_TRUE(term_.WaitForExit(test_support::kLimit)) << term_.ScreenText();
  EXPECT_EQ(term_.Exit().code, 1);
  EXPECT_FALSE(term_.AltScreenActive());
  EXPECT_FALSE(term_.CursorVisible());
}

}  // namespace
}  // namespace command_test
