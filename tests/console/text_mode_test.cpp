// Text modes of other sizes on the scripted console: the sizes a mode may take, the screen
// operations at the edges of each mode (window, cursor, wrap and scroll, the BIOS write, the
// window corners, the mouse), and a resize reported by the device, which keeps the cells that
// fit and comes to the program as an extended key among the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "console/scripted.h"

namespace console {
namespace {

// A window's absolute 1-based corners as text: "x1,y1-x2,y2".
std::string WindowText(int x1, int y1, int x2, int y2) {
  return std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) + "," +
         std::to_string(y2);
}

// The console's window as WindowText gives it.
std::string CurrentWindow() {
  const Corners c = WindowCorners();
  return WindowText((c.min & 0xFF) + 1, (c.min >> 8) + 1, (c.max & 0xFF) + 1, (c.max >> 8) + 1);
}

// The whole screen of a mode filled with one character, as ScreenText shows it.
std::string FilledScreen(int columns, int rows, char ch) {
  std::string text;
  for (int y = 0; y < rows; ++y) {
    if (y > 0) text += '\n';
    text += std::string(static_cast<std::size_t>(columns), ch);
  }
  return text;
}

TEST(TextMode, AcceptsExactlyTheSizesWithinTheLimitsAndLeavesTheScreenOtherwise) {
  struct Case {
    int columns, rows;
    bool accepted;
  };
  const Case cases[] = {
      {20, 4, true},    {40, 12, true},   {80, 25, true},     {132, 43, true},  {255, 255, true},
      {19, 25, false},  {80, 3, false},   {256, 25, false},   {80, 256, false}, {0, 0, false},
      {-80, 25, false}, {80, -25, false}, {70000, 25, false},
  };
  for (const Case& c : cases) {
    StartScripted();
    ScreenCells(AdapterSegment())[0] = 'X';
    EXPECT_EQ(SetTextMode(c.columns, c.rows), c.accepted) << c.columns << "x" << c.rows;
    const int want_columns = c.accepted ? c.columns : kScreenColumns;
    const int want_rows = c.accepted ? c.rows : kScreenRows;
    EXPECT_EQ(ScreenColumns(), want_columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(ScreenRows(), want_rows) << c.columns << "x" << c.rows;
    EXPECT_EQ(ScreenBytes(), want_columns * want_rows * 2) << c.columns << "x" << c.rows;
    // A mode set blanks the screen; a refused one leaves it alone.
    EXPECT_EQ(CharAt(1, 1), c.accepted ? ' ' : 'X') << c.columns << "x" << c.rows;
  }
}

TEST(TextMode, TheStartIsTheDefaultModeWhateverCameBefore) {
  StartScripted();
  ASSERT_TRUE(SetTextMode(132, 43));
  StartScripted();
  EXPECT_EQ(ScreenColumns(), 80);
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_EQ(CurrentWindow(), WindowText(1, 1, 80, 25));
  EXPECT_EQ(ScreenText(), FilledScreen(80, 25, ' '));
}

// Each size of the tests, the smallest the picker needs in a popup, the default, a VESA mode
// and the largest.
class EveryMode : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    StartScripted();
    ASSERT_TRUE(SetTextMode(columns, rows));
  }
  const int columns = GetParam().first;
  const int rows = GetParam().second;
};

TEST_P(EveryMode, StartsBlankWithTheWholeScreenAsWindowAndTheCursorHome) {
  SetCurrentAttr(0x1F);
  ASSERT_TRUE(SetTextMode(columns, rows));
  EXPECT_EQ(ScreenText(), FilledScreen(columns, rows, ' '));
  EXPECT_EQ(AttrAt(columns, rows), 0x07);
  EXPECT_EQ(CurrentAttr(), 0x1F);  // the program's attribute is its own
  EXPECT_EQ(CurrentWindow(), WindowText(1, 1, columns, rows));
  EXPECT_EQ(CursorAbsolute(), (CellPos{1, 1}));
  EXPECT_EQ(CharAt(columns + 1, 1), 0);
  EXPECT_EQ(CharAt(1, rows + 1), 0);
}

TEST_P(EveryMode, WindowsReachTheLastCellAndNoFurther) {
  SetWindow(columns, rows, columns, rows);
  EXPECT_EQ(CurrentWindow(), WindowText(columns, rows, columns, rows));
  SetWindow(1, 1, columns + 1, rows);
  SetWindow(1, 1, columns, rows + 1);
  EXPECT_EQ(CurrentWindow(), WindowText(columns, rows, columns, rows));
  SetWindowCorners({0, 0xFFFF});
  EXPECT_EQ(CurrentWindow(), WindowText(1, 1, columns, rows));
  GotoCell(columns, rows);
  EXPECT_EQ(CursorAbsolute(), (CellPos{columns, rows}));
  GotoCell(columns + 1, rows);
  EXPECT_EQ(CursorAbsolute(), (CellPos{columns, rows}));
}

