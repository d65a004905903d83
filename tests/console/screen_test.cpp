// The console's screen operations: windows, cursor placement, output with wrap and scroll, line
// insert and delete, window corners and the BIOS character-and-attribute write.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "console/scripted.h"

namespace console {
namespace {

// Starts a clean scripted console and paints every cell '.' in attribute 07h, so that any cell
// an operation touches by mistake shows up in the text.
class ScreenTest : public ::testing::Test {
 protected:
  // Each cell is two bytes, the character at the even offset and the attribute after it, so the
  // loop steps by two and leaves the attributes as StartScripted set them. Table tests call this
  // again to reset the screen between cases.
  void SetUp() override {
    StartScripted();
    std::uint8_t* cells = ScreenCells(kColorSegment);
    for (int i = 0; i < kScreenColumns * kScreenRows; ++i)
      cells[i * 2] = '.';
  }
};

// The window as 1-based absolute corners, for readable comparisons.
struct Window {
  int x1, y1, x2, y2;
  friend bool operator==(const Window&, const Window&) = default;
};

std::ostream& operator<<(std::ostream& out, const Window& w) {
  return out << "(" << w.x1 << "," << w.y1 << ")-(" << w.x2 << "," << w.y2 << ")";
}

// Unpacks the corners, which hold the 0-based column in the low byte and the row in the high byte.
// A max of 184Fh gives 4Fh + 1 = 80 and 18h + 1 = 25.
Window CurrentWindow() {
  const Corners c = WindowCorners();
  return {(c.min & 0xFF) + 1, (c.min >> 8) + 1, (c.max & 0xFF) + 1, (c.max >> 8) + 1};
}

TEST_F(ScreenTest, StartsBlankInAttribute07WithTheWholeScreenAsWindow) {
  // A second start, because the fixture has already painted the cells '.' and this test needs the
  // blanks that StartScripted itself leaves.
  StartScripted();
  EXPECT_EQ(CurrentWindow(), (Window{1, 1, 80, 25}));
  EXPECT_EQ(CursorAbsolute(), (CellPos{1, 1}));
  EXPECT_EQ(CurrentAttr(), 0x07);
  for (int i = 0; i < kScreenColumns * kScreenRows; ++i) {
    ASSERT_EQ(VisibleCells()[i * 2], ' ') << "cell " << i;
    ASSERT_EQ(VisibleCells()[i * 2 + 1], 0x07) << "cell " << i;
  }
}

// Uses no fixture, since each case has to start the console with its own equipment word.
TEST(ScreenAdapter, SegmentShapeAndEquipmentFollowTheAdapter) {
  struct Case {
    std::uint16_t equipment;
    std::uint16_t visible_segment, other_segment;
    CursorShapeInfo shape;
  };
  const Case cases[] = {
      {kEquipmentColor80, kColorSegment, kMonoSegment, {6, 7, true}},
      {kEquipmentMono80, kMonoSegment, kColorSegment, {11, 12, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equipment);
    StartScripted(c.equipment);
    EXPECT_EQ(EquipmentWord(), c.equipment);
    EXPECT_EQ(CursorShape(), c.shape);
    EXPECT_EQ(ScreenCells(c.visible_segment), VisibleCells());
    EXPECT_NE(ScreenCells(c.other_segment), VisibleCells());
    EXPECT_NE(ScreenCells(0xA000), VisibleCells());

    // Bytes stored in the visible buffer are the screen; the scratch buffer is never shown.
    ScreenCells(c.visible_segment)[(2 * 80 + 4) * 2] = 0xC9;
    ScreenCells(c.other_segment)[(2 * 80 + 5) * 2] = 'X';
    // The offsets above are 0-based, so row 2, column 4 is cell (5, 3). Its C9h reads as the
    // corner glyph, while the 'X' meant for (6, 3) went to the other buffer and that cell still
    // reads blank.
    EXPECT_EQ(ScreenText(5, 3, 6, 3), "╔ ");
  }
}

TEST_F(ScreenTest, SetWindowAcceptsOnlyCornersInsideTheScreenInOrder) {
  struct Case {
    Window request;
    bool accepted;
  };
  const Case cases[] = {
      {{1, 1, 80, 25}, true},       {{80, 25, 80, 25}, true},
      {{1, 1, 1, 1}, true},         {{7, 4, 7, 9}, true},
      {{0, 1, 80, 25}, false},      {{1, 0, 80, 25}, false},
      {{1, 1, 81, 25}, false},      {{1, 1, 80, 26}, false},
      {{8, 1, 7, 25}, false},  // x1 one past x2
      {{1, 9, 80, 8}, false},  // y1 one past y2
      {{-5, -5, -1, -1}, false},    {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false},
      {{1, 1, INT_MAX, 25}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.request);
    // Every case starts from the same window and cursor, so a refused request can be seen to
    // change neither. Cell (5, 6) of a window at (3, 2) is absolute (3 + 5 - 1, 2 + 6 - 1) = (7,
    // 7). An accepted request instead puts the cursor at the new window's top left corner.
    SetWindow(3, 2, 40, 20);
    GotoCell(5, 6);
    SetWindow(c.request.x1, c.request.y1, c.request.x2, c.request.y2);
    if (c.accepted) {
      EXPECT_EQ(CurrentWindow(), c.request);
      EXPECT_EQ(CursorAbsolute(), (CellPos{c.request.x1, c.request.y1}));
    } else {
      EXPECT_EQ(CurrentWindow(), (Window{3, 2, 40, 20}));
      EXPECT_EQ(CursorAbsolute(), (CellPos{7, 7}));
    }
  }
}

TEST_F(ScreenTest, GotoCellIgnoresCellsOutsideTheWindow) {
  struct Case {
    int x, y;
    bool moves;
  };
  const Case cases[] = {
      {1, 1, true},   {10, 5, true},       {10, 1, true},       {1, 5, true},
      {0, 1, false},  {11, 1, false},      {1, 0, false},       {1, 6, false},
      {-1, 3, false}, {INT_MAX, 3, false}, {3, INT_MIN, false}, {INT_MIN, INT_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "GotoCell(" << c.x << ", " << c.y << ")");
    SetWindow(11, 6, 20, 10);  // 10 columns, 5 rows
    // A known position to fall back on: a refused move must leave the cursor here.
    GotoCell(2, 3);
    GotoCell(c.x, c.y);
    if (c.moves) {
      EXPECT_EQ(CursorInWindow(), (CellPos{c.x, c.y}));
      // The window starts at (11, 6), so window cell (10, 5) is absolute (20, 10), its last cell.
      EXPECT_EQ(CursorAbsolute(), (CellPos{10 + c.x, 5 + c.y}));
    } else {
      EXPECT_EQ(CursorInWindow(), (CellPos{2, 3}));
    }
  }
}

TEST_F(ScreenTest, ClearWindowBlanksOnlyTheWindowInTheCurrentAttribute) {
  SetWindow(3, 2, 5, 3);
  SetCurrentAttr(0x1F);
  // Moves the cursor off the top left cell, so that the return to (1, 1) checked at the end is the
  // work of ClearWindow.
  GotoCell(2, 2);
  ClearWindow();
  EXPECT_EQ(ScreenText(1, 1, 7, 4),
            ".......\n"
            "..   ..\n"
            "..   ..\n"
            ".......");
  EXPECT_EQ(ScreenAttrs(1, 1, 7, 4, {{0x07, '.'}, {0x1F, 'N'}}),
            ".......\n"
            "..NNN..\n"
            "..NNN..\n"
            ".......");
  EXPECT_EQ(CursorInWindow(), (CellPos{1, 1}));
}

TEST_F(ScreenTest, OutputWrapsAtOnceAndScrollsTheWindowFromItsBottomRow) {
  SetWindow(3, 2, 5, 3);  // 3 columns, 2 rows
  ClearWindow();
  // Set only after the window was cleared in 07h, so a blank in 1Fh can come only from the scroll
  // and not from the clearing.
  SetCurrentAttr(0x1F);

  WriteText("ABC");
  EXPECT_EQ(CursorInWindow(), (CellPos{1, 2})) << "the last column wraps at once";
  WriteText("DE");
  EXPECT_EQ(ScreenText(3, 2, 5, 3), "ABC\nDE ");
  // Going past row 2 moves the window up one row: "ABC" is lost, "DEF" takes its place and the
  // cursor stands at the start of the blank bottom row.
  WriteText("F");  // the window's last cell: the window scrolls before the next write
  EXPECT_EQ(CursorInWindow(), (CellPos{1, 2}));
  EXPECT_EQ(ScreenText(1, 1, 7, 4),
            ".......\n"
            "..DEF..\n"
            "..   ..\n"
            ".......");
  // The row that comes in is blank in the current attribute.
  EXPECT_EQ(ScreenAttrs(3, 3, 5, 3, {{0x1F, 'N'}}), "NNN");
}

TEST_F(ScreenTest, TheScreensLastCellScrollsTheFullScreen) {
  GotoCell(1, 1);
  WriteText("top");
  GotoCell(1, 2);
  WriteText("second");
  GotoCell(80, 25);
  // Writing at (80, 25) wraps past the last row, so the whole screen moves up: 'X' ends in row 24,
  // "second" in row 1 and "top" is gone.
  WriteChar('X');
  EXPECT_EQ(CursorAbsolute(), (CellPos{1, 25}));
  EXPECT_EQ(RowText(1).substr(0, 6), "second");
  EXPECT_EQ(CharAt(80, 24), 'X');
  EXPECT_EQ(RowText(25), std::string(80, ' '));
}

TEST_F(ScreenTest, CarriageReturnAndLineFeedMoveTheCursorOtherBytesShowAsGlyphs) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string rows_1_to_3;  // columns 1-6
    CellPos cursor;
  };
  // In the LF case "AB" leaves the cursor in column 3, LF keeps that column, and 'C' lands at (3,
  // 2) with the cursor after it at (4, 2). The control bytes need the explicit length 6, because a
  // plain C string would end at the zero byte, which shows as a blank.
  const Case cases[] = {
      {"CR LF ends a line", "AB\r\nC", "AB....\nC.....\n......", {2, 2}},
      {"CR alone returns to the left edge", "ABC\rX", "XBC...\n......\n......", {2, 1}},
      {"LF alone keeps the column", "AB\nC", "AB....\n..C...\n......", {4, 2}},
      {"control bytes are glyphs",
       std::string("\x07\x08\x10\x11\x1B\x00", 6),
       "•◘►◄← \n......\n......",
       {7, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's SetUp ran once for the whole table, so each case has to restart the console
    // and paint the dots again.
    StartScripted();
    std::uint8_t* cells = ScreenCells(kColorSegment);
    for (int i = 0; i < kScreenColumns * kScreenRows; ++i)
      cells[i * 2] = '.';
    WriteText(c.bytes);
    EXPECT_EQ(ScreenText(1, 1, 6, 3), c.rows_1_to_3);
    EXPECT_EQ(CursorAbsolute(), c.cursor);
  }
}

TEST_F(ScreenTest, LineFeedOnTheBottomRowScrollsTheWindow) {
  SetWindow(2, 1, 4, 2);
  // The second line feed comes on the window's bottom row, so "ab" scrolls out and "cd" moves to
  // row 1. Column 4 of that row keeps its dot because nothing was written there.
  WriteText("ab\r\ncd\r\n");
  EXPECT_EQ(ScreenText(1, 1, 5, 3),
            ".cd..\n"
            ".   .\n"
            ".....");
  EXPECT_EQ(CursorInWindow(), (CellPos{1, 2}));
}

// Rows 1-5 of columns 1-7 hold a distinct letter per row; the window is columns 3-5, rows 2-5.
class LineEditTest : public ScreenTest {
 protected:
  // The rows are written while the window is still the whole screen. SetWindow moves the cursor to
  // the window's corner, so GotoCell has to come after it. Column 2 is chosen to show that a line
  // edit covers the full window width and not just the cells from the cursor on.
  void SetUp() override {
    ScreenTest::SetUp();
    for (int y = 1; y <= 5; ++y) {
      GotoCell(1, y);
      WriteText(std::string(7, static_cast<char>('a' + y - 1)));
    }
    SetWindow(3, 2, 5, 5);
    SetCurrentAttr(0x1F);
    GotoCell(2, 2);  // absolute row 3
  }
};

TEST_F(LineEditTest, InsertLineMovesTheWindowColumnsDownFromTheCursorRow) {
  // In columns 3-5 the c's move to row 4 and the d's to row 5, and the e's drop out. The columns
  // on either side stay put.
  InsertLine();
  EXPECT_EQ(ScreenText(1, 1, 7, 6),
            "aaaaaaa\n"
            "bbbbbbb\n"
            "cc   cc\n"
            "ddcccdd\n"
            "eedddee\n"
            ".......");
  // The new row takes the current attribute, while the row moved down brings its own 07h along.
  EXPECT_EQ(ScreenAttrs(3, 3, 5, 4, {{0x07, '.'}, {0x1F, 'N'}}), "NNN\n...");
  EXPECT_EQ(CursorInWindow(), (CellPos{2, 2}));
}

TEST_F(LineEditTest, DeleteLineDropsTheCursorRowAndBlanksTheBottomRow) {
  // The mirror of the insert: in columns 3-5 the d's and e's move up over the c's with their
  // attributes, and only the row that comes in at the bottom is in 1Fh.
  DeleteLine();
  EXPECT_EQ(ScreenText(1, 1, 7, 6),
            "aaaaaaa\n"
            "bbbbbbb\n"
            "ccdddcc\n"
            "ddeeedd\n"
            "ee   ee\n"
            ".......");
  EXPECT_EQ(ScreenAttrs(3, 4, 5, 5, {{0x07, '.'}, {0x1F, 'N'}}), "...\nNNN");
  EXPECT_EQ(CursorInWindow(), (CellPos{2, 2}));
}

TEST_F(LineEditTest, OnTheBottomRowInsertAndDeleteOnlyBlankIt) {
  for (void (*edit)() : {&InsertLine, &DeleteLine}) {
    // Rebuilds the rows for each edit, since the first one has already blanked the bottom row.
    SetUp();
    // Window row 4 is absolute row 5, the last one, so there is no row below it to move.
    GotoCell(1, 4);
    edit();
    EXPECT_EQ(ScreenText(1, 1, 7, 5),
              "aaaaaaa\n"
              "bbbbbbb\n"
              "ccccccc\n"
              "ddddddd\n"
              "ee   ee");
  }
}

TEST_F(ScreenTest, WindowCornersPackZeroBasedColumnLowRowHigh) {
  SetWindow(2, 3, 10, 8);
  EXPECT_EQ(WindowCorners().min, 0x0201);
  // Column 10 and row 8 are 9 and 7 when counted from zero, which pack to 0709h. The same sum for
  // (80, 25) gives 4Fh and 18h, hence 184Fh.
  EXPECT_EQ(WindowCorners().max, 0x0709);
  SetWindow(1, 1, 80, 25);
  EXPECT_EQ(WindowCorners().min, 0x0000);
  EXPECT_EQ(WindowCorners().max, 0x184F);
}

TEST_F(ScreenTest, WritingCornersTakesEffectAtOnceWithoutMovingTheCursor) {
  SetWindow(1, 1, 80, 25);
  GotoCell(6, 7);
  SetWindowCorners({0x0403, 0x0A14});  // columns 4-21, rows 5-11
  EXPECT_EQ(CurrentWindow(), (Window{4, 5, 21, 11}));
  EXPECT_EQ(CursorAbsolute(), (CellPos{6, 7}));
  // The absolute position is kept, so the window position follows from the new corner: 6 - 4 + 1 =
  // 3 and 7 - 5 + 1 = 3.
  EXPECT_EQ(CursorInWindow(), (CellPos{3, 3}));
  // Columns 4-21 make the window 18 wide, so 18 is the last column GotoCell accepts.
  GotoCell(18, 1);
  EXPECT_EQ(CursorAbsolute(), (CellPos{21, 5}));
  GotoCell(19, 1);  // outside the new window
  EXPECT_EQ(CursorAbsolute(), (CellPos{21, 5}));

  // Corners read back and written again give the same window: the save and restore round trip.
  const Corners saved = WindowCorners();
  // A different window in between, so that the check below can pass only if writing the saved
  // corners works.
  SetWindow(30, 10, 40, 12);
  SetWindowCorners(saved);
  EXPECT_EQ(CurrentWindow(), (Window{4, 5, 21, 11}));
}

TEST_F(ScreenTest, CornersThatAreNoWindowAreClampedIntoTheScreenAndOrdered) {
  struct Case {
    Corners corners;
    Window window;
  };
  // Columns and rows are put in order separately. In the last case the columns 0 and 20 are
  // already in order while the rows 10 and 2 change places, giving columns 1-21 and rows 3-11.
  const Case cases[] = {
      {{0xFFFF, 0xFFFF}, {80, 25, 80, 25}},
      {{0x0000, 0x1850}, {1, 1, 80, 25}},  // column 80 (0-based) is one off the screen
      {{0x0000, 0x194F}, {1, 1, 80, 25}},  // row 25 (0-based) likewise
      {{0x0509, 0x0203}, {4, 3, 10, 6}},   // corners swapped
      {{0x0203, 0x0509}, {4, 3, 10, 6}},
      {{0x0A00, 0x0214}, {1, 3, 21, 11}},  // only the rows swapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.corners.min << " " << c.corners.max);
    SetUp();
    SetWindowCorners(c.corners);
    EXPECT_EQ(CurrentWindow(), c.window);
    GotoCell(1, 1);
    // More than the 2000 cells of the screen, so even the full-screen window has to scroll. Dots
    // outside the window must survive all of it.
    WriteText(std::string(3000, 'z'));  // wraps and scrolls many times
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        const bool inside =
            x >= c.window.x1 && x <= c.window.x2 && y >= c.window.y1 && y <= c.window.y2;
        if (!inside) {
          ASSERT_EQ(CharAt(x, y), '.') << "(" << x << "," << y << ")";
        }
      }
    }
  }
}

TEST_F(ScreenTest, OutputFromACursorOutsideTheWindowComesBackIntoIt) {
  GotoCell(80, 25);
  SetWindowCorners({0x0000, 0x0409});  // columns 1-10, rows 1-5; the cursor stays at (80, 25)
  // 'X' goes to (80, 25), and the step after it leaves the window's right edge, so the cursor goes
  // to column 1 and its row is brought back from 25 to 5. 'Y' then lands at (1, 5).
  WriteText("XY");
  EXPECT_EQ(CharAt(80, 25), 'X') << "written where the cursor stood";
  EXPECT_EQ(CharAt(1, 5), 'Y') << "the wrap went to the window's left edge and bottom row";
  EXPECT_EQ(CursorAbsolute(), (CellPos{2, 5}));

  // Line edits need the cursor row inside the window; outside it they leave the screen alone.
  const std::string before = ScreenText();
  // The window shrinks to rows 1-3 while the cursor stays on row 5, which puts its row outside.
  SetWindowCorners({0x0000, 0x0203});
  InsertLine();
  DeleteLine();
  EXPECT_EQ(ScreenText(), before);
}

TEST_F(ScreenTest, PutCharAttrWritesAlongTheScreenFromTheCursorClippedAtItsEnd) {
  struct Case {
    const char* what;
    CellPos cursor;
    int count;
    int written;  // cells from the cursor on
  };
  // The huge count starts at (1, 2), which is cell 80, so 2000 - 80 = 1920 cells remain. The run
  // from (79, 1) covers columns 79 and 80 of row 1 and columns 1 and 2 of row 2.
  const Case cases[] = {
      {"one cell", {5, 3}, 1, 1},
      {"runs on into the next row", {79, 1}, 4, 4},
      {"last cell, count 1", {80, 25}, 1, 1},
      {"last cell, count 6", {80, 25}, 6, 1},
      {"count to the end of the screen", {1, 1}, 2000, 2000},
      {"huge count", {1, 2}, INT_MAX, 1920},
      {"count 0", {5, 3}, 0, 0},
      {"count -1", {5, 3}, -1, 0},
      {"most negative count", {5, 3}, INT_MIN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Differs from the 70h passed below, so the check on the cells shows that the attribute comes
    // from the argument and not from the current one.
    SetCurrentAttr(0x1F);
    GotoCell(c.cursor.x, c.cursor.y);
    PutCharAttr(0xCD, 0x70, c.count);
    EXPECT_EQ(CursorAbsolute(), c.cursor) << "no cursor move";
    // The cursor as a 0-based cell index: (79, 1) is cell 78 and (80, 25) is cell 1999. No written
    // cell may come before it.
    const int first = (c.cursor.y - 1) * 80 + (c.cursor.x - 1);
    int written = 0;
    for (int cell = 0; cell < 2000; ++cell) {
      const bool is_written = VisibleCells()[cell * 2] == 0xCD;
      if (is_written) {
        ASSERT_EQ(VisibleCells()[cell * 2 + 1], 0x70);
        ASSERT_GE(cell, first);
        ++written;
      } else {
        ASSERT_EQ(VisibleCells()[cell * 2], '.') << "cell " << cell;
      }
    }
    EXPECT_EQ(written, c.written);
  }
}

TEST_F(ScreenTest, PutCharAttrIgnoresTheWindowAndNeverScrolls) {
  SetWindow(3, 2, 5, 3);
  GotoCell(3, 2);  // the window's last cell
  // The cursor is at absolute (5, 3), so the three cells are columns 5-7 of row 3, two of them
  // past the window's right edge at column 5.
  PutCharAttr('#', 0x1F, 3);
  EXPECT_EQ(ScreenText(1, 2, 8, 4),
            "........\n"
            "....###.\n"
            "........");
  EXPECT_EQ(CursorInWindow(), (CellPos{3, 2}));
}

}  // namespace
}  // namespace console
