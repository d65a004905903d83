// The picker module: a modal pop-up file picker over the console.
//
// A program starts a console device first (console::StartTerminalConsole for the terminal,
// console::StartScripted in tests), calls InitDirpick once, SetPickerOptions when it wants
// another window, then PickFile as often as it likes. The options stay in force for every
// later pick. One pick runs at a time: the module keeps one saved screen and one bar state, so
// PickFile must not be entered again while a pick is running.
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
// FrameStyle 1): a double-framed window over rows 1-24 and the full width. Runs once before
// the program uses the picker; a later call puts the defaults back.
void InitDirpick();

// Sets all seven options at once, or none of them when any value fails its check; a rejected
// call is silent and the previous options stay in force. The values and their checks:
//   Row, Col      the window's top-left screen cell (Row 1..25, Col 1..65);
//   Rows          its height, frame included (at least 1, Row + Rows <= 25);
//   Columns       the number of 15-cell name columns (at least 1, Col + Columns <= 80); the
//                 window is Columns * 15 + 5 cells wide, so it fits the screen only when
//                 Col + Columns * 15 + 4 <= 80, which the checks do not demand;
//   BarAttr       text attribute of the bar and of the typed search text (0..255);
//   NormalAttr    text attribute of the window, the names and the frame (0..255);
//   FrameStyle    0 none, 1 double lines, 2 single lines, 3 ASCII (a frame takes two rows).
void SetPickerOptions(std::int16_t Row, std::int16_t Col, std::int16_t Rows, std::int16_t Columns,
                      std::int16_t BarAttr, std::int16_t NormalAttr, std::int16_t FrameStyle);

// Lists the entries matching Mask and Attr, lets the user pick one in a pop-up window and
// returns one of the result codes. The screen cells, the console window and the attribute are
// restored before it returns; the cursor is shown again in the adapter's standard shape (its
// position is left where the picker put it).
//   FileName  receives the picked DOS 8.3 name (an alias such as LONGFI~1.TXT for a host name
//             that is not one; dos::HostPathForDosPath gives the host file), else is emptied;
//   Title     shown in the top border when it fits there, left out whole otherwise (and
//             with FrameStyle 0, which has no border);
//   Mask      a DOS path with wildcards: "*.*", "*.TXT", "DOCS\*.*";
//   Attr      the DOS search attribute: 0 lists ordinary files; dos::kAttrHidden,
//             dos::kAttrSystem and dos::kAttrDirectory add those entries.
// When nothing matches (or the mask is unusable) it returns PickNoEntries at once and draws
// nothing. The break key ends the whole program from inside a pick (exit code 255), leaving
// the window on the screen.
std::int16_t PickFile(dos::ShortString<12>& FileName, dos::ShortString<255> Title,
                      dos::ShortString<255> Mask, std::uint8_t Attr);

}  // namespace dirpick
