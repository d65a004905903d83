// The picker's options: one record for the whole run, set to its defaults at start-up and
// replaced only as a whole by SetPickerOptions.
#include "dirpick/options.h"

#include <cstdint>

namespace dirpick {
namespace {

// The options in force for every later pick.
PickerOptions options;

// True when value lies outside low..high. The 16-bit values arrive widened to int, and their
// sums are formed in int too, so every sum is exact.
constexpr bool OutOfRange(int value, int low, int high) {
  return value < low || value > high;
}

}  // namespace

// The options in force.
const PickerOptions& Options() {
  return options;
}

// Puts back the defaults, all seven fields at once.
void InitDirpick() {
  options = PickerOptions{};
}

// Checks the seven values passed (never the stored ones) and stores all of them only when
// every check holds; a rejected call changes nothing and says nothing. The window's bottom
// edge Row + Rows - 1 may reach row 24, and Col + Columns is compared with 80 as it stands.
void SetPickerOptions(std::int16_t Row, std::int16_t Col, std::int16_t Rows, std::int16_t Columns,
                      std::int16_t BarAttr, std::int16_t NormalAttr, std::int16_t FrameStyle) {
  bool rejected = false;
  if (OutOfRange(Row, 1, 25)) rejected = true;
  if (OutOfRange(Col, 1, 65)) rejected = true;
  if (Rows < 1 || Row + Rows > 25) rejected = true;
  if (Columns < 1 || Col + Columns > 80) rejected = true;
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
