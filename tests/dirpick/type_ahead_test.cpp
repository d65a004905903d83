// Type-ahead search: editing the text, the echo on the bottom row and the walk to the match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/grid.h"
#include "dirpick/options.h"
#include "dirpick/type_ahead.h"
#include "tests/dirpick/picker_fixture.h"

namespace dirpick_test {
namespace {

class TypeAheadTest : public PickerFixture {
 protected:
  // Opens the picker over names, bar on the first.
  void Open(const std::vector<std::string>& names) {
    head_ = OpenGrid(names);
    cur_ = head_;
  }

  // Hands each byte to the search the way the key loop does, each followed by the search step.
  void Type(const std::string& keys) {
    for (char key : keys) {
      if (key == '\b') {
        dirpick::ShortenSearch(search_);
      } else {
        dirpick::ExtendSearch(search_, static_cast<std::uint8_t>(key));
      }
      cur_ = dirpick::SearchStep(search_, head_, cur_);
    }
  }

  dirpick::SearchState search_;
  dirpick::EntryNode* head_ = nullptr;
  dirpick::EntryNode* cur_ = nullptr;
};

// Letters are upper-cased, 21h..7Eh kept up to 12, other bytes ignored, Backspace shortens.
TEST(SearchEditTest, KeysEditTheText) {
  struct Case {
    std::string keys;
    std::string text;
  };
  const Case cases[] = {
      {"au", "AU"},
      {"a1!~{", "A1!~{"},
      {"abcdefghijklm", "ABCDEFGHIJKL"},  // the 13th is dropped
      {"abcdefghijklm\bn", "ABCDEFGHIJKN"},
      {std::string(" \t\x7f\x80\xff\x01", 6) + "a", "A"},
      {"ab\b", "A"},
      {"\b", ""},
      {"ab\b\b\b", ""},
      {"ab\b\b\bc", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    dirpick::SearchState state;
    for (char key : c.keys) {
      if (key == '\b') {
        dirpick::ShortenSearch(state);
      } else {
        dirpick::ExtendSearch(state, static_cast<std::uint8_t>(key));
      }
      EXPECT_EQ(state.SearchLen, static_cast<std::int16_t>(state.SearchText.Length()));
    }
    EXPECT_EQ(state.SearchText.Str(), c.text);
  }
}

// The text shows in BarAttr between the delimiters on the bottom border; the bar walks to the
// first name that starts with it, and a match already under the bar draws only the echo.
TEST_F(TypeAheadTest, EchoAndWalkToTheFirstMatch) {
  SetOptions(1, 1, 5, 2);
  Open({"AARDVARK", "AUTOEXEC.BAT", "AUX.TXT", "BOOT.INI", "CONFIG.SYS"});
  const std::string list_before = Shown(1, 1, 35, 4);
  Type("a");
  EXPECT_EQ(cur_, Node(0));
  EXPECT_EQ(Shown(1, 1, 35, 4), list_before);
  EXPECT_EQ(Shown(1, 5, 12, 5), "╚═╡ A ╞═════");
  Type("u");
  EXPECT_EQ(cur_, Node(1));
  EXPECT_EQ(Shown(1, 2, 35, 3),
            "║  AARDVARK      ►AUTOEXEC.BAT◄   ║\n"
            "║  AUX.TXT        BOOT.INI        ║");
  EXPECT_EQ(Shown(1, 5, 12, 5), "╚═╡ AU ╞════");
  EXPECT_EQ(Attrs(1, 5, 12, 5), "nnnbbbbnnnnn");
  EXPECT_EQ(Beeps(), 0);
  // The echo puts back the window and attribute it found.
  EXPECT_EQ(console::WindowCorners().min, 0x0101);
  EXPECT_EQ(console::WindowCorners().max, 0x0321);
  EXPECT_EQ(console::CurrentAttr(), 31);

  // A key outside 21h..7Eh changes nothing but still looks up again: the bar walks back.
  cur_ = dirpick::MoveForward(cur_, 2);
  ASSERT_EQ(cur_, Node(3));
  Type(" ");
  EXPECT_EQ(cur_, Node(1));
  EXPECT_EQ(search_.SearchText.Str(), "AU");
}

// A character without a match stays in the text, so each further key beeps too, until
// Backspace brings back a text that matches; the empty echo mends the border.
TEST_F(TypeAheadTest, NoMatchBeepsAndKeepsTheText) {
  SetOptions(1, 1, 5, 2);
  Open({"AARDVARK", "AUTOEXEC.BAT", "AUX.TXT", "BOOT.INI", "CONFIG.SYS"});
  Type("b");
  EXPECT_EQ(cur_, Node(3));
  Type("qz");
  EXPECT_EQ(Beeps(), 2);
  EXPECT_EQ(search_.SearchText.Str(), "BQZ");
  EXPECT_EQ(Shown(1, 5, 14, 5), "╚═╡ BQZ ╞═════");
  Type("\b");  // BQ still matches nothing
  EXPECT_EQ(Beeps(), 3);
  EXPECT_EQ(Shown(1, 5, 14, 5), "╚═╡ BQ ╞══════");
  Type("\b");
  EXPECT_EQ(Beeps(), 3);
  EXPECT_EQ(cur_, Node(3));
  Type("\b");
  EXPECT_EQ(
      Shown(1, 5, 35, 5), "╚" + [] {
        std::string line;
        for (int i = 0; i < 33; ++i)
          line += "═";
        return line;
      }() + "╝");
  EXPECT_EQ(cur_, Node(3));
  Type("\ba");
  EXPECT_EQ(cur_, Node(0));
  EXPECT_EQ(Beeps(), 3);
}

// Each style uses its own delimiters and fill; without a frame blanks stand in for them, on the
// last row of names.
TEST_F(TypeAheadTest, EchoCharactersPerStyle) {
  struct Case {
    std::int16_t style;
    const char* one;    // columns 1..12 of the bottom row with the text "A"
    const char* empty;  // and after Backspace
  };
  const Case cases[] = {
      {dirpick::FrameDouble, "╚═╡ A ╞═════", "╚═══════════"},
      {dirpick::FrameSingle, "└─┤ A ├─────", "└───────────"},
      {dirpick::FrameAscii, "+-| A |-----", "+-----------"},
      {dirpick::FrameNone, "    A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    console::StartScripted();
    search_ = {};
    SetOptions(1, 1, 3, 1, 112, 31, c.style);
    Open(Numbered("A", 3));
    Type("a");
    EXPECT_EQ(Shown(1, 3, 12, 3), c.one);
    EXPECT_EQ(Attrs(1, 3, 8, 3), "nnnbbbnn");
    Type("\b");
    EXPECT_EQ(Shown(1, 3, 12, 3), c.empty);
  }
}

// With one column a 12-character echo's two fill cells reach the last column and replace the
// bottom-right corner; an 11-character echo stops one cell short.
TEST_F(TypeAheadTest, TwelveCharacterEchoOverwritesTheCorner) {
  SetOptions(1, 1, 4, 1);
  Open({"ABCDEFGHIJKL"});
  Type("abcdefghijk");
  EXPECT_EQ(Shown(1, 4, 20, 4), "╚═╡ ABCDEFGHIJK ╞══╝");
  Type("lm");
  EXPECT_EQ(Shown(1, 4, 20, 4), "╚═╡ ABCDEFGHIJKL ╞══");
  EXPECT_EQ(Shown(1, 5, 20, 5), "");
  EXPECT_EQ(Beeps(), 0);
}

// A far match is reached one entry at a time, scrolling like the cursor keys, in both ways.
TEST_F(TypeAheadTest, JumpWalksAndScrollsBothWays) {
  SetOptions(1, 1, 4, 1);
  Open(Numbered("E", 10));
  Type("e07");
  EXPECT_EQ(cur_, Node(7));
  EXPECT_EQ(Shown(2, 2, 19, 3), "  E06\n ►E07◄");
  Type("\b");  // "E0" matches the head: back all the way
  EXPECT_EQ(cur_, Node(0));
  EXPECT_EQ(Shown(2, 2, 19, 3), " ►E00◄\n  E01");
  Type("5");
  EXPECT_EQ(cur_, Node(5));
  EXPECT_EQ(Shown(2, 2, 19, 3), "  E04\n ►E05◄");
  EXPECT_EQ(Beeps(), 0);
}

// The echo is placed on the picker window's own bottom row in whole-screen cells, also when the
// caller's window does not start at the top-left cell.
TEST_F(TypeAheadTest, EchoStaysOnThePickerWindowUnderAnyCallerWindow) {
  console::SetWindow(10, 5, 70, 20);
  SetOptions(3, 4, 5, 1);
  Open({"ABC"});
  Type("a");
  EXPECT_EQ(Shown(4, 7, 23, 7), "╚═╡ A ╞════════════╝");
  EXPECT_EQ(console::WindowCorners().min, 0x0304);
  EXPECT_EQ(console::WindowCorners().max, 0x0515);
}

}  // namespace
}  // namespace dirpick_test
