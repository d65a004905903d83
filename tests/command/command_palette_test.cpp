// How the dirpick command draws its colours: the VGA adapter's exact colours where the terminal
// says it shows 24-bit colour (COLORTERM) or --palette vga asks, the terminal's own palette
// otherwise or for --palette terminal, none with NO_COLOR; the test driver keeps its palette.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "command/request.h"
#include "tests/command/command_session.h"
#include "tests/support/renderer_output.h"
#include "tests/support/session.h"

namespace {

using namespace command_test;
using test_support::Color;
using Palette = command::Request::Palette;

Color Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return {Color::Kind::kRgb, 0, red, green, blue};
}

TEST(CommandPalette, ChoiceFollowsTheOptionThenColorterm) {
  struct Case {
    Palette palette;
    const char* colorterm;  // nullptr: unset
    bool exact;
  };
  const Case cases[] = {
      {Palette::kAuto, nullptr, false},         {Palette::kAuto, "truecolor", true},
      {Palette::kAuto, "24bit", true},          {Palette::kAuto, "", false},
      {Palette::kAuto, "256color", false},      {Palette::kAuto, "yes", false},
      {Palette::kVga, nullptr, true},           {Palette::kVga, "", true},
      {Palette::kTerminal, "truecolor", false}, {Palette::kTerminal, "24bit", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command::WantsExactColors(c.palette, c.colorterm), c.exact)
        << "palette " << static_cast<int>(c.palette) << ", COLORTERM "
        << (c.colorterm ? c.colorterm : "unset");
  }
}

TEST(CommandPalette, OptionTakesVgaOrTerminalAndTheLastWins) {
  struct Case {
    std::vector<std::string> args;
    Palette palette;
  };
  const Case cases[] = {
      {{}, Palette::kAuto},
      {{"--palette", "vga"}, Palette::kVga},
      {{"--palette=terminal"}, Palette::kTerminal},
      {{"--palette", "vga", "--palette", "terminal"}, Palette::kTerminal},
  };
  for (const Case& c : cases) {
    command::Request request;
    std::string error;
    ASSERT_TRUE(command::ParseCommandLine(c.args, request, error)) << error;
    EXPECT_EQ(request.palette, c.palette) << testing::PrintToString(c.args);
  }
}

// A bad value is a usage error before the terminal is taken: one line naming the flag, the value
// (quoted so that none of its bytes reach the terminal) and the palettes there are, status 2.
TEST(CommandPalette, BadValueIsAUsageError) {
  FixtureDir dir({"readme.txt"});
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--palette", "VGA"}, "dirpick: --palette VGA: the palettes are vga and terminal\n"},
      {{"--palette="}, "dirpick: --palette '': the palettes are vga and terminal\n"},
      {{"--palette", "\x1b[31m"},
       "dirpick: --palette ''$'\\033''[31m': the palettes are vga and terminal\n"},
      {{"--palette"},
       "dirpick: --palette needs a value\nTry 'dirpick --help' for more "
       "information.\n"},
  };
  for (const Case& c : cases) {
    const test_support::DetachedRun run = RunDetached(c.args, dir.Path());
    ASSERT_FALSE(run.timed_out);
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// One run of the command on an xterm: its environment, arguments and the colours the window's
// corner and the bar come out in.
struct ColourRun {
  const char* name;
  std::vector<std::string> env;
  std::vector<std::string> args;
  bool exact;       // 24-bit colour sent; else the palette, or none at all for NO_COLOR
  bool monochrome;  // NO_COLOR: the bar in reverse video, no colour at all
};

void PrintTo(const ColourRun& c, std::ostream* out) {
  *out << c.name;
}

class CommandColours : public CommandSession, public testing::WithParamInterface<ColourRun> {};

// The window (white on blue) and the bar (black on grey) come out as the VGA adapter's exact
// colours or as palette indexes, as COLORTERM and --palette choose; NO_COLOR draws as the
// monochrome adapter whatever they say. Esc then cancels as ever.
TEST_P(CommandColours, WindowAndBarComeOutAsChosen) {
  const ColourRun& c = GetParam();
  FixtureDir dir({{"readme.txt"}, {"notes.txt"}});
  test_support::LaunchOptions run =
      test_support::XtermRun({DIRPICK_COMMAND_PATH}, dir.Path(), c.env);
  run.argv.insert(run.argv.end(), c.args.begin(), c.args.end());
  run.capture_stdout = true;
  run.capture_stderr = true;
  Start(run);
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  term_.Settle(50ms, 1s);

  const bool sent_rgb = term_.Output().find("8;2;") != std::string::npos;
  EXPECT_EQ(sent_rgb, c.exact) << test_support::Quoted(term_.Output());
  const test_support::Cell corner = term_.CellAt(0, 0);
  int bar_row = -1;
  int bar_column = -1;
  for (int row = 0; row < term_.Rows() && bar_row < 0; ++row) {
    for (int column = 0; column < term_.Columns(); ++column) {
      if (term_.CellAt(row, column).text == "\u25c4") {
        bar_row = row;
        bar_column = column;
        break;
      }
    }
  }
  ASSERT_GE(bar_row, 0) << term_.ScreenText();
  const test_support::Cell bar = term_.CellAt(bar_row, bar_column);
  if (c.monochrome) {
    EXPECT_EQ(corner.fg, Color::Default()) << test_support::DescribeCell(corner);
    EXPECT_EQ(corner.bg, Color::Default()) << test_support::DescribeCell(corner);
    EXPECT_TRUE(bar.reverse) << test_support::DescribeCell(bar);
  } else if (c.exact) {
    EXPECT_EQ(corner.fg, Rgb(255, 255, 255)) << test_support::DescribeCell(corner);
    EXPECT_EQ(corner.bg, Rgb(0, 0, 170)) << test_support::DescribeCell(corner);
    EXPECT_EQ(bar.fg, Rgb(0, 0, 0)) << test_support::DescribeCell(bar);
    EXPECT_EQ(bar.bg, Rgb(170, 170, 170)) << test_support::DescribeCell(bar);
  } else {
    EXPECT_EQ(corner.fg, Color::Indexed(15)) << test_support::DescribeCell(corner);
    EXPECT_EQ(corner.bg, Color::Indexed(4)) << test_support::DescribeCell(corner);
    EXPECT_EQ(bar.fg, Color::Indexed(0)) << test_support::DescribeCell(bar);
    EXPECT_EQ(bar.bg, Color::Indexed(7)) << test_support::DescribeCell(bar);
  }
  ASSERT_TRUE(term_.Send(xterm::kEsc));
  ExpectResult(1, "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandColours,
    testing::Values(ColourRun{"no COLORTERM", {}, {}, false, false},
                    ColourRun{"truecolor", {"COLORTERM=truecolor"}, {}, true, false},
                    ColourRun{"24bit", {"COLORTERM=24bit"}, {}, true, false},
                    ColourRun{"other COLORTERM", {"COLORTERM=rxvt-xpm"}, {}, false, false},
                    ColourRun{"truecolor, palette terminal",
                              {"COLORTERM=truecolor"},
                              {"--palette", "terminal"},
                              false,
                              false},
                    ColourRun{"palette vga", {}, {"--palette=vga"}, true, false},
                    ColourRun{"NO_COLOR, truecolor, palette vga",
                              {"NO_COLOR=1", "COLORTERM=truecolor"},
                              {"--palette", "vga"},
                              false,
                              true}),
    [](const testing::TestParamInfo<ColourRun>& info) {
      std::string name;
      for (const char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
