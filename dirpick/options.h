// The picker's options: where its window stands, how many name columns it has, its two
// colours and its frame style. Private to the picker module.
#pragma once

#include <cstdint>

namespace dirpick {

inline constexpr std::int16_t FrameNone = 0;
inline constexpr std::int16_t FrameDouble = 1;
inline constexpr std::int16_t FrameSingle = 2;
inline constexpr std::int16_t FrameAscii = 3;

inline constexpr std::int16_t ColumnWidth = 15;  // cells per name column

// The one set of options in force; changed only by InitDirpick and SetPickerOptions. The
// defaults written here are the module's defaults, which InitDirpick puts back.
struct PickerOptions {
  std::int16_t Row = 1;                   // screen row of the window's top edge, 1..25
  std::int16_t Col = 1;                   // screen column of the window's left edge, 1..65
  std::int16_t Rows = 24;                 // window height in rows, frame included
  std::int16_t Columns = 5;               // name columns, each ColumnWidth cells wide
  std::int16_t BarAttr = 0x70;            // attribute of the bar and the search text: black on grey
  std::int16_t NormalAttr = 0x1F;         // attribute of the window, names and frame: white on blue
  std::int16_t FrameStyle = FrameDouble;  // FrameNone .. FrameAscii
};

// The options in force.
const PickerOptions& Options();

}  // namespace dirpick
