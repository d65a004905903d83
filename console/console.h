// The console services the picker and the driver draw on: an emulated DOS text console (window,
// cursor, attribute, screen cells) in a text mode of 80x25 or of another size a program
// chooses, the keyboard, the speaker and the BIOS video and equipment services. Coordinates are
// 1-based, x column and y row, relative to the active window unless said otherwise. Every
// routine is safe for any argument values: nothing is ever written outside the screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// The default text mode, the one the console starts in: 80x25, 4000 bytes of video memory.
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;  // 4000

// The sizes a text mode may have. The smallest holds a window of one 15-cell name column in
// its frame (20 cells wide, 3 rows high) above a status line; the largest keeps every
// 0-based column and row in the byte that a window corner word gives it.
inline constexpr int kMinScreenColumns = 20;
inline constexpr int kMinScreenRows = 4;
inline constexpr int kMaxScreenColumns = 255;
inline constexpr int kMaxScreenRows = 255;
inline constexpr int kMaxScreenBytes = kMaxScreenColumns * kMaxScreenRows * 2;  // 130050

// Switches to a text mode of columns x rows, as a program set a video mode: the screen is
// blanked in attribute 07h, the window becomes the whole screen and the cursor goes home; the
// attribute, the cursor shape and the keyboard stay as they are. Returns false, changing
// nothing, for a size outside kMinScreenColumns..kMaxScreenColumns by
// kMinScreenRows..kMaxScreenRows. The console starts in 80x25 (kScreenColumns x kScreenRows).
bool SetTextMode(int columns, int rows);
// The current text mode's size: columns 20..255, rows 4..255 (80 and 25 unless a program or
// a resize chose another).
int ScreenColumns();
int ScreenRows();
// The size of the current text mode's video memory: ScreenColumns() * ScreenRows() * 2 bytes.
int ScreenBytes();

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
// 1 <= x1 <= x2 <= ScreenColumns() and 1 <= y1 <= y2 <= ScreenRows(); any other request is
// ignored.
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

// The scan code GetKey hands out, after the 0, when the text mode has taken a new size because
// the device's screen changed (a terminal resized while its setup follows it, or PushResize in
// a script): ScreenColumns and ScreenRows tell the new size. The cells that still fit keep
// their place from the top-left corner and the new ones are blank in 07h; a window that was the
// whole screen is the whole new screen, any other is cut to it, and the cursor is kept on the
// screen. The program lays its screen out again. Only a device asked to follow its screen sends
// such keys, so a program that never asks never sees one.
inline constexpr std::uint8_t kScanResize = 0xF1;

// One mouse event, in absolute 1-based cells of the screen.
struct MouseEvent {
  enum class Kind : std::uint8_t {
    kPress,        // the left button went down
    kDoublePress,  // the left button went down a second time on the same cell, soon after
    kWheelUp,      // the wheel turned one step away from the user
    kWheelDown,    // the wheel turned one step towards the user
  };
  Kind kind = Kind::kPress;
  int x = 1;  // column 1..ScreenColumns()
  int y = 1;  // row 1..ScreenRows()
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
// The text buffer at the given segment, ScreenBytes() bytes (4000 in 80x25), row by row:
// the visible screen for the adapter's own segment (B800h colour, B000h monochrome). Another
// segment gets a scratch buffer that is never shown. Bytes stored there show at the next
// update. Both have room for the largest mode, so the pointer stays valid across mode changes.
std::uint8_t* ScreenCells(std::uint16_t segment);

}  // namespace console
