// The emulated DOS text console: a cell screen in the current text mode (80x25 unless a program
// or a resize chose another) with a window, a cursor, an attribute, a
// pending scan code and a break flag, all in memory. The device behind it (a terminal, or a
// script in tests) is reached only through the Backend record, and only to show the screen,
// wait for a key, ring or wait.
//
// Positions are kept internally as absolute 0-based cells. The cursor always lies on the
// screen, but it may lie outside the window: a window written through SetWindowCorners does not
// move it. Output then lands where the cursor stands, and the first wrap or line feed brings the
// cursor back to the window's left edge or bottom row.
#include "console/console.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/backend.h"
#include "dos/dos.h"

namespace console {
namespace {

constexpr std::uint8_t kStartAttr = 0x07;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kCursorHiddenBit = 0x20;

// The device before any is attached keeps a program that reads a key from hanging: no output
// to bring up to date, and a keyboard that reports the break key.

// Reports the screen as shown, since there is nowhere to show it.
bool InertPresent() {
  return true;
}

// Reports the break key, so that a key read ends the program instead of waiting forever.
KeyEvent InertWaitKey() {
  return KeyEvent{KeyEvent::Kind::kBreak, 0};
}

// Has no typed-ahead keys to drop.
void InertDiscardTypeahead() {}

// Has no speaker to ring.
void InertBell(int) {}

// Waits no time, since nobody watches.
void InertSleep(int) {}

constexpr Backend kInertBackend{&InertPresent, &InertWaitKey, &InertDiscardTypeahead, &InertBell,
                                &InertSleep};

// The whole console: screen image, window, cursor, attribute, keyboard and device. The two
// text buffers have room for the largest mode and use its first columns * rows * 2 bytes, so
// that no mode change moves them; memory a mode does not use is never touched.
struct ConsoleState {
  std::array<std::uint8_t, kMaxScreenBytes> cells{};    // visible screen, char then attribute
  std::array<std::uint8_t, kMaxScreenBytes> scratch{};  // text buffer of the other segment
  int columns = kScreenColumns;                         // the text mode: 20..255 columns
  int rows = kScreenRows;                               // 4..255 rows
  int win_left = 0;                                     // window, absolute 0-based, inclusive
  int win_top = 0;
  int win_right = kScreenColumns - 1;
  int win_bottom = kScreenRows - 1;
  int cursor_x = 0;  // absolute column 0..columns - 1
  int cursor_y = 0;  // absolute row 0..rows - 1
  std::uint8_t attr = kStartAttr;
  std::uint8_t cursor_start = 6;  // scan lines of the cursor shape; bit 5 of start hides it
  std::uint8_t cursor_end = 7;
  std::uint16_t equipment = kEquipmentColor80;
  bool scan_pending = false;  // an extended key's scan code waits for the next GetKey
  std::uint8_t pending_scan = 0;
  MouseEvent last_mouse;                       // the event of the last kScanMouse key
  int break_exit_code = 255;                   // what the break key ends the program with
  volatile std::sig_atomic_t break_noted = 0;  // set from the signal handler
  Backend backend = kInertBackend;
  void (*silence)() = nullptr;  // optional device hook for Silence
};

ConsoleState state;

// Byte offset of an absolute 0-based cell; callers keep x and y on the screen.
int CellOffset(int x, int y) {
  return (y * state.columns + x) * 2;
}

// Stores one cell of the visible screen.
void PutCell(int x, int y, std::uint8_t ch, std::uint8_t attr) {
  const int at = CellOffset(x, y);
  state.cells[at] = ch;
  state.cells[at + 1] = attr;
}

// Blanks columns left..right of one row in the current attribute.
void BlankRowSpan(int y, int left, int right) {
  for (int x = left; x <= right; ++x)
    PutCell(x, y, kBlank, state.attr);
}

// Copies the window's columns of row from onto row to.
void CopyRowSpan(int from, int to) {
  const int width_bytes = (state.win_right - state.win_left + 1) * 2;
  std::memmove(&state.cells[CellOffset(state.win_left, to)],
               &state.cells[CellOffset(state.win_left, from)], width_bytes);
}

// Moves window rows top+1..bottom up one row and blanks the bottom row.
void ScrollUpFrom(int top) {
  for (int y = top; y < state.win_bottom; ++y)
    CopyRowSpan(y + 1, y);
  BlankRowSpan(state.win_bottom, state.win_left, state.win_right);
}

// Moves window rows top..bottom-1 down one row and blanks row top.
void ScrollDownFrom(int top) {
  for (int y = state.win_bottom; y > top; --y)
    CopyRowSpan(y - 1, y);
  BlankRowSpan(top, state.win_left, state.win_right);
}

// Moves the cursor down a row, scrolling the window up when it passes the bottom row (also when
// it already stood below the window).
void LineFeed() {
  if (state.cursor_y >= state.win_bottom) {
    ScrollUpFrom(state.win_top);
    state.cursor_y = state.win_bottom;
  } else {
    ++state.cursor_y;
  }
}

// Writes one byte as the console's output does: CR and LF move the cursor, every other byte is
// stored as a glyph and the cursor wraps at once after the window's last column.
void OutputByte(std::uint8_t ch) {
  if (ch == '\r') {
    state.cursor_x = state.win_left;
    return;
  }
  if (ch == '\n') {
    LineFeed();
    return;
  }
  PutCell(state.cursor_x, state.cursor_y, ch, state.attr);
  if (state.cursor_x >= state.win_right) {
    state.cursor_x = state.win_left;
    LineFeed();
  } else {
    ++state.cursor_x;
  }
}

// Brings the device up to date; a failed update is the run time's write fault. Writes land
// in the emulated screen at once and reach the device only here, before every wait, so a
// failed write is reported at the latest before the next key is read.
void PresentOrFail() {
  if (!state.backend.Present()) dos::RunError(dos::kErrorWriteFault);
}

// Acts on a noted break: drops typed-ahead keys, shows "^C" and a line break, and ends the
// program. A failed final update does not change the exit code, the break already decided it.
[[noreturn]] void ActOnBreak() {
  state.break_noted = 0;
  state.scan_pending = false;
  state.backend.DiscardTypeahead();
  for (const char ch : std::string_view("^C\r\n"))
    OutputByte(static_cast<std::uint8_t>(ch));
  state.backend.Present();
  dos::Halt(state.break_exit_code);
}

// Halts if a break was noted since the last check.
void CheckBreak() {
  if (state.break_noted != 0) ActOnBreak();
}

// True when the cursor's row is one of the window's rows.
bool CursorRowInWindow() {
  return state.cursor_y >= state.win_top && state.cursor_y <= state.win_bottom;
}

// Clamps one coordinate of a window-corner word pair into 0 .. limit - 1.
int ClampCoordinate(int value, int limit) {
  return std::clamp(value, 0, limit - 1);
}

// Blanks the first cells of the visible screen in attribute 07h.
void BlankCells(int cells) {
  for (int i = 0; i < cells; ++i) {
    state.cells[i * 2] = kBlank;
    state.cells[i * 2 + 1] = kStartAttr;
  }
}

// Makes the screen columns x rows (already within the limits) the way a resized device shows
// it: each row's cells that still fit stay in their column, new cells are blank in 07h, the
// window is the whole screen if it was before and is cut to the screen otherwise, and the
// cursor is kept on the screen. Rows are moved in the order that never overwrites one not yet
// moved: from the bottom up when they get longer, from the top down when they get shorter.
void ResizeKeepingCells(int columns, int rows) {
  const int old_columns = state.columns;
  const int old_rows = state.rows;
  const int kept_columns = std::min(columns, old_columns);
  const int kept_rows = std::min(rows, old_rows);
  auto move_row = [&](int y) {
    std::memmove(&state.cells[y * columns * 2], &state.cells[y * old_columns * 2],
                 static_cast<std::size_t>(kept_columns) * 2);
    for (int x = kept_columns; x < columns; ++x) {
      state.cells[(y * columns + x) * 2] = kBlank;
      state.cells[(y * columns + x) * 2 + 1] = kStartAttr;
    }
  };
  if (columns > old_columns) {
    for (int y = kept_rows - 1; y >= 0; --y)
      move_row(y);
  } else {
    for (int y = 0; y < kept_rows; ++y)
      move_row(y);
  }
  for (int i = kept_rows * columns; i < rows * columns; ++i) {
    state.cells[i * 2] = kBlank;
    state.cells[i * 2 + 1] = kStartAttr;
  }
  const bool whole_screen = state.win_left == 0 && state.win_top == 0 &&
                            state.win_right == old_columns - 1 && state.win_bottom == old_rows - 1;
  state.columns = columns;
  state.rows = rows;
  if (whole_screen) {
    state.win_right = columns - 1;
    state.win_bottom = rows - 1;
  } else {
    state.win_left = ClampCoordinate(state.win_left, columns);
    state.win_top = ClampCoordinate(state.win_top, rows);
    state.win_right = ClampCoordinate(state.win_right, columns);
    state.win_bottom = ClampCoordinate(state.win_bottom, rows);
  }
  state.cursor_x = ClampCoordinate(state.cursor_x, columns);
  state.cursor_y = ClampCoordinate(state.cursor_y, rows);
}

// Sets a mode as the video service does: both text buffers cleared for its size (the visible
// one to blanks in 07h, the other to zeros), the window the whole screen, the cursor home.
void SetMode(int columns, int rows) {
  state.columns = columns;
  state.rows = rows;
  BlankCells(columns * rows);
  std::fill_n(state.scratch.begin(), columns * rows * 2, 0);
  state.win_left = 0;
  state.win_top = 0;
  state.win_right = columns - 1;
  state.win_bottom = rows - 1;
  state.cursor_x = 0;
  state.cursor_y = 0;
}

// True for a text mode size within the limits.
bool IsModeSize(int columns, int rows) {
  return columns >= kMinScreenColumns && columns <= kMaxScreenColumns && rows >= kMinScreenRows &&
         rows <= kMaxScreenRows;
}

}  // namespace

void StartConsole(const Backend& backend, std::uint16_t equipment_word) {
  SetMode(kScreenColumns, kScreenRows);
  state.attr = state.cells[CellOffset(0, 0) + 1] & 0x7F;
  state.equipment = equipment_word;
  state.cursor_start = IsMonochromeEquipment(equipment_word) ? 11 : 6;
  state.cursor_end = IsMonochromeEquipment(equipment_word) ? 12 : 7;
  state.scan_pending = false;
  state.pending_scan = 0;
  state.last_mouse = MouseEvent{};
  state.break_exit_code = 255;
  state.break_noted = 0;
  state.backend = backend;
  state.silence = nullptr;
}

void SetSilenceHandler(void (*silence)()) {
  state.silence = silence;
}

void NoteBreak() {
  state.break_noted = 1;
}

bool BreakPending() {
  return state.break_noted != 0;
}

const std::uint8_t* VisibleCells() {
  return state.cells.data();
}

int CursorColumn() {
  return state.cursor_x;
}

int CursorRow() {
  return state.cursor_y;
}

bool CursorShown() {
  return (state.cursor_start & kCursorHiddenBit) == 0;
}

std::uint8_t CursorStart() {
  return state.cursor_start;
}

std::uint8_t CursorEnd() {
  return state.cursor_end;
}

bool SetTextMode(int columns, int rows) {
  if (!IsModeSize(columns, rows)) return false;
  SetMode(columns, rows);
  return true;
}

int ScreenColumns() {
  return state.columns;
}

int ScreenRows() {
  return state.rows;
}

int ScreenBytes() {
  return state.columns * state.rows * 2;
}

void SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || x1 > x2 || x2 > state.columns) return;
  if (y1 < 1 || y1 > y2 || y2 > state.rows) return;
  state.win_left = x1 - 1;
  state.win_top = y1 - 1;
  state.win_right = x2 - 1;
  state.win_bottom = y2 - 1;
  state.cursor_x = state.win_left;
  state.cursor_y = state.win_top;
}

