// The grid: first page, bar, moves by entry, row and page, scrolling and the end-of-list beep.
#include <gtest/gtest.h>

#include <string>

#include "console/scripted.h"
#include "dirpick/grid.h"
#include "dirpick/options.h"
#include "tests/dirpick/picker_fixture.h"

namespace dirpick_test {
namespace {

class GridTest : public PickerFixture {
 protected:
  // Opens a framed picker at the top-left with these columns and rows over count entries
  // E00, E01, ...
  void Open(std::int16_t columns, std::int16_t rows, int count) {
    SetOptions(1, 1, rows, columns);
    count_ = count;
    cur_ = OpenGrid(Numbered("E", count));
  }

  // Applies moves the way the key loop does: R/L one entry, D/U one row, N/P one page.
  void Run(const std::string& ops) {
    const std::int16_t columns = dirpick::Options().Columns;
    const std::int16_t visible = dirpick::VisibleCountOf(dirpick::Options(), count_);
    for (char op : ops) {
      switch (op) {
        case 'R':
          cur_ = dirpick::MoveForward(cur_, 1);
          break;
        case 'L':
          cur_ = dirpick::MoveBack(cur_, 1);
          break;
        case 'D':
          cur_ = dirpick::MoveForward(cur_, columns);
          break;
        case 'U':
          cur_ = dirpick::MoveBack(cur_, columns);
          break;
        case 'N':
          cur_ = dirpick::MoveForward(cur_, visible);
          break;
        case 'P':
          cur_ = dirpick::MoveBack(cur_, visible);
          break;
        default:
          FAIL() << "unknown move " << op;
      }
    }
  }

  // The list area of the open window as text (the frame starts at column 1, row 1).
  static std::string ListArea() {
    const dirpick::PickerOptions& o = dirpick::Options();
    return Shown(2, 2, o.Columns * dirpick::ColumnWidth + 4, o.Rows - 1);
  }

