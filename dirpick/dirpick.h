// The picker module: a modal pop-up file picker over the console.
//
// A program starts a console device first (console::StartTerminalConsole for the terminal,
// console::StartScripted in tests), calls InitDirpick once, SetPickerOptions when it wants
// another window, then PickFile as often as it likes. The options stay in force for every
// later pick. One pick runs at a time: the module keeps one saved screen and one bar state, so
// PickFile must not be entered again while a pick is running.
#pragma once

#include <array>
#include <cstdint>

#include "dos/dos.h"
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

// ---- Additions for programs that need more than the classic picker --------------------------
//
// Everything below is off until a program sets it with SetPickerExtensions; a program that never
// does (the test driver) gets exactly the picker described above.

// One listed entry as the additions report it.
struct EntryInfo {
  dos::ShortString<12> Name;  // its DOS 8.3 name, as listed
  std::uint8_t Attr = 0;      // its DOS attributes as the listing knows them (no read-only bit)
  std::uint32_t Entry = dos::kNoEntryNumber;  // its number in the listing kept by the run time
                                              // (dos::KeptListingEntry), with KeepHostEntries
  std::uint32_t Listing = dos::kNoListing;    // that listing, with KeepHostEntries
};

// Returned by a key handler to let the pick go on.
inline constexpr std::int16_t PickGoesOn = -32768;

// A handler of an extended key: runs when that key is pressed in a pick, in place of the picker's
// own action for the key, with the entry under the bar. It may draw and read keys, but leaves the
// screen cells, the console window and the attribute as it found them. It returns PickGoesOn to
// let the pick go on, or a result code to end the pick with: FileName then receives the name
// under the bar, and PickedEntry() that entry.
using KeyHandler = std::int16_t (*)(const EntryInfo& UnderBar);

// The additions in force; every field is off by default.
struct PickerExtensions {
  // Called for every entry the directory search finds; one it returns false for is not listed.
  bool (*Admit)(const dos::SearchRec& Rec) = nullptr;
  // Called for every listed entry while the list is read (dos::HostPathOf works on Rec); the
  // bar starts on the first in name order of those it returns true for, with the page scrolled
  // so that it shows, and on the first name when none.
  bool (*StartHere)(const dos::SearchRec& Rec) = nullptr;
  // Called once the list is read with the number of entries (at least one); false ends the pick
  // at once with PickNoEntries, before anything is drawn.
  bool (*BeforeOpen)(std::int64_t Count) = nullptr;
  // Called each time the bar is drawn on an entry: on the first page and after every move. It
  // may write screen cells outside the picker window (through console::ScreenCells).
  void (*BarMoved)(const EntryInfo& UnderBar) = nullptr;
  // Handlers of extended keys by scan code; none: the picker's own action (or nothing).
  std::array<KeyHandler, 256> Keys{};
  // The run time keeps the listing of each pick (dos::SetKeepLastListing) and every entry's
  // EntryInfo carries its number there, so that its host name can be looked up at any time.
  bool KeepHostEntries = false;
  // Directories are drawn with a trailing backslash, as DOS listings wrote them ("." and ".."
  // stay as they are); the name a pick returns has none.
  bool MarkDirectories = false;
  // Mouse events (console::kScanMouse): a press on a name puts the bar on it, a double press
  // picks it as Enter does (without the search step), the wheel moves the bar a row up or down.
  bool Mouse = false;
};

// Puts a set of additions in force for every later pick; PickerExtensions{} turns them all off.
void SetPickerExtensions(const PickerExtensions& Extensions);

// The entry the last pick that ended with PickSelected (or a key handler's result) picked;
// an entry with an empty name before any.
const EntryInfo& PickedEntry();

}  // namespace dirpick
