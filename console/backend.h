// What the emulated console needs from the device that shows it (a real terminal, or a script
// in tests), and what such a device may read back. Backends live in console/ beside the core.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

// One keyboard event, already in DOS terms.
struct KeyEvent {
  enum class Kind : std::uint8_t {
    kChar,      // an ordinary key: code is its character
    kExtended,  // an extended key: code is its scan code
    kBreak,     // the break key (Ctrl-C)
    kMouse,     // a mouse event: code is its MouseEvent::Kind, x and y its cell
    kResize,    // the device's screen took a new size: x columns, y rows (kScanResize)
  };
  Kind kind = Kind::kChar;
  std::uint8_t code = 0;
  std::int16_t x = 0;  // kMouse: the column, 1-based, of the screen; kResize: columns
  std::int16_t y = 0;  // kMouse: the row, 1-based; kResize: rows
};

// Keys a keyboard device holds unread at most, as the PC's keyboard buffer held 15 keystrokes
// (an extended key counts once): a key that arrives when that many wait is dropped. The break
// key is never dropped; acting on it empties the buffer.
inline constexpr std::size_t kKeyBufferKeys = 15;

// The device behind the console. Every member must be set.
struct Backend {
  // Brings the device up to date with the screen, cursor and cursor shape; false when the
  // output failed (the console then ends the program with run-time error 101).
  bool (*Present)();
  // Waits for the next key event (Present has been called just before).
  KeyEvent (*WaitKey)();
  // Drops keys typed ahead (called when the break key is acted on).
  void (*DiscardTypeahead)();
  // Rings the bell for Tone; Silence needs nothing.
  void (*Bell)(int hz);
  // Waits for Pause after Present.
  void (*Sleep)(int ms);
  // True when a key event waits to be taken, without waiting (Present has been called just
  // before); optional: a device without it reports none, so KeyPressed is always false there.
  bool (*KeyReady)() = nullptr;
};

// Resets the console to its start state (the 80x25 mode, blank screen in attribute 07h, cursor at
// the top-left cell, attribute taken from the cell under the cursor with bit 7 cleared, the whole
// screen as window, no pending scan code, no break noted) for an adapter with the given equipment
// word, and makes backend the device. Called once by a backend's start routine.
void StartConsole(const Backend& backend, std::uint16_t equipment_word);

// Sets the optional device hook that Silence calls (the speaker going off); StartConsole clears
// it. Only a device that records sounds needs one.
void SetSilenceHandler(void (*silence)());

// Notes a break key press; async-signal-safe. The console acts on it at its next key read or
// write: drops typed-ahead keys, writes "^C" and a line break, and halts with exit code 255.
void NoteBreak();
// True once a break was noted and not yet acted on.
bool BreakPending();

// Read access for backends: the visible screen (ScreenBytes() bytes), the cursor in absolute
// 0-based cells, and whether the cursor shape shows the cursor.
const std::uint8_t* VisibleCells();
int CursorColumn();  // 0..ScreenColumns() - 1
int CursorRow();     // 0..ScreenRows() - 1
bool CursorShown();
std::uint8_t CursorStart();
std::uint8_t CursorEnd();

}  // namespace console