  int count_ = 0;
  dirpick::EntryNode* cur_ = nullptr;
};

// Names fill the rows in list order, 15 cells apart, and the bar stands on the first entry.
TEST_F(GridTest, FirstPageShowsOnePageWithTheBarOnTheHead) {
  Open(2, 5, 9);
  EXPECT_EQ(ListArea(),
            " ►E00◄           E01\n"
            "  E02            E03\n"
            "  E04            E05");
  EXPECT_EQ(Attrs(2, 2, 9, 3), "nbbbbbnn\nnnnnnnnn");
  Run("R");
  EXPECT_EQ(ListArea(),
            "  E00           ►E01◄\n"
            "  E02            E03\n"
            "  E04            E05");
  EXPECT_EQ(Attrs(2, 2, 23, 2), "nnnnnnnnnnnnnnnnbbbbbn");
}

struct MoveCase {
  std::int16_t columns;
  std::int16_t rows;
  int count;
  const char* ops;
  int index;  // position of the entry under the bar
  int x;      // CurX, CurY afterwards
  int y;
  int beeps;
};

// Each move lands on the right entry and cell; only a move that cannot start beeps.
TEST_F(GridTest, MovesLandOnTheRightEntryAndBeepOnlyAtTheEnds) {
  const MoveCase cases[] = {
      {2, 5, 9, "R", 1, 18, 1, 0},
      {2, 5, 9, "RR", 2, 3, 2, 0},
      {2, 5, 9, "L", 0, 3, 1, 1},
      {2, 5, 9, "U", 0, 3, 1, 1},
      {2, 5, 9, "RU", 0, 3, 1, 0},  // fewer than Columns before: stops on the first
      {2, 5, 9, "D", 2, 3, 2, 0},
      {2, 5, 9, "DDDD", 8, 3, 3, 0},   // two rows crossed below the area
      {2, 5, 9, "DDDDD", 8, 3, 3, 1},  // Down on the last entry
      {2, 5, 9, "DDDDR", 8, 3, 3, 1},  // Right on the last entry
      {3, 5, 8, "DDR", 7, 18, 3, 0},   // Down with one entry left: further right
      {2, 5, 9, "DDDRD", 8, 3, 3, 0},  // Down with one entry left: next row, left
      {2, 5, 9, "N", 6, 3, 3, 0},      // a full page: same column, MaxY rows down
      {2, 5, 9, "NN", 8, 3, 3, 0},     // the list ends sooner
      {2, 5, 9, "NP", 0, 3, 1, 0},
      {2, 5, 9, "P", 0, 3, 1, 1},
      {2, 5, 9, "DDDUUL", 1, 18, 1, 0},  // Left from the first column of the top row
      {2, 5, 4, "N", 3, 18, 2, 0},       // less than a page: PgDn goes to the last entry
      {2, 5, 4, "NNP", 0, 3, 1, 1},
      {1, 5, 5, "DDD", 3, 3, 3, 0},  // one column: Up and Down step like Left, Right
      {1, 5, 5, "DDDUU", 1, 3, 1, 0},
      {1, 5, 5, "U", 0, 3, 1, 1},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.columns << " columns, " << c.count << " entries, " << c.ops);
    console::StartScripted();
    Open(c.columns, c.rows, c.count);
    Run(c.ops);
    EXPECT_EQ(cur_, Node(static_cast<std::size_t>(c.index)));
    EXPECT_EQ(dirpick::Grid().CurX, c.x);
    EXPECT_EQ(dirpick::Grid().CurY, c.y);
    EXPECT_EQ(Beeps(), c.beeps);
  }
}

// A refused move sounds 440 Hz for 200 ms and redraws nothing.
TEST_F(GridTest, RefusedMoveBeepsAndLeavesTheScreen) {
  Open(2, 5, 3);
  const auto first_page = ScreenBytes();
  console::ClearDeviceRecord();
  Run("L");
  EXPECT_EQ(console::SoundLog(), "tone 440, pause 200, silence");
  EXPECT_EQ(ScreenBytes(), first_page);
  Run("RR");
  const auto at_end = ScreenBytes();
  console::ClearDeviceRecord();
  Run("R");
  EXPECT_EQ(console::SoundLog(), "tone 440, pause 200, silence");
  EXPECT_EQ(ScreenBytes(), at_end);
}

struct ScrollCase {
  std::int16_t columns;
  std::int16_t rows;
  int count;
  const char* ops;
  const char* shown;  // the list area afterwards
};

// Every row crossed scrolls the area by one and draws the incoming row, so long moves show
// the right rows too; rows coming in at the bottom may be partial, rows at the top are full.
TEST_F(GridTest, ScrollingDrawsEachIncomingRow) {
  const ScrollCase cases[] = {
      {2, 5, 9, "DDD",
       "  E02            E03\n"
       "  E04            E05\n"
       " ►E06◄           E07"},
      {2, 5, 9, "DDDD",
       "  E04            E05\n"
       "  E06            E07\n"
       " ►E08◄"},
      {2, 5, 20, "NN",  // page down twice: three rows crossed by the second
       "  E08            E09\n"
       "  E10            E11\n"
       " ►E12◄           E13"},
      {2, 5, 20, "NNP",  // back a page: one row crossed above the area
       " ►E06◄           E07\n"
       "  E08            E09\n"
       "  E10            E11"},
      {2, 5, 9, "DDDUUL",  // the new top row is drawn full, the bar in its last column
       "  E00           ►E01◄\n"
       "  E02            E03\n"
       "  E04            E05"},
      {2, 5, 9, "DDDUUU",  // Up keeps the column
       " ►E00◄           E01\n"
       "  E02            E03\n"
       "  E04            E05"},
      {2, 3, 5, "RR", " ►E02◄           E03"},  // one row: each crossing replaces it
      {2, 3, 5, "RRRR", " ►E04◄"},
      {2, 3, 5, "RRRRL", "  E02           ►E03◄"},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.columns << " columns, " << c.count << " entries, " << c.ops);
    console::StartScripted();
    Open(c.columns, c.rows, c.count);
    Run(c.ops);
    EXPECT_EQ(ListArea(), c.shown);
    // The frame around the area never moves with the scrolling.
    EXPECT_EQ(Shown(1, 1, 1, c.rows), c.rows == 3 ? "╔\n║\n╚" : "╔\n║\n║\n║\n╚");
  }
}

// A 12-character name under the bar in the last column ends at Columns * 15, inside the area.
TEST_F(GridTest, LongNameWithBarFitsInTheLastColumn) {
  SetOptions(1, 1, 4, 2);
  cur_ = OpenGrid({"ABCDEFGH.TXT", "ZYXWVUTS.TXT"});
  count_ = 2;
  Run("R");
  EXPECT_EQ(ListArea(), "  ABCDEFGH.TXT  ►ZYXWVUTS.TXT◄\n");
  EXPECT_EQ(Shown(33, 1, 35, 3), "══╗\n  ║\n  ║");
}

// Without list rows nothing is drawn in the area, but the moves still walk the list.
TEST_F(GridTest, NoListRowsDrawsNothingButStillMoves) {
  for (std::int16_t rows : {1, 2}) {
    SCOPED_TRACE(rows);
    console::StartScripted();
    SetOptions(3, 1, rows, 2);
    count_ = 4;
    cur_ = OpenGrid(Numbered("E", 4));
    const auto opened = ScreenBytes();
    Run("RRRL");
    EXPECT_EQ(cur_, Node(2));
    Run("RR");
    EXPECT_EQ(cur_, Node(3));
    EXPECT_EQ(ScreenBytes(), opened);
    EXPECT_EQ(Shown(1, 3, 35, 2 + rows), rows == 1 ? "" : "\n");
    EXPECT_EQ(Beeps(), 1);
  }
}

}  // namespace
}  // namespace dirpick_test
