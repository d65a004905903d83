// The picker's options: one record for the whole run, set to its defaults at start-up and
// replaced only as a whole by SetPickerOptions.
#include "dirpick/options.h"

#include <cstdint>
#include <optional>

#include "console/console.h"

namespace dirpick {
namespace {

// The options in force for every later pick.
PickerOptions options;

// The window of the pick that runs where it is not the options' own (the whole screen); none
// otherwise.
std::optional<PickerOptions> pick_window;

// True when value lies outside low..high. The 16-bit values arrive widened to int, and their
// sums are formed in int too, so every sum is exact.
constexpr bool OutOfRange(int value, int low, int high) {
  return value < low || value > high;
}

}  // namespace

// The options in force, with the window of the pick that runs.
const PickerOptions& Options() {
  return pick_window ? *pick_window : options;
}

// The window takes the screen's rows above the kept ones and every whole name column that fits
// its width, centred in the cells left over; the attributes and the frame stay the options'.
void UseWholeScreen(std::int16_t KeptRows) {
  PickerOptions window = options;
  const int kept = KeptRows < 0 ? 0 : KeptRows;
  const int rows = console::ScreenRows() - kept;
  const int columns = ColumnsThatFit(console::ScreenColumns());
  window.Row = 1;
  window.Rows = static_cast<std::int16_t>(rows < 1 ? 1 : rows);
  window.Columns = static_cast<std::int16_t>(columns < 1 ? 1 : columns);
  window.Col =
      static_cast<std::int16_t>(1 + (console::ScreenColumns() - WindowWidth(window.Columns)) / 2);
  if (window.Col < 1) window.Col = 1;
  pick_window = window;
}

void UseOptionsWindow() {
  pick_window.reset();
}

// Puts back the defaults, all seven fields at once.
void InitDirpick() {
  options = PickerOptions{};
}

// Checks the seven values passed (never the stored ones) against the text mode in force and
// stores all of them only when every check holds; a rejected call changes nothing and says
// nothing. The window's bottom edge Row + Rows - 1 may reach the screen's next to last row, and
// Col + Columns is compared with the screen's width as it stands. On 80x25 the ranges are
// Row 1..25, Col 1..65, Row + Rows <= 25 and Col + Columns <= 80.
void SetPickerOptions(std::int16_t Row, std::int16_t Col, std::int16_t Rows, std::int16_t Columns,
                      std::int16_t BarAttr, std::int16_t NormalAttr, std::int16_t FrameStyle) {
  const int screen_rows = console::ScreenRows();
  const int screen_columns = console::ScreenColumns();
  bool rejected = false;
  if (OutOfRange(Row, 1, screen_rows)) rejected = true;
  if (OutOfRange(Col, 1, screen_columns - ColumnWidth)) rejected = true;
  if (Rows < 1 || Row + Rows > screen_rows) rejected = true;
  if (Columns < 1 || Col + Columns > screen_columns) rejected = true;
  if (OutOfRange(BarAttr, 0, 255)) rejected = true;
  if (OutOfRange(NormalAttr, 0, 255)) rejected = true;
  if (OutOfRange(FrameStyle, FrameNone, FrameAscii)) rejected = true;
  if (rejected) return;
  options.Row = Row;
  options.Col = Col;
  options.Rows = Rows;
  options.Columns = Columns;
  options.BarAttr = BarAttr;
  options.NormalAttr = NormalAttr;
  options.FrameStyle = FrameStyle;
}

}  // namespace dirpick
