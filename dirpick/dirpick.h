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
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "dos/short_string.h"

namespace dirpick {

// Result codes of PickFile.
inline constexpr std::int16_t PickSelected = 1;    // Enter: FileName holds the name under the bar
inline constexpr std::int16_t PickCancelled = 0;   // Esc: FileName is empty
inline constexpr std::int16_t PickF1 = 2;          // F1: FileName is empty
inline constexpr std::int16_t PickNoEntries = -1;  // nothing matched: FileName is empty

// Frame styles of the picker window (FrameStyle).
inline constexpr std::int16_t FrameNone = 0;    // no frame: the names reach the window's edges
inline constexpr std::int16_t FrameDouble = 1;  // double lines
inline constexpr std::int16_t FrameSingle = 2;  // single lines
inline constexpr std::int16_t FrameAscii = 3;   // + - |, for screens without box characters

// Cells per name column: a name of up to 12 characters between the bar's two pointer cells,
// and a blank.
inline constexpr std::int16_t ColumnWidth = 15;

// The width in cells of a window of Columns name columns, with any frame style: the columns,
// a blank before the first, and the frame's two sides with a blank inside each.
constexpr int WindowWidth(int Columns) {
  return Columns * ColumnWidth + 5;
}

// The most name columns a window Width cells wide holds (0 when not even one fits).
constexpr int ColumnsThatFit(int Width) {
  return Width < WindowWidth(1) ? 0 : (Width - WindowWidth(0)) / ColumnWidth;
}

// The rows a frame style takes of the window's height: the top and bottom borders.
constexpr int FrameRows(int FrameStyle) {
  return FrameStyle != FrameNone ? 2 : 0;
}

// The longest title, in characters, that the top border of a window of Columns name columns
// shows; a longer one is left out whole.
constexpr int TitleRoom(int Columns) {
  return Columns * ColumnWidth - 2;
}

// The seven options of the picker. The values written here are the module's defaults, which
// InitDirpick puts in force: a double-framed window over rows 1-24 and the full width.
struct PickerOptions {
  std::int16_t Row = 1;                   // screen row of the window's top edge, 1..25 on 80x25
  std::int16_t Col = 1;                   // screen column of the window's left edge, 1..65 on 80x25
  std::int16_t Rows = 24;                 // window height in rows, frame included
  std::int16_t Columns = 5;               // name columns, each ColumnWidth cells wide
  std::int16_t BarAttr = 0x70;            // attribute of the bar and the search text: black on grey
  std::int16_t NormalAttr = 0x1F;         // attribute of the window, names and frame: white on blue
  std::int16_t FrameStyle = FrameDouble;  // FrameNone .. FrameAscii
};

// The two glyphs of the bar, in code page 437, in the cells before and after the name under it.
inline constexpr std::uint8_t BarPointerRight = 0x10;  // before the name
inline constexpr std::uint8_t BarPointerLeft = 0x11;   // after it

// The glyph beside the name of a marked entry (the additions' IsMarked), in code page 437: a
// check mark.
inline constexpr std::uint8_t MarkGlyph = 0xFB;

// The eight characters of a drawn frame style, in code page 437.
struct FrameSet {
  std::uint8_t TopLeft = 0;
  std::uint8_t TopRight = 0;
  std::uint8_t BottomRight = 0;
  std::uint8_t BottomLeft = 0;
  std::uint8_t Horizontal = 0;
  std::uint8_t Vertical = 0;
  std::uint8_t TitleLeft = 0;   // stands before the title in the top border
  std::uint8_t TitleRight = 0;  // stands after it
};

// The characters of a drawn frame style (FrameDouble .. FrameAscii); none for FrameNone and
// any other value. Programs that draw windows of their own beside the picker's take their
// lines from here.
const FrameSet* FrameCharsOf(std::int16_t FrameStyle);

// Puts the default options in force (PickerOptions{}). Runs once before the program uses the
// picker; a later call puts the defaults back.
void InitDirpick();

// Sets all seven options at once, or none of them when any value fails its check; a rejected
// call is silent and the previous options stay in force. The checks follow the text mode in
// force when the call is made (console::ScreenColumns() C by console::ScreenRows() R; 80x25
// unless a program chose another):
//   Row, Col      the window's top-left screen cell (Row 1..R, Col 1..C - 15);
//   Rows          its height, frame included (at least 1, Row + Rows <= R);
//   Columns       the number of name columns (at least 1, Col + Columns <= C); the window is
//                 WindowWidth(Columns) cells wide, so it fits the screen only when
//                 Col + WindowWidth(Columns) - 1 <= C, which the checks do not demand;
//   BarAttr       text attribute of the bar and of the typed search text (0..255);
//   NormalAttr    text attribute of the window, the names and the frame (0..255);
//   FrameStyle    FrameNone, FrameDouble, FrameSingle or FrameAscii (a frame takes two rows).
void SetPickerOptions(std::int16_t Row, std::int16_t Col, std::int16_t Rows, std::int16_t Columns,
                      std::int16_t BarAttr, std::int16_t NormalAttr, std::int16_t FrameStyle);

// Lists the entries matching Mask and Attr, lets the user pick one in a pop-up window and
// returns one of the result codes. When the screen takes another size during the pick (the
// extended key console::kScanResize, which a console that follows its terminal delivers), the
// window is laid out again at once: the caller's screen is put back as far as it fits the new
// size (new cells blank in 07h), saved again, and the window drawn over it (the whole screen
// again with WholeScreen), the bar on the same entry, in view, and the typed text kept. The screen
// cells, the console window and the attribute are restored before it returns; the cursor is shown
// again in the adapter's standard shape (its position is left where the picker put it).
//   FileName  receives the picked DOS 8.3 name (an alias such as LONGFI~1.TXT for a host name
//             that is not one; dos::HostPathForDosPath gives the host file), else is emptied;
//   Title     shown in the top border when it fits there (TitleRoom), left out whole otherwise
//             (and with FrameNone, which has no border);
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
  // With KeepHostEntries: the entry's number in the listing the run time keeps for the pick,
  // and that listing (dos::ListingOf), which HostNameOf looks up; none without.
  std::uint32_t Entry = dos::kNoEntryNumber;
  std::uint32_t Listing = dos::kNoListing;
};

