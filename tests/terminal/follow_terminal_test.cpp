// The terminal backend with a setup that follows the terminal: the probe program in a
// pseudo-terminal resized larger, smaller and below the smallest mode and back, read back
// through libvterm. The text mode takes each size, the program learns of it by a key of its
// own, and keys typed meanwhile are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_vterm.h"

namespace {

using test_support::Millis;
using test_support::PtySession;

constexpr Millis kLimit(5000);
constexpr int kEchoRow = 6;  // 0-based row where the probe's echo starts

// The probe with the follow setup on a terminal of the given size.
test_support::LaunchOptions FollowingProbe(int rows, int columns) {
  test_support::LaunchOptions run;
  run.argv = {TERMINAL_PROBE_PATH, "follow"};
  run.env = test_support::BaseEnvironment("xterm-256color");
  run.rows = rows;
  run.columns = columns;
  return run;
}

// The tokens the probe echoed so far (the mark in the last cell left out).
std::vector<std::string> Echoed(const PtySession& term) {
  std::vector<std::string> tokens;
  for (int row = kEchoRow; row < term.Rows(); ++row) {
    std::istringstream words(term.RowText(row));
    for (std::string word; words >> word;) {
      if (word != "#") tokens.push_back(word);
    }
  }
  return tokens;
}

// True once the probe shows a mode of the terminal's own size: the size on row 1 and the mark
// in the last cell.
bool ShowsModeOfTerminalSize(const PtySession& term) {
  const std::string size = std::to_string(term.Columns()) + "x" + std::to_string(term.Rows());
  std::string shown;
  for (int column = 9; column < 9 + static_cast<int>(size.size()); ++column)
    shown += term.CellAt(0, column).text;
  return shown == size && term.CellAt(term.Rows() - 1, term.Columns() - 1).text == "#";
}

// Waits until the probe shows a mode of the terminal's size and the text somewhere.
bool WaitForModeAndText(PtySession& term, std::string_view text) {
  return term.WaitUntil(
      [&] {
        return ShowsModeOfTerminalSize(term) && term.ScreenText().find(text) != std::string::npos;
      },
      kLimit);
}

TEST(FollowedTerminal, TheModeTakesEachSizeAndKeysTypedMeanwhileStay) {
  PtySession term;
  std::string error;
  ASSERT_TRUE(term.Start(FollowingProbe(25, 80), &error)) << error;
  ASSERT_TRUE(term.WaitUntil([&] { return ShowsModeOfTerminalSize(term); }, kLimit))
      << term.ScreenText();
  EXPECT_TRUE(Echoed(term).empty()) << "no resize is reported for the size at the start";

  // Larger: the resize comes first, then the keys typed after it, none lost.
  ASSERT_TRUE(term.Resize(43, 132));
  ASSERT_TRUE(term.Send("ab"));
  ASSERT_TRUE(term.WaitUntil(
      [&] {
        return ShowsModeOfTerminalSize(term) &&
               Echoed(term) == std::vector<std::string>{"size", "61", "62"};
      },
      kLimit))
      << term.ScreenText();
  EXPECT_EQ(term.RowText(2).rfind("\u2514\u2500\u2500\u2500\u2500\u2518", 0), 0u)
      << "the cells that fit stay: " << term.RowText(2);

  // Smaller, with keys typed before the resize and after it.
  ASSERT_TRUE(term.Send("c"));
  ASSERT_TRUE(term.Resize(12, 40));
  ASSERT_TRUE(term.Send("d"));
  ASSERT_TRUE(term.WaitUntil(
      [&] {
        std::vector<std::string> tokens = Echoed(term);
        return ShowsModeOfTerminalSize(term) && tokens.size() == 6 &&
               std::count(tokens.begin(), tokens.end(), "size") == 2 && tokens.back() == "64";
      },
      kLimit))
      << term.ScreenText();
  const std::vector<std::string> tokens = Echoed(term);
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), "63"), tokens.end()) << term.ScreenText();

  // Below the smallest mode's four rows: the notice names the mode it takes (60x4), keys wait,
  // and once the terminal grows back the mode follows and the keys come after the resize.
  ASSERT_TRUE(term.Resize(3, 60));
  ASSERT_TRUE(term.WaitForText("Please enlarge the terminal to at least 60x4.", kLimit))
      << term.ScreenText();
  ASSERT_TRUE(term.Send("xy"));
  term.Settle(Millis(100), kLimit);
  EXPECT_EQ(term.ScreenText().find("78"), std::string::npos) << "keys wait while it is too small";
  ASSERT_TRUE(term.Resize(30, 100));
  ASSERT_TRUE(WaitForModeAndText(term, "size 78   79")) << term.ScreenText();
  EXPECT_EQ(term.ScreenText().find("enlarge"), std::string::npos);

  // A program that watches the keyboard (a slow listing) is told that a resize waits.
  ASSERT_TRUE(term.Send("w"));
  term.Settle(Millis(100), kLimit);
  ASSERT_TRUE(term.Resize(25, 80));
  ASSERT_TRUE(WaitForModeAndText(term, "77   pressed size")) << term.ScreenText();

  ASSERT_TRUE(term.Send("q"));
  ASSERT_TRUE(term.WaitForExit(kLimit));
  EXPECT_EQ(term.Exit().code, 0);
}

}  // namespace