TEST_P(EveryMode, TextWrapsAtTheLastColumnAndScrollsFromTheBottomRow) {
  // One screen of 'a', then one more row's worth of 'b': the 'a' rows move up by one.
  WriteText(std::string(static_cast<std::size_t>(columns * rows), 'a'));
  WriteText(std::string(static_cast<std::size_t>(columns), 'b'));
  EXPECT_EQ(RowText(1), std::string(static_cast<std::size_t>(columns), 'a'));
  EXPECT_EQ(RowText(rows - 1), std::string(static_cast<std::size_t>(columns), 'b'));
  EXPECT_EQ(RowText(rows), std::string(static_cast<std::size_t>(columns), ' '));
  EXPECT_EQ(CursorAbsolute(), (CellPos{1, rows}));
  // Deleting the top row brings a blank row in at the bottom; inserting one pushes the last out.
  GotoCell(1, 1);
  DeleteLine();
  EXPECT_EQ(RowText(rows - 2), std::string(static_cast<std::size_t>(columns), 'b'));
  InsertLine();
  InsertLine();
  EXPECT_EQ(RowText(1), std::string(static_cast<std::size_t>(columns), ' '));
  EXPECT_EQ(RowText(rows), std::string(static_cast<std::size_t>(columns), 'b'));
}

TEST_P(EveryMode, TheBiosWriteStopsAtTheEndOfTheScreen) {
  GotoCell(columns - 1, rows);
  PutCharAttr('z', 0x4E, 1000000);
  EXPECT_EQ(RowText(rows), std::string(static_cast<std::size_t>(columns - 2), ' ') + "zz");
  EXPECT_EQ(AttrAt(columns, rows), 0x4E);
  EXPECT_EQ(CharAt(columns, rows - 1), ' ');
}

TEST_P(EveryMode, MouseEventsAreKeptOnTheScreen) {
  PushMouse(MouseEvent::Kind::kPress, columns, rows);
  PushMouse(MouseEvent::Kind::kPress, columns + 40, rows + 40);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(GetKey(), 0);
    ASSERT_EQ(GetKey(), kScanMouse);
    EXPECT_EQ(LastMouseEvent().x, columns) << "event " << i;
    EXPECT_EQ(LastMouseEvent().y, rows) << "event " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryMode,
                         ::testing::Values(std::pair{40, 12}, std::pair{80, 25}, std::pair{132, 43},
                                           std::pair{255, 255}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

TEST(TextMode, TheBuffersStayWhereTheyAreAcrossModes) {
  StartScripted();
  std::uint8_t* visible = ScreenCells(AdapterSegment());
  std::uint8_t* scratch = ScreenCells(0x5000);
  ASSERT_TRUE(SetTextMode(255, 255));
  EXPECT_EQ(ScreenCells(AdapterSegment()), visible);
  EXPECT_EQ(ScreenCells(0x5000), scratch);
  scratch[kMaxScreenBytes - 1] = 1;  // the scratch buffer has room for the largest mode
  EXPECT_EQ(VisibleCells(), visible);
}

// A resize the device reports keeps each row's cells that still fit, blanks the new ones and
// comes between the keys typed before it and after it.
TEST(TextModeResize, KeepsTheCellsThatFitAndComesAsAnExtendedKeyInTurn) {
  struct Case {
    int columns, rows;            // what the device reports
    int want_columns, want_rows;  // the mode it gives
    const char* top_left;         // ScreenText(1, 1, 6, 3) afterwards
  };
  const Case cases[] = {
      {132, 43, 132, 43, "abcd  \nefgh  \n      "},  // larger: the cells stay, blanks around
      {40, 12, 40, 12, "abcd  \nefgh  \n      "},    // smaller
      {2, 2, 20, 4, "abcd  \nefgh  \n      "},       // below the limits: the smallest mode
      {300, 300, 255, 255, "abcd  \nefgh  \n      "},
  };
  for (const Case& c : cases) {
    StartScripted();
    WriteText("abcd\r\nefgh");
    GotoCell(1, kScreenRows);
    WriteText("zz");  // on the last row, which a smaller mode cuts away
    PushKeys("x");
    PushResize(c.columns, c.rows);
    PushKeys("y");
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(ScreenColumns(), kScreenColumns);  // not before the program reads the resize
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(GetKey(), kScanResize);
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    EXPECT_EQ(ScreenColumns(), c.want_columns) << size;
    EXPECT_EQ(ScreenRows(), c.want_rows) << size;
    EXPECT_EQ(ScreenText(1, 1, 6, 3), c.top_left) << size;
    EXPECT_EQ(RowText(c.want_rows), std::string(static_cast<std::size_t>(c.want_columns), ' '))
        << size;
    if (c.want_rows >= kScreenRows) {
      EXPECT_EQ(RowText(kScreenRows).substr(0, 3), "zz ") << size;
    }
    EXPECT_EQ(AttrAt(c.want_columns, 1), 0x07) << size;
    EXPECT_EQ(CurrentWindow(), WindowText(1, 1, c.want_columns, c.want_rows)) << size;
    EXPECT_EQ(GetKey(), 'y');
  }
}

TEST(TextModeResize, CutsAWindowAndTheCursorToTheNewScreen) {
  StartScripted();
  SetWindow(30, 10, 70, 20);
  GotoCell(41, 11);  // the window's last cell, (70, 20)
  PushResize(50, 15);
  ASSERT_EQ(GetKey(), 0);
  ASSERT_EQ(GetKey(), kScanResize);
  EXPECT_EQ(CurrentWindow(), WindowText(30, 10, 50, 15));
  EXPECT_EQ(CursorAbsolute(), (CellPos{50, 15}));
  WriteText("ok");  // lands on the screen; the wrap scrolls the cut window
  EXPECT_EQ(CharAt(50, 14), 'o');
  EXPECT_EQ(CharAt(30, 15), 'k');
}

}  // namespace
}  // namespace console
