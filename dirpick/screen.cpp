// The picker's pop-up window over the caller's screen.
#include "dirpick/screen.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/console.h"
#include "dirpick/options.h"

namespace dirpick {
namespace {

// One row per drawn style, FrameDouble .. FrameAscii; FrameNone draws no frame and has no row.
constexpr std::array<FrameSet, 3> FrameChars = {{
    {0xC9, 0xBB, 0xBC, 0xC8, 0xCD, 0xBA, 0xB5, 0xC6},  // FrameDouble
    {0xDA, 0xBF, 0xD9, 0xC0, 0xC4, 0xB3, 0xB4, 0xC3},  // FrameSingle
    {0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x7C, 0x7C, 0x7C},  // FrameAscii
}};

// What the picker puts back when it closes: one instance, so picks cannot nest.
struct ScreenSave {
  console::Corners corners;               // the caller's window
  std::uint16_t attribute = 0;            // the caller's attribute, 0..255
  int columns = console::kScreenColumns;  // the text mode's size when the cells were saved
  int rows = console::kScreenRows;
  std::array<std::uint8_t, console::kMaxScreenBytes> cells{};  // character, attribute, by rows
};

ScreenSave screen_save;

// The text buffer of the adapter the equipment word reports.
std::uint8_t* AdapterCells() {
  return console::ScreenCells(IsColorAdapter() ? console::kColorSegment : console::kMonoSegment);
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
  screen_save.columns = console::ScreenColumns();
  screen_save.rows = console::ScreenRows();
  const std::uint8_t* cells = AdapterCells();
  std::copy_n(cells, console::ScreenBytes(), screen_save.cells.begin());
}

// Draws the frame of the current option style around the active window, with Title in the top
// border when it fits. Positions go to the console unclipped; a cell outside the active window
// is ignored there.
void DrawFrame(const dos::ShortString<255>& Title) {
  const PickerOptions& options = Options();
  const FrameSet* frame = FrameCharsOf(options.FrameStyle);
  if (frame == nullptr) return;
  const int width = WindowWidth(options.Columns);
  const int inner_width = width - 2;

  console::GotoCell(1, 1);
  Put(frame->TopLeft);
  PutRun(frame->Horizontal, inner_width);
  Put(frame->TopRight);
  for (int i = 2; i <= options.Rows - 1; ++i) {
    console::GotoCell(1, i);
    Put(frame->Vertical);
    console::GotoCell(width, i);
    Put(frame->Vertical);
  }
  console::GotoCell(1, options.Rows);
  Put(frame->BottomLeft);
  PutRun(frame->Horizontal, inner_width);
  // The video service writes the window's last cell without scrolling the window.
  console::PutCharAttr(frame->BottomRight, static_cast<std::uint8_t>(options.NormalAttr), 1);

  // A title that does not fit between the corners is left out whole rather than cut.
  if (!Title.Empty() && static_cast<int>(Title.Length()) <= TitleRoom(options.Columns)) {
    console::GotoCell(3, 1);
    Put(frame->TitleLeft);
    Put(' ');
    console::WriteText(Title.View());
    Put(' ');
    Put(frame->TitleRight);
  }
}

}  // namespace

const FrameSet* FrameCharsOf(std::int16_t FrameStyle) {
  if (FrameStyle < FrameDouble || FrameStyle > FrameAscii) return nullptr;
  return &FrameChars[static_cast<std::size_t>(FrameStyle - FrameDouble)];
}

// The equipment word is read as the BIOS gives it, with the console's rule for its video mode
// field.
bool IsColorAdapter() {
  return !console::IsMonochromeEquipment(console::EquipmentWord());
}

// Writes the saved state back as plain variables, so the cursor does not move. On a screen of
// the size saved every cell comes back; on one that took another size since, each row's cells
// that still fit come back in their columns, the others are blank in 07h (as a resized screen
// shows new cells), and a window that no longer fits becomes the whole screen.
void RestoreScreen() {
  const int columns = console::ScreenColumns();
  const int rows = console::ScreenRows();
  std::uint8_t* cells = AdapterCells();
  if (columns == screen_save.columns && rows == screen_save.rows) {
    console::SetWindowCorners(screen_save.corners);
    std::copy_n(screen_save.cells.begin(), console::ScreenBytes(), cells);
  } else {
    for (int i = 0; i < columns * rows; ++i) {
      cells[2 * i] = 0x20;
      cells[2 * i + 1] = 0x07;
    }
    const int kept_columns = std::min(columns, screen_save.columns);
    for (int y = 0; y < std::min(rows, screen_save.rows); ++y) {
      std::copy_n(&screen_save.cells[static_cast<std::size_t>(y * screen_save.columns * 2)],
                  kept_columns * 2, &cells[y * columns * 2]);
    }
    // A corner word holds the column in its low byte and the row in its high byte.
    const console::Corners& saved = screen_save.corners;
    const bool fits = (saved.max & 0xFF) < columns && (saved.max >> 8) < rows;
    const auto last = static_cast<std::uint16_t>(((rows - 1) << 8) | (columns - 1));
    console::SetWindowCorners(fits ? saved : console::Corners{0, last});
  }
  console::SetCurrentAttr(static_cast<std::uint8_t>(screen_save.attribute & 0xFF));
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
// options allow Col + WindowWidth(Columns) - 1 > 80) is refused there and the caller's window stays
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
  int x2 = options.Col + WindowWidth(options.Columns) - 1;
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
