// The picker on text modes of other sizes: the options' ranges follow the screen, the whole
// screen as the window (WholeScreen), and a pick laid out again when the screen takes another
// size while it runs, with the bar, its entry and the typed text kept and the caller's screen
// put back as far as it fits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "tests/dirpick/picker_fixture.h"

namespace dirpick_test {
namespace {

// Files f1000.txt, f1001.txt, ... in name order.
std::vector<std::string> Files(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i)
    names.push_back("f" + std::to_string(1000 + i) + ".txt");
  return names;
}

// The names the bar was drawn on, in order.
std::vector<std::string> bar_moves;

void NoteBar(void*, const dirpick::EntryInfo& entry) {
  bar_moves.push_back(entry.Name.Str());
}

class ScreensTest : public PickerFixture {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    bar_moves.clear();
  }
  // Runs a pick of the files in the current directory with a key script.
  std::int16_t Pick(const std::string& script) {
    PushScript(script);
    return dirpick::PickFile(name_, "", "*.*", 0);
  }
  // The picker with the whole screen less one row at the bottom, BarMoved noted.
  static void UseWholeScreen() {
    dirpick::PickerExtensions extensions;
    extensions.WholeScreen = true;
    extensions.KeptRows = 1;
    extensions.BarMoved = &NoteBar;
    dirpick::SetPickerExtensions(extensions);
  }
  // Fills the whole screen of the mode in force with one glyph in attribute 4Eh, as a caller's
  // screen.
  static void PaintScreen(std::uint8_t glyph) {
    std::uint8_t* cells = console::ScreenCells(console::AdapterSegment());
    for (int i = 0; i < console::ScreenColumns() * console::ScreenRows(); ++i) {
      cells[2 * i] = glyph;
      cells[2 * i + 1] = 0x4E;
    }
  }
  dos::ShortString<12> name_;
};

