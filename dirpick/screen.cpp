// The picker's pop-up window over the caller's screen.
#include "dirpick/screen.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/console.h"
#include "dirpick/options.h"

namespace dirpick {
namespace {

// The eight characters of one frame style, in code page 437.
struct FrameSet {
  std::uint8_t top_left = 0;
  std::uint8_t top_right = 0;
  std::uint8_t bottom_right = 0;
  std::uint8_t bottom_left = 0;
  std::uint8_t horizontal = 0;
  std::uint8_t vertical = 0;
  std::uint8_t title_left = 0;   // stands before the title in the top border
  std::uint8_t title_right = 0;  // stands after it
};

// One row per drawn style, FrameDouble .. FrameAscii; FrameNone draws no frame and has no row.
constexpr std::array<FrameSet, 3> FrameChars = {{
    {0xC9, 0xBB, 0xBC, 0xC8, 0xCD, 0xBA, 0xB5, 0xC6},  // FrameDouble
    {0xDA, 0xBF, 0xD9, 0xC0, 0xC4, 0xB3, 0xB4, 0xC3},  // FrameSingle
    {0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x7C, 0x7C, 0x7C},  // FrameAscii
}};

// What the picker puts back when it closes: one instance, so picks cannot nest.
struct ScreenSave {
  console::Corners corners;                                 // the caller's window
  std::uint16_t attribute = 0;                              // the caller's attribute, 0..255
  std::array<std::uint8_t, console::kScreenBytes> cells{};  // character, attribute, row by row
};

ScreenSave screen_save;

// The text buffer of the adapter the equipment word reports.
std::uint8_t* AdapterCells() {
  return console::ScreenCells(IsColorAdapter() ? console::kColorSegment : console::kMonoSegment);
}

// The frame characters of a drawn style, or none for FrameNone (and any other value).
const FrameSet* FrameOf(std::int16_t style) {
  if (style < FrameDouble || style > FrameAscii) return nullptr;
  return &FrameChars[static_cast<std::size_t>(style - FrameDouble)];
}

// Writes one byte at the cursor in the current attribute.
void Put(std::uint8_t ch) {
  console::WriteChar(ch);
}

// Writes the same byte count times at the cursor.
void PutRun(std::uint8_t ch, int count) {
  for (int i = 0; i < count; ++i)
    console::WriteChar(ch);
}

// Keeps the caller's window, attribute and every screen cell for RestoreScreen.
void SaveScreen() {
  screen_save.corners = console::WindowCorners();
  screen_save.attribute = console::CurrentAttr();
  const std::uint8_t* cells = AdapterCells();
  std::copy_n(cells, screen_save.cells.size(), screen_save.cells.begin());
}

// Draws the frame of the current option style around the active window, with Title in the top
// border when it fits. Positions go to the console unclipped; a cell outside the active window
// is ignored there.
void DrawFrame(const dos::ShortString<255>& Title) {
  const PickerOptions& options = Options();
  const FrameSet* frame = FrameOf(options.FrameStyle);
  if (frame == nullptr) return;
  const int inner_width = options.Columns * ColumnWidth + 3;
  const int width = inner_width + 2;

  console::GotoCell(1, 1);
  Put(frame->top_left);
  PutRun(frame->horizontal, inner_width);
  Put(frame->top_right);
  for (int i = 2; i <= options.Rows - 1; ++i) {
    console::GotoCell(1, i);
    Put(frame->vertical);
    console::GotoCell(width, i);
    Put(frame->vertical);
  }
  console::GotoCell(1, options.Rows);
  Put(frame->bottom_left);
  PutRun(frame->horizontal, inner_width);
  // The video service writes the window's last cell without scrolling the window.
  console::PutCharAttr(frame->bottom_right, static_cast<std::uint8_t>(options.NormalAttr), 1);

  // A title that does not fit between the corners is left out whole rather than cut.
  if (!Title.Empty() && static_cast<int>(Title.Length()) + 4 < inner_width) {
    console::GotoCell(3, 1);
    Put(frame->title_left);
    Put(' ');
    console::WriteText(Title.View());
    Put(' ');
    Put(frame->title_right);
  }
}

}  // namespace

// Bits 4-5 of the equipment word hold the initial video mode; bit 4 set means monochrome.
bool IsColorAdapter() {
  return (console::EquipmentWord() & 0x0010) == 0;
}

// Writes the saved state back as plain variables, so the cursor does not move.
void RestoreScreen() {
  console::SetWindowCorners(screen_save.corners);
  console::SetCurrentAttr(static_cast<std::uint8_t>(screen_save.attribute & 0xFF));
  std::copy(screen_save.cells.begin(), screen_save.cells.end(), AdapterCells());
}

// The caller's cursor shape is not kept: showing always sets the adapter's standard shape.
void SetCursorVisible(bool Visible) {
  if (!Visible) {
    console::SetCursorShape(0x20, 7);  // bit 5 of the start line turns the cursor off
  } else if (IsColorAdapter()) {
    console::SetCursorShape(6, 7);
  } else {
    console::SetCursorShape(11, 12);  // monochrome adapter
  }
}

// Window corners go to the console at their full value. A window reaching past column 80 (the
// options allow Col + Columns * 15 + 4 > 80) is refused there and the caller's window stays
// active: it is cleared in NormalAttr and framed from its own top-left cell at the picker's
// size; the inner request, when it fits, becomes the list area and its clear blanks the part of
// that frame it covers, otherwise the list area is the caller's window. Nothing is written off
// the screen, and RestoreScreen puts every cell back.
void OpenPickerWindow(const dos::ShortString<255>& Title) {
  SaveScreen();
  const PickerOptions& options = Options();
  console::SetCurrentAttr(static_cast<std::uint8_t>(options.NormalAttr));
  int x1 = options.Col;
  int y1 = options.Row;
  int x2 = options.Columns * ColumnWidth + options.Col + 4;
  int y2 = options.Row + options.Rows - 1;
  console::SetWindow(x1, y1, x2, y2);
  console::ClearWindow();
  if (options.FrameStyle != FrameNone) {
    DrawFrame(Title);
    ++x1;
    --x2;
    ++y1;
    --y2;
  }
  console::SetWindow(x1, y1, x2, y2);
  console::ClearWindow();
}

}  // namespace dirpick