void ClearWindow() {
  for (int y = state.win_top; y <= state.win_bottom; ++y) {
    BlankRowSpan(y, state.win_left, state.win_right);
  }
  state.cursor_x = state.win_left;
  state.cursor_y = state.win_top;
}

void GotoCell(int x, int y) {
  // Compared before adding, so that no value of x or y can overflow.
  if (x < 1 || x > state.win_right - state.win_left + 1) return;
  if (y < 1 || y > state.win_bottom - state.win_top + 1) return;
  state.cursor_x = state.win_left + x - 1;
  state.cursor_y = state.win_top + y - 1;
}

int WhereX() {
  return state.cursor_x - state.win_left + 1;
}

int WhereY() {
  return state.cursor_y - state.win_top + 1;
}

// A cursor row outside the window (possible after SetWindowCorners) leaves the screen alone.
void InsertLine() {
  if (CursorRowInWindow()) ScrollDownFrom(state.cursor_y);
}

// A cursor row outside the window (possible after SetWindowCorners) leaves the screen alone.
void DeleteLine() {
  if (CursorRowInWindow()) ScrollUpFrom(state.cursor_y);
}

// A break noted before the call is acted on once the bytes are on the screen.
void WriteText(std::string_view bytes) {
  for (const char ch : bytes)
    OutputByte(static_cast<std::uint8_t>(ch));
  CheckBreak();
}