// The window's position, height and columns are checked against the text mode in force; on
// 80x25 the ranges are the ones the picker always had.
TEST_F(ScreensTest, TheOptionsRangesFollowTheScreen) {
  struct Case {
    int columns, rows;                     // the text mode
    std::int16_t row, col, height, names;  // the window asked for
    bool accepted;
  };
  const Case cases[] = {
      {80, 25, 1, 65, 24, 5, true},       {80, 25, 1, 66, 24, 5, false},
      {80, 25, 25, 1, 0, 1, false},       {80, 25, 2, 1, 24, 5, false},
      {80, 25, 1, 1, 24, 79, true},       {80, 25, 1, 1, 24, 80, false},
      {132, 43, 1, 117, 42, 8, true},     {132, 43, 1, 118, 42, 8, false},
      {132, 43, 43, 1, 0, 8, false},      {132, 43, 30, 1, 13, 8, true},
      {132, 43, 30, 1, 14, 8, false},     {40, 12, 1, 25, 11, 1, true},
      {40, 12, 1, 26, 11, 1, false},      {40, 12, 1, 1, 12, 2, false},
      {255, 255, 200, 240, 55, 15, true}, {255, 255, 200, 241, 55, 14, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(console::SetTextMode(c.columns, c.rows));
    dirpick::InitDirpick();
    dirpick::SetPickerOptions(c.row, c.col, c.height, c.names, 0x70, 0x1F, dirpick::FrameDouble);
    const dirpick::PickerOptions& o = dirpick::Options();
    const bool taken =
        o.Row == c.row && o.Col == c.col && o.Rows == c.height && o.Columns == c.names;
    EXPECT_EQ(taken, c.accepted) << c.columns << "x" << c.rows << ": " << c.row << "," << c.col
                                 << "," << c.height << "," << c.names;
  }
}

// With WholeScreen the window takes every row but the kept one and as many name columns as fit,
// centred; the kept row stays the caller's, and the first page holds a name in every cell.
TEST_F(ScreensTest, TheWholeScreenIsTheWindow) {
  struct Case {
    int columns, rows;
    int names;  // name columns that fit: (columns - 5) / 15
    int col;    // the window's first column, centred
  };
  const Case cases[] = {{40, 12, 2, 3}, {80, 25, 5, 1}, {132, 43, 8, 4}, {255, 255, 16, 6}};
  EnterDirectory(Files(500));
  UseWholeScreen();
  for (const Case& c : cases) {
    ASSERT_TRUE(console::SetTextMode(c.columns, c.rows));
    PaintScreen('#');
    const int right = c.col + dirpick::WindowWidth(c.names) - 1;
    const int list_rows = c.rows - 1 - 2;
    console::SetKeyWaitHook([&] {
      EXPECT_EQ(Shown(c.col, 1, c.col, 1), "\u2554") << c.columns << "x" << c.rows;
      EXPECT_EQ(Shown(right, c.rows - 1, right, c.rows - 1), "\u255d");
      EXPECT_EQ(Shown(1, c.rows, c.columns, c.rows), std::string(c.columns, '#')) << "the kept row";
      // The last name of the first page.
      const int last = std::min(500, list_rows * c.names) - 1;
      const int x = c.col + 3 + (last % c.names) * dirpick::ColumnWidth;
      const int y = 1 + ((last / c.names) + 1);
      EXPECT_EQ(Shown(x, y, x + 8, y), "F" + std::to_string(1000 + last) + ".TXT");
    });
    EXPECT_EQ(Pick("\x1b"), dirpick::PickCancelled);
    console::SetKeyWaitHook({});
    EXPECT_EQ(Shown(1, 1, c.columns, 1), std::string(c.columns, '#')) << "restored";
  }
}

// On every size the bar starts on the first name, type-ahead walks it far beyond the first
// page, the rows scroll so that it stays in view and the typed text's echo stands on the bottom
// border.
TEST_F(ScreensTest, OnEverySizeTheBarScrollsIntoViewWithTheEcho) {
  struct Case {
    int columns, rows;
    int col;  // the window's first column, as in TheWholeScreenIsTheWindow
  };
  const Case cases[] = {{40, 12, 3}, {80, 25, 1}, {132, 43, 4}, {255, 255, 6}};
  EnterDirectory(Files(5000));  // more than a page of 252 rows by 16 names
  UseWholeScreen();
  for (const Case& c : cases) {
    ASSERT_TRUE(console::SetTextMode(c.columns, c.rows));
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    int looked = 0;
    console::SetKeyWaitHook([&] {
      const std::string screen = console::ScreenText();
      if (console::KeysLeft() == 4) {  // the first frame
        ++looked;
        EXPECT_NE(screen.find("\u25baF1000.TXT\u25c4"), std::string::npos) << size;
      }
      if (console::KeysLeft() == 1) {  // after "f59"
        ++looked;
        EXPECT_NE(screen.find("\u25baF5900.TXT\u25c4"), std::string::npos) << size << screen;
        EXPECT_EQ(screen.find("F1000.TXT"), std::string::npos) << size << ": not scrolled";
        EXPECT_NE(Shown(c.col + 2, c.rows - 1, c.col + 8, c.rows - 1).find("F59"),
                  std::string::npos)
            << size << ": " << Shown(1, c.rows - 1, c.columns, c.rows - 1);
      }
    });
    EXPECT_EQ(Pick("f59\x1b"), dirpick::PickCancelled) << size;
    console::SetKeyWaitHook({});
    EXPECT_EQ(looked, 2) << size;
  }
}

// A new size of the screen while the pick runs lays the window out again at once: larger and
// smaller, the bar stays on its entry and in view, the typed text's echo stays, BarMoved hears
// of the entry again, and the pick goes on where it was.
TEST_F(ScreensTest, ANewSizeLaysThePickOutAgain) {
  EnterDirectory(Files(500));
  UseWholeScreen();
  PaintScreen('.');
  console::PushKeys("f13");                       // the bar walks to F1300.TXT
  console::PushExtendedKey(console::kScanRight);  // F1301.TXT
  console::PushResize(132, 43);
  console::PushResize(40, 12);
  console::SetKeyWaitHook([] {
    const std::string screen = console::ScreenText();
    if (console::KeysLeft() == 3) {  // after the first resize
      EXPECT_EQ(console::ScreenColumns(), 132);
      EXPECT_NE(screen.find("\u25baF1301.TXT\u25c4"), std::string::npos) << screen;
      // The echo on the bottom border, row 42, from the window's third cell (column 6).
      EXPECT_NE(Shown(6, 42, 12, 42).find("F13"), std::string::npos) << Shown(1, 42, 132, 42);
    }
    if (console::KeysLeft() == 2) {  // after the second
      EXPECT_EQ(console::ScreenColumns(), 40);
      EXPECT_NE(screen.find("\u25baF1301.TXT\u25c4"), std::string::npos) << screen;
    }
  });
  PushScript("{R}\r");
  EXPECT_EQ(dirpick::PickFile(name_, "", "*.*", 0), dirpick::PickSelected);
  console::SetKeyWaitHook({});
  EXPECT_EQ(name_, std::string_view("F1302.TXT"));
  EXPECT_EQ(bar_moves, (std::vector<std::string>{"F1000.TXT", "F1300.TXT", "F1301.TXT", "F1301.TXT",
                                                 "F1301.TXT", "F1302.TXT"}));
}

// The caller's screen under a window laid out again comes back at the end as far as it fits
// the screen's new size: its cells in their places, new cells blank in 07h; without
// WholeScreen the options' window is drawn again where it stood.
TEST_F(ScreensTest, TheCallersScreenComesBackAsFarAsItFits) {
  EnterDirectory(Files(40));
  PaintScreen('+');
  console::PushResize(100, 30);
  PushScript("\x1b");
  EXPECT_EQ(dirpick::PickFile(name_, "", "*.*", 0), dirpick::PickCancelled);
  EXPECT_EQ(Shown(1, 1, 80, 1), std::string(80, '+'));
  EXPECT_EQ(Shown(1, 25, 80, 25), std::string(80, '+'));
  EXPECT_EQ(Shown(81, 1, 100, 1), "");
  EXPECT_EQ(Shown(1, 26, 100, 30), "\n\n\n\n");
  const std::uint8_t* cells = console::ScreenCells(console::AdapterSegment());
  EXPECT_EQ(cells[2 * (29 * 100 + 99) + 1], 0x07);
  EXPECT_EQ(cells[1], 0x4E);
}

}  // namespace
}  // namespace dirpick_test