// Returned by a key handler to let the pick go on. A program that ends picks with result codes
// of its own (through its key handlers) spells them like the picker's: PickFolderShown.
inline constexpr std::int16_t PickGoesOn = -32768;
// Returned by a key handler (or TypedKey) to let the pick go on with the bar moved on to the
// next entry, as Right moves it (it stays on the last).
inline constexpr std::int16_t PickGoesOnNext = -32767;
// Returned by the additions' TypedKey to leave the key to the picker's own action.
inline constexpr std::int16_t PickOwnAction = -32766;

// A handler of an extended key: runs when that key is pressed in a pick, in place of the picker's
// own action for the key, with the additions' Context and the entry under the bar. It may draw
// and read keys, but leaves the screen cells, the console window and the attribute as it found
// them. It returns PickGoesOn to let the pick go on, or a result code to end the pick with:
// FileName then receives the name under the bar, and PickedEntry() that entry.
using KeyHandler = std::int16_t (*)(void* Context, const EntryInfo& UnderBar);

// The additions in force; every field is off by default. Every hook is called with Context as
// its first argument, so that a program can keep what its hooks share where it likes.
struct PickerExtensions {
  // Handed to every hook as it is; the picker never looks at it.
  void* Context = nullptr;
  // Called for every entry the directory search finds; one it returns false for is not listed.
  bool (*Admit)(void* Context, const dos::SearchRec& Rec) = nullptr;
  // Called for every listed entry while the list is read (dos::HostPathOf works on Rec); the
  // bar starts on the first in name order of those it returns true for, with the page scrolled
  // so that it shows, and on the first name when none.
  bool (*StartHere)(void* Context, const dos::SearchRec& Rec) = nullptr;
  // Called once the list is read with the number of entries (at least one); false ends the pick
  // at once with PickNoEntries, before anything is drawn.
  bool (*BeforeOpen)(void* Context, std::int64_t Count) = nullptr;
  // Called each time the bar comes to rest on another entry: on the first page, and after every
  // key that moves it, once for the entry it stops on however many it passed (a page, a
  // type-ahead jump). It may write screen cells outside the picker window (through
  // console::ScreenCells).
  void (*BarMoved)(void* Context, const EntryInfo& UnderBar) = nullptr;
  // Called when a pick is laid out again at another size of the screen, with the number of name
  // columns its window has now, before the window is drawn; it may put another title in Title
  // (one that fits TitleRoom(Columns), say), which the window shows from then on.
  void (*Retitle)(void* Context, std::int16_t Columns, dos::ShortString<255>& Title) = nullptr;
  // Handlers of extended keys by scan code; none: the picker's own action (or nothing).
  std::array<KeyHandler, 256> Keys{};
  // Called for every ordinary key (its character code: a letter, Tab 09h, Ctrl+G 07h, Enter
  // 0Dh, Esc 1Bh) before the picker acts on it, with the entry under the bar. It returns
  // PickOwnAction to leave the key to the picker, or takes the key's place as a KeyHandler
  // does: PickGoesOn, PickGoesOnNext, or a result code that ends the pick.
  std::int16_t (*TypedKey)(void* Context, std::uint8_t Key, const EntryInfo& UnderBar) = nullptr;
  // Called for each entry as it is drawn, with the entry: true draws it as marked, in MarkedAttr
  // with the MarkGlyph in the cell before its name (the bar's right-pointing pointer takes that
  // cell under the bar, and the glyph stands in the cell after the name instead), so that a
  // marked entry shows without colour too. After a key handler or TypedKey lets the pick go on,
  // the entry under the bar is drawn again, since the handler may have marked or unmarked it.
  bool (*IsMarked)(void* Context, const EntryInfo& Entry) = nullptr;
  std::int16_t MarkedAttr = 0x1E;  // with IsMarked: attribute of a marked entry off the bar, 0..255
  // The run time keeps the listing of each pick (dos::SetKeepLastListing) and every entry's
  // EntryInfo names its place there, so that HostNameOf finds its host name while the pick runs
  // and after it, until the next directory search ends.
  bool KeepHostEntries = false;
  // Directories are drawn with a trailing backslash, as DOS listings wrote them ("." and ".."
  // stay as they are); the name a pick returns has none.
  bool MarkDirectories = false;
  // Mouse events (console::kScanMouse): a press on a name puts the bar on it, a double press
  // picks it as Enter does (without the search step), the wheel moves the bar a row up or down.
  bool Mouse = false;
  // "." and ".." head the list, in that order, as a DOS listing shows them, instead of standing
  // where their names sort (after names such as -RF or $(TOUC~1); the rest stays in name order.
  bool DotsFirst = false;
  // The long-name view: the grid shows each entry's host name in place of its 8.3 name, in code
  // page 437 (a character the code page lacks, a control character or a byte that is not UTF-8
  // shows as one inverted question mark), in columns as wide as the longest name needs with the
  // bar's two cells and a blank, up to the width of the window's Columns name columns, and as
  // many of them as fit there; a longer name is cut and ends in a right-pointing double angle.
  // With MarkDirectories a directory's name ends in a slash. The names are in the order of
  // their bytes with ASCII letters compared as capitals, names that differ only in case in the
  // order of their bytes; type-ahead (a blank included) matches the start of the host name in
  // the same way, and its echo may fill the bottom border. FileName and PickedEntry still give
  // the 8.3 name, and HostNameOf the host name.
  bool LongNames = false;
  // Each pick's window is the whole screen of the text mode in force less KeptRows rows at its
  // bottom (a status line the program draws there), with as many name columns as fit its width,
  // centred in the cells left over; the options' attributes and frame style stay, their window
  // is not used. Off: the options' window.
  bool WholeScreen = false;
  std::int16_t KeptRows =
      0;  // with WholeScreen: rows left to the program, 0 .. the screen's rows - 1
  // The cursor stays shown, in the adapter's standard shape, on the first cell of the name
  // under the bar whenever the pick waits for a key, in both views, so that a screen reader or
  // a magnifier that follows the terminal's cursor follows the bar. A key handler may move it
  // while it runs; the pick puts it back on the bar when it returns. Off: the cursor is hidden
  // while the pick runs. A window whose list area has no rows hides it either way.
  bool CursorOnBar = false;
};

// The order of the long-name view (LongNames) between two host names, below, at or above 0:
// ASCII letters compared as capitals, every other byte by its value, the shorter name first on a
// common start, the bytes as they are breaking the ties; for a program that places names the
// way that view lists them.
int CompareLongNames(std::string_view A, std::string_view B);

// Puts a set of additions in force for every later pick; PickerExtensions{} turns them all off.
void SetPickerExtensions(const PickerExtensions& Extensions);

// The entry the last pick that ended with PickSelected (or a key handler's result) picked;
// an entry with an empty name before any.
const EntryInfo& PickedEntry();

// The host directory and the host's own name of a listed entry ("." and ".." for those two),
// with KeepHostEntries: true while the run time still keeps the listing the entry came from.
// False for an entry of a listing that a later directory search has replaced (a number is
// never answered from another listing), and for any entry without KeepHostEntries.
bool HostNameOf(const EntryInfo& Entry, std::string& Directory, std::string& HostName);

}  // namespace dirpick
