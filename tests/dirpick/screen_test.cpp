// The picker window: frames, title, list area, cursor shapes and the exact restore.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/options.h"
#include "dirpick/screen.h"
#include "tests/dirpick/picker_fixture.h"

namespace dirpick_test {
namespace {

using ScreenTest = PickerFixture;

struct FrameCase {
  std::int16_t style;
  const char* shown;  // the 20 x 4 window, trailing blanks removed
};

// One column, four rows: the window is 20 cells wide; all four corners must show, the bottom
// row must keep its border (no scroll from the last cell) and the title sits at column 3.
TEST_F(ScreenTest, FramesInEveryStyle) {
  const FrameCase cases[] = {
      {dirpick::FrameDouble,
       "╔═╡ Test ╞═════════╗\n"
       "║                  ║\n"
       "║                  ║\n"
       "╚══════════════════╝"},
      {dirpick::FrameSingle,
       "┌─┤ Test ├─────────┐\n"
       "│                  │\n"
       "│                  │\n"
       "└──────────────────┘"},
      {dirpick::FrameAscii,
       "+-| Test |---------+\n"
       "|                  |\n"
       "|                  |\n"
       "+------------------+"},
      {dirpick::FrameNone, "\n\n\n"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.style);
    console::StartScripted();
    SetOptions(3, 5, 4, 1, 112, 31, c.style);
    dirpick::OpenPickerWindow("Test");
    EXPECT_EQ(Shown(5, 3, 24, 6), c.shown);
    // Everything inside the window is in NormalAttr, nothing outside it changed.
    EXPECT_EQ(Attrs(4, 2, 25, 7),
              "......................\n"
              ".nnnnnnnnnnnnnnnnnnnn.\n"
              ".nnnnnnnnnnnnnnnnnnnn.\n"
              ".nnnnnnnnnnnnnnnnnnnn.\n"
              ".nnnnnnnnnnnnnnnnnnnn.\n"
              "......................");
    EXPECT_EQ(console::CurrentAttr(), 31);
    // The list area: inside the frame, or the whole window without one (0-based corners).
    const console::Corners list = console::WindowCorners();
    if (c.style == dirpick::FrameNone) {
      EXPECT_EQ(list.min, 0x0204);
      EXPECT_EQ(list.max, 0x0517);
    } else {
      EXPECT_EQ(list.min, 0x0305);
      EXPECT_EQ(list.max, 0x0416);
    }
  }
}

// The title is shown only when its length + 4 is below Columns * 15 + 3, and never cut.
TEST_F(ScreenTest, TitleShownOnlyWhenItFitsWhole) {
  struct Case {
    std::int16_t columns;
    std::string title;
    bool shown;
  };
  const Case cases[] = {
      {1, "THIRTEEN.CHR.", true},    // 13 + 4 < 18
      {1, "FOURTEEN.CHARS", false},  // 14 + 4 is not below 18
      {5, "Test Dirpick", true},
      {5, std::string(73, 'T'), true},   // 77 < 78
      {5, std::string(74, 'T'), false},  // 78 is not below 78
      {1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    console::StartScripted();
    SetOptions(1, 1, 5, c.columns);
    dirpick::OpenPickerWindow(std::string_view(c.title));
    const int width = c.columns * 15 + 5;
    std::string top = "╔═";
    if (c.shown) {
      top += "╡ " + c.title + " ╞";
      for (int i = 0; i < width - 7 - static_cast<int>(c.title.size()); ++i)
        top += "═";
    } else {
      for (int i = 0; i < width - 3; ++i)
        top += "═";
    }
    top += "╗";
    EXPECT_EQ(Shown(1, 1, width, 1), top);
  }
}

// With the defaults the frame fills rows 1 and 24 completely and the list area is 2..79 x 2..23.
TEST_F(ScreenTest, DefaultWindowCoversTheScreenBelowRow25) {
  console::SetCurrentAttr(0x07);
  dirpick::OpenPickerWindow("Test Dirpick");
  std::string top = "╔═╡ Test Dirpick ╞";
  for (int i = 0; i < 61; ++i)
    top += "═";
  top += "╗";
  std::string bottom = "╚";
  for (int i = 0; i < 78; ++i)
    bottom += "═";
  bottom += "╝";
  EXPECT_EQ(console::RowText(1), top);
  EXPECT_EQ(console::RowText(24), bottom);
  EXPECT_EQ(Shown(1, 12, 80, 12), "║" + std::string(78, ' ') + "║");
  EXPECT_EQ(Attrs(1, 24, 80, 25), std::string(80, 'n') + "\n" + std::string(80, '.'));
  EXPECT_EQ(console::WindowCorners().min, 0x0101);
  EXPECT_EQ(console::WindowCorners().max, 0x164E);
}

// With one or two rows the inner area is refused: the second clear blanks the whole outer
// window, so neither border nor title stays, and the list area is the outer window.
TEST_F(ScreenTest, OneOrTwoRowsLeaveABlankWindow) {
  for (std::int16_t rows : {1, 2}) {
    SCOPED_TRACE(rows);
    console::StartScripted();
    SetOptions(2, 1, rows, 1);
    dirpick::OpenPickerWindow("Test");
    EXPECT_EQ(Shown(1, 2, 20, 1 + rows), rows == 1 ? "" : "\n");
    EXPECT_EQ(Attrs(1, 2, 21, 2), "nnnnnnnnnnnnnnnnnnnn.");
    EXPECT_EQ(console::WindowCorners().min, 0x0100);
    EXPECT_EQ(console::WindowCorners().max, static_cast<std::uint16_t>((rows << 8) | 19));
  }
}

// The caller's cells, window and attribute come back exactly, on both adapters (the mono one
// keeps its text at the other segment); the cursor position is not restored.
TEST_F(ScreenTest, RestoreGivesBackCellsWindowAndAttribute) {
  for (std::uint16_t equipment : {console::kEquipmentColor80, console::kEquipmentMono80}) {
    SCOPED_TRACE(equipment);
    console::StartScripted(equipment);
    EXPECT_EQ(dirpick::IsColorAdapter(), equipment == console::kEquipmentColor80);
    PaintCallerScreen();
    console::SetWindow(10, 3, 70, 20);
    console::SetCurrentAttr(0x4E);
    console::GotoCell(5, 6);
    const auto before = ScreenBytes();
    const console::Corners corners = console::WindowCorners();
    SetOptions(2, 3, 12, 3);
    dirpick::OpenPickerWindow("Test");
    EXPECT_NE(ScreenBytes(), before);
    const console::CellPos cursor = console::CursorAbsolute();
    dirpick::RestoreScreen();
    EXPECT_EQ(ScreenBytes(), before);
    EXPECT_EQ(console::WindowCorners().min, corners.min);
    EXPECT_EQ(console::WindowCorners().max, corners.max);
    EXPECT_EQ(console::CurrentAttr(), 0x4E);
    EXPECT_EQ(console::CursorAbsolute(), cursor);
  }
}

// Showing the cursor always sets the adapter's standard shape, whatever the caller had set.
TEST_F(ScreenTest, CursorShapes) {
  struct Case {
    std::uint16_t equipment;
    bool visible;
    console::CursorShapeInfo shape;
  };
  const Case cases[] = {
      {console::kEquipmentColor80, false, {0x20, 7, false}},
      {console::kEquipmentColor80, true, {6, 7, true}},
      {console::kEquipmentMono80, false, {0x20, 7, false}},
      {console::kEquipmentMono80, true, {11, 12, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.equipment << " " << c.visible);
    console::StartScripted(c.equipment);
    console::SetCursorShape(0, 13);
    dirpick::SetCursorVisible(c.visible);
    EXPECT_EQ(console::CursorShape(), c.shape);
  }
}

// A window reaching past column 80 is refused by the console: the caller's window (here the
// whole screen) is cleared and framed from its top-left cell at the picker's size, the inner
// request 3..80 x 3..5 fits and is cleared over part of that frame, and the restore still gives
// back every cell.
TEST_F(ScreenTest, WindowPastColumn80StaysOnScreenAndIsRestored) {
  PaintCallerScreen();
  const auto before = ScreenBytes();
  SetOptions(2, 2, 5, 5);  // outer 2..81 refused, inner 3..80 accepted
  dirpick::OpenPickerWindow("Test");
  EXPECT_EQ(Shown(1, 1, 8, 5), "╔═╡ Test\n║\n║\n║\n╚═");
  EXPECT_EQ(Shown(80, 1, 80, 2), "╗\n║");
  EXPECT_EQ(Attrs(1, 25, 3, 25), "nnn");  // the whole caller window was cleared
  EXPECT_EQ(console::WindowCorners().min, 0x0202);
  EXPECT_EQ(console::WindowCorners().max, 0x044F);
  dirpick::RestoreScreen();
  EXPECT_EQ(ScreenBytes(), before);
}

}  // namespace
}  // namespace dirpick_test
