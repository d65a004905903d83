// The picker module: a modal pop-up file picker over the console.
#pragma once

#include <cstdint>

#include "dos/short_string.h"

namespace dirpick {

// Result codes of PickFile.
inline constexpr std::int16_t PickSelected = 1;    // Enter: FileName holds the name under the bar
inline constexpr std::int16_t PickCancelled = 0;   // Esc: FileName is empty
inline constexpr std::int16_t PickF1 = 2;          // F1: FileName is empty
inline constexpr std::int16_t PickNoEntries = -1;  // nothing matched: FileName is empty

// Sets the default options (Row 1, Col 1, Rows 24, Columns 5, BarAttr 70h, NormalAttr 1Fh,
// FrameStyle 1). Runs once before the program uses the picker.
void InitDirpick();

// Sets all seven options at once, or none of them when any value fails its check.
void SetPickerOptions(std::int16_t Row, std::int16_t Col, std::int16_t Rows, std::int16_t Columns,
                      std::int16_t BarAttr, std::int16_t NormalAttr, std::int16_t FrameStyle);

// Lists the entries matching Mask and Attr, lets the user pick one in a pop-up window and
// returns one of the result codes. The screen cells, the console window and the attribute are
// restored before it returns; the cursor is shown again in the adapter's standard shape.
std::int16_t PickFile(dos::ShortString<12>& FileName, dos::ShortString<255> Title,
                      dos::ShortString<255> Mask, std::uint8_t Attr);

}  // namespace dirpick
