// The console services the picker and the driver draw on: an emulated 80x25 DOS text console
// (window, cursor, attribute, screen cells), the keyboard, the speaker and the BIOS video and
// equipment services. Coordinates are 1-based, x column and y row, relative to the active
// window unless said otherwise. Every routine is safe for any argument values: nothing is
// ever written outside the 4000-byte screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;  // 4000

inline constexpr std::uint16_t kColorSegment = 0xB800;
inline constexpr std::uint16_t kMonoSegment = 0xB000;

// Equipment words the host reports: bits 4-5 = 10b (80x25 colour) or 11b (80x25 monochrome).
inline constexpr std::uint16_t kEquipmentColor80 = 0x0020;
inline constexpr std::uint16_t kEquipmentMono80 = 0x0030;

// True when an equipment word reports a monochrome adapter: bits 4-5 hold the initial video
// mode, and bit 4 set (01b, 11b) means monochrome, bit 4 clear (00b, 10b) colour.
constexpr bool IsMonochromeEquipment(std::uint16_t equipment) {
  return (equipment & 0x0010) != 0;
}

// The segment of the text buffer the adapter the console emulates shows: kMonoSegment for a
// monochrome adapter, kColorSegment for a colour one. ScreenCells(AdapterSegment()) is the
// visible screen.
std::uint16_t AdapterSegment();

// Sets the window to absolute cells x1..x2, y1..y2 and homes the cursor, but only when
// 1 <= x1 <= x2 <= 80 and 1 <= y1 <= y2 <= 25; any other request is ignored.
void SetWindow(int x1, int y1, int x2, int y2);
// Blanks the window with spaces in the current attribute; cursor to (1, 1).
void ClearWindow();
// Moves the cursor to (x, y) of the window; ignored when the cell lies outside it.
void GotoCell(int x, int y);
// Cursor position relative to the window.
int WhereX();
int WhereY();
// Inserts a blank line at the cursor row (rows below move down, the bottom row goes).
void InsertLine();
// Deletes the cursor row (rows below move up, a blank row comes in at the bottom).
void DeleteLine();
// Writes each byte at the cursor in the current attribute; the cursor wraps at once after the
// last column and the window scrolls from its bottom row. CR LF ends a line (a CR alone goes
// back to the window's left edge, an LF alone down a row, scrolling from the bottom row);
// every other byte, 07h, 08h, 10h and 11h included, is shown as its glyph.
void WriteText(std::string_view bytes);
void WriteChar(std::uint8_t ch);

// The attribute that WriteText and ClearWindow use.
std::uint8_t CurrentAttr();
void SetCurrentAttr(std::uint8_t attr);

// The window corners as two words: 0-based column in the low byte, row in the high byte.
// Setting them takes effect at once and does not move the cursor.
struct Corners {
  std::uint16_t min = 0;  // top-left
  std::uint16_t max = 0;  // bottom-right
};
Corners WindowCorners();
void SetWindowCorners(Corners corners);

// DOS scan codes of the extended keys, as GetKey returns them after the 0.
inline constexpr std::uint8_t kScanCtrlAt = 0x03;  // Ctrl+@ (the NUL byte)
inline constexpr std::uint8_t kScanShiftTab = 0x0F;
inline constexpr std::uint8_t kScanF1 = 0x3B;
inline constexpr std::uint8_t kScanF2 = 0x3C;
inline constexpr std::uint8_t kScanF3 = 0x3D;
inline constexpr std::uint8_t kScanF4 = 0x3E;
inline constexpr std::uint8_t kScanF5 = 0x3F;
inline constexpr std::uint8_t kScanF6 = 0x40;
inline constexpr std::uint8_t kScanF7 = 0x41;
inline constexpr std::uint8_t kScanF8 = 0x42;
inline constexpr std::uint8_t kScanF9 = 0x43;
inline constexpr std::uint8_t kScanF10 = 0x44;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPgUp = 0x49;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPgDn = 0x51;
inline constexpr std::uint8_t kScanInsert = 0x52;
inline constexpr std::uint8_t kScanDelete = 0x53;
inline constexpr std::uint8_t kScanF11 = 0x85;
inline constexpr std::uint8_t kScanF12 = 0x86;

// Waits for a key: returns its character, or 0 for an extended key, whose scan code the next
// call returns (wherever that call is made).
std::uint8_t GetKey();

// The keyboard's status without waiting, as the BIOS keyboard service's status call gave it:
// brings the device up to date with the screen, then tells whether GetKey would return at once
// (a key, or a scan code still pending). A break noted is acted on here, as at a key read. An
// addition for programs that must watch the keyboard while they work (a slow listing).
bool KeyPressed();

// ---- The mouse (an addition for programs that want it; off by default) ----------------------

// The scan code GetKey hands out, after the 0, for a mouse event; LastMouseEvent then tells
// which. Only a device started with mouse reporting (console::TerminalSetup::mouse, or
// PushMouse in a script) sends such keys, so a program that never asks never sees one.
inline constexpr std::uint8_t kScanMouse = 0xF0;

// One mouse event, in absolute 1-based cells of the 80x25 screen.
struct MouseEvent {
  enum class Kind : std::uint8_t {
    kPress,        // the left button went down
    kDoublePress,  // the left button went down a second time on the same cell, soon after
    kWheelUp,      // the wheel turned one step away from the user
    kWheelDown,    // the wheel turned one step towards the user
  };
  Kind kind = Kind::kPress;
  int x = 1;  // column 1..80
  int y = 1;  // row 1..25
};

// The event of the last kScanMouse key that GetKey handed out.
MouseEvent LastMouseEvent();

// ---- The break key's exit code (an addition; 255 unless set) --------------------------------

// Sets the exit code the program ends with when the break key is acted on: 255 as on DOS unless
// a program asks for another (a shell command reports 130, as after SIGINT).
void SetBreakExitCode(int exit_code);

// Speaker: on at a frequency, wait (the screen is brought up to date first), off.
void Tone(int hz);
void Pause(int ms);
void Silence();

// BIOS video service 01h: start and end scan lines; a start value with bit 5 set hides it.
void SetCursorShape(std::uint8_t start, std::uint8_t end);
// BIOS video service 09h on page 0: count copies of ch in attr from the cursor on, clipped to
// the end of the screen; the cursor does not move and nothing scrolls.
void PutCharAttr(std::uint8_t ch, std::uint8_t attr, int count);
// BIOS equipment list; bits 4-5 give the initial video mode.
std::uint16_t EquipmentWord();
// The 4000-byte text buffer at the given segment: the visible screen for the adapter's own
// segment (B800h colour, B000h monochrome). Another segment gets a scratch buffer that is
// never shown. Bytes stored there show at the next update.
std::uint8_t* ScreenCells(std::uint16_t segment);

}  // namespace console
