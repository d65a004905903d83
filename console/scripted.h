// The scripted console device for tests and fuzzing: keys come from a script the test fills,
// sounds and screen updates go to a record the test reads, and the screen can be read back as
// text and as an attribute map. A key read that finds the script empty throws ScriptRanDry, so
// a test never hangs waiting for a key nobody will press.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"

namespace console {

// Thrown by the scripted keyboard when the program waits for a key and the script is empty.
// Test-only: the message says how many keys were read and shows the screen at that moment.
class ScriptRanDry : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Resets the console to its start state with the scripted device behind it, for an adapter with
// the given equipment word, and empties the key script, the record and every hook.
void StartScripted(std::uint16_t equipment_word = kEquipmentColor80);

// ---- Key script ------------------------------------------------------------------------------

// Appends ordinary keys, one per byte ("\r" is Enter, "\x1b" Esc, "\b" Backspace).
void PushKeys(std::string_view chars);
// Appends an extended key by its scan code (the program reads 0, then the code).
void PushExtendedKey(std::uint8_t scan_code);
// Appends a press of the break key.
void PushBreak();
// Appends a mouse event at an absolute 1-based cell (the program reads 0, then kScanMouse).
void PushMouse(MouseEvent::Kind kind, int x, int y);
// Appends a resize of the screen to columns x rows (brought within the text mode's limits), as
// a terminal followed by its setup reports one: when the program reads it, the mode takes the
// new size and the program reads 0, then kScanResize.
void PushResize(int columns, int rows);
// Key events still in the script.
std::size_t KeysLeft();
// Key events taken from the script since the start.
std::size_t KeysRead();

// Called each time the program waits for a key, before the next one is taken from the script;
// the hook may read the screen and push further keys. An empty function removes it.
void SetKeyWaitHook(std::function<void()> hook);

// ---- Record of what the device was asked to do ----------------------------------------------

struct DeviceEvent {
  enum class Kind : std::uint8_t {
    kPresent,           // the screen was brought up to date
    kKeyWait,           // a key event was taken from the script
    kDiscardTypeahead,  // the rest of the script was dropped (break key)
    kTone,              // value: frequency in Hz
    kPause,             // value: duration in ms
    kSilence,
  };
  Kind kind = Kind::kPresent;
  int value = 0;
};

// Every event since the start, in order.
const std::vector<DeviceEvent>& DeviceRecord();
// Forgets the events recorded so far (the script stays).
void ClearDeviceRecord();
// The recorded sounds as text, e.g. "tone 440, pause 200, silence".
std::string SoundLog();
// The whole record as text, e.g. "present, key, tone 440, present, pause 200, silence".
std::string DeviceLog();
// How many times the screen was brought up to date.
int PresentCount();
// Makes every later Present report a failed output (true) or succeed again (false).
void SetPresentFails(bool fails);

// ---- Reading the screen back -----------------------------------------------------------------

// The cells x1..x2, y1..y2 (absolute, 1-based, inclusive, clipped to the screen) as UTF-8
// glyphs, one line per row, rows joined by '\n' without a trailing one.
std::string ScreenText(int x1, int y1, int x2, int y2);
std::string ScreenText();  // the whole screen
// One absolute row (1-based) as text.
std::string RowText(int y);

// The same rectangle as one character per cell: the legend's character for the cell's
// attribute, '?' for attributes the legend does not name.
using AttrLegend = std::vector<std::pair<std::uint8_t, char>>;
std::string ScreenAttrs(int x1, int y1, int x2, int y2, const AttrLegend& legend);

// The character and attribute byte of one absolute cell (1-based); 0 off the screen.
std::uint8_t CharAt(int x, int y);
std::uint8_t AttrAt(int x, int y);

// ---- Cursor ---------------------------------------------------------------------------------

struct CellPos {
  int x = 0;
  int y = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
  friend std::ostream& operator<<(std::ostream& out, const CellPos& p) {
    return out << "(" << p.x << ", " << p.y << ")";
  }
};
// The cursor in absolute 1-based cells.
CellPos CursorAbsolute();
// The cursor relative to the active window (WhereX, WhereY).
CellPos CursorInWindow();

struct CursorShapeInfo {
  std::uint8_t start = 0;
  std::uint8_t end = 0;
  bool shown = false;
  friend bool operator==(const CursorShapeInfo&, const CursorShapeInfo&) = default;
  friend std::ostream& operator<<(std::ostream& out, const CursorShapeInfo& s) {
    return out << "start " << int{s.start} << " end " << int{s.end}
               << (s.shown ? " shown" : " hidden");
  }
};
CursorShapeInfo CursorShape();

}  // namespace console