void WriteChar(std::uint8_t ch) {
  OutputByte(ch);
  CheckBreak();
}

std::uint8_t CurrentAttr() {
  return state.attr;
}

void SetCurrentAttr(std::uint8_t attr) {
  state.attr = attr;
}

Corners WindowCorners() {
  Corners corners;
  corners.min = static_cast<std::uint16_t>((state.win_top << 8) | state.win_left);
  corners.max = static_cast<std::uint16_t>((state.win_bottom << 8) | state.win_right);
  return corners;
}

// Any pair of words gives a window on the screen: each coordinate is clamped into the screen
// and each pair of edges put in order, so a pair read from WindowCorners comes back unchanged.
void SetWindowCorners(Corners corners) {
  int left = ClampCoordinate(corners.min & 0xFF, state.columns);
  int top = ClampCoordinate(corners.min >> 8, state.rows);
  int right = ClampCoordinate(corners.max & 0xFF, state.columns);
  int bottom = ClampCoordinate(corners.max >> 8, state.rows);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  state.win_left = left;
  state.win_top = top;
  state.win_right = right;
  state.win_bottom = bottom;
}

// The break is checked before a pending scan code is handed out and again after every key
// event, so a break noted while waiting ends the program without delivering the key.
std::uint8_t GetKey() {
  for (;;) {
    CheckBreak();
    if (state.scan_pending) {
      state.scan_pending = false;
      return state.pending_scan;
    }
    PresentOrFail();
    const KeyEvent event = state.backend.WaitKey();
    switch (event.kind) {
      case KeyEvent::Kind::kBreak:
        NoteBreak();
        continue;
      case KeyEvent::Kind::kExtended:
        CheckBreak();
        state.scan_pending = true;
        state.pending_scan = event.code;
        return 0;
      case KeyEvent::Kind::kChar:
        CheckBreak();
        return event.code;
      case KeyEvent::Kind::kMouse:
        // An extended key of its own; its cell is clamped onto the screen.
        CheckBreak();
        state.last_mouse.kind = static_cast<MouseEvent::Kind>(event.code);
        state.last_mouse.x = std::clamp<int>(event.x, 1, state.columns);
        state.last_mouse.y = std::clamp<int>(event.y, 1, state.rows);
        state.scan_pending = true;
        state.pending_scan = kScanMouse;
        return 0;
      case KeyEvent::Kind::kResize:
        // An extended key of its own; the size is brought within the limits.
        CheckBreak();
        ResizeKeepingCells(std::clamp<int>(event.x, kMinScreenColumns, kMaxScreenColumns),
                           std::clamp<int>(event.y, kMinScreenRows, kMaxScreenRows));
        state.scan_pending = true;
        state.pending_scan = kScanResize;
        return 0;
    }
  }
}

// The break is checked before and after the device is asked, as GetKey checks it.
bool KeyPressed() {
  CheckBreak();
  if (state.scan_pending) return true;
  PresentOrFail();
  const bool ready = state.backend.KeyReady != nullptr && state.backend.KeyReady();
  CheckBreak();
  return ready;
}

MouseEvent LastMouseEvent() {
  return state.last_mouse;
}

void SetBreakExitCode(int exit_code) {
  state.break_exit_code = exit_code;
}

void Tone(int hz) {
  state.backend.Bell(hz);
}

// A negative duration waits no time at all.
void Pause(int ms) {
  PresentOrFail();
  state.backend.Sleep(std::max(ms, 0));
}

void Silence() {
  if (state.silence != nullptr) state.silence();
}

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  state.cursor_start = start;
  state.cursor_end = end;
}

// Writes along the screen's rows from the cursor cell on; a count below 1 writes nothing.
void PutCharAttr(std::uint8_t ch, std::uint8_t attr, int count) {
  if (count < 1) return;
  const int first = state.cursor_y * state.columns + state.cursor_x;
  const int last = first + std::min(count, state.columns * state.rows - first) - 1;
  for (int cell = first; cell <= last; ++cell) {
    state.cells[cell * 2] = ch;
    state.cells[cell * 2 + 1] = attr;
  }
}

std::uint16_t EquipmentWord() {
  return state.equipment;
}

std::uint16_t AdapterSegment() {
  return IsMonochromeEquipment(state.equipment) ? kMonoSegment : kColorSegment;
}

std::uint8_t* ScreenCells(std::uint16_t segment) {
  return segment == AdapterSegment() ? state.cells.data() : state.scratch.data();
}

}  // namespace console
