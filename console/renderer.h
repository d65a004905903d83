// The terminal renderer: turns the emulated 80x25 screen into the bytes that bring a real
// terminal up to date. It keeps a front copy of what the terminal shows (cells, cursor, cursor
// visibility, the current SGR state) and sends only what changed, as plain ANSI sequences. It
// does no I/O: the caller writes what it produces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace console {

// How attributes are shown: as colours, or the way a monochrome adapter shows them.
enum class ColorMode : std::uint8_t { kColor, kMonochrome };
// How glyphs are sent: UTF-8 (also in the C locale), or the ASCII fallback for terminals set
// to an 8-bit character set other than UTF-8 (box lines as + - |, other glyphs as '?').
enum class GlyphMode : std::uint8_t { kUtf8, kEightBit };

// What the renderer needs to know about the screen to show.
struct ScreenImage {
  const std::uint8_t* cells = nullptr;  // 4000 bytes: character then attribute, row by row
  int cursor_column = 0;                // 0..79
  int cursor_row = 0;                   // 0..24
  bool cursor_shown = true;
};

// The renderer's record. Start it with ResetRenderer; fields are private to renderer.cpp.
struct Renderer {
  ColorMode color_mode = ColorMode::kColor;
  GlyphMode glyph_mode = GlyphMode::kUtf8;
  int terminal_rows = kScreenRows;  // the terminal's size in cells
  int terminal_columns = kScreenColumns;
  // Front copy: per cell the glyph byte and the style actually shown (after the monochrome
  // mapping, so attributes that look alike compare equal).
  std::array<std::uint8_t, kScreenColumns * kScreenRows> front_glyph{};
  std::array<std::uint8_t, kScreenColumns * kScreenRows> front_style{};
  bool front_known = false;     // false: the next frame redraws every cell
  bool clear_first = false;     // the next frame first clears the terminal's visible area
  bool notice_shown = false;    // the "enlarge the terminal" notice is what the terminal shows
  int term_cursor_row = -1;     // where the terminal's cursor is; -1 unknown
  int term_cursor_column = -1;  // 0..79, 80 after writing the last column; -1 unknown
  int term_cursor_shown = -1;   // 1 shown, 0 hidden, -1 unknown
  int term_style = -1;          // the style the terminal is set to; -1 unknown
};

// Starts a renderer for a terminal that shows unknown content: the first frame clears the
// visible area and draws every cell.
void ResetRenderer(Renderer& renderer, ColorMode color_mode, GlyphMode glyph_mode);
// Records the terminal's size; a change makes the next frame a full redraw.
void SetRendererTerminalSize(Renderer& renderer, int rows, int columns);
// Forgets what the terminal shows (after a resume, or whenever another program may have
// drawn): the next frame draws every cell and sets every mode again, without clearing.
void ForgetTerminal(Renderer& renderer);
// Appends to out the bytes that bring the terminal from the front copy to the image, and makes
// the image the front copy. Nothing is appended when nothing changed. A terminal smaller than
// 80x25 gets a one-line notice asking to enlarge it instead, sent once per size.
void RenderFrame(Renderer& renderer, const ScreenImage& image, std::string& out);

// Room enough for any hand-back sequence.
inline constexpr std::size_t kHandBackBytes = 128;

// Writes into out (at most capacity bytes) the sequence that hands the terminal back: default
// colours, a visible cursor, and the cursor at the start of the line below the lowest shown row
// holding anything but blanks in attribute 07h (from the last row, a line break scrolls the
// terminal by one line). terminal_rows and terminal_columns give the terminal's size at this
// moment (0 when unknown: the size last recorded counts): a terminal found smaller than 80x25
// that does not show the notice yet (it shrank after the last update) is cleared and gets the
// notice first, so that no half-drawn screen is left, and the cursor goes below the notice.
// Returns the length. Allocates nothing and touches no global state, so it may run in a signal
// handler.
std::size_t FormatHandBack(const Renderer& renderer, int terminal_rows, int terminal_columns,
                           char* out, std::size_t capacity);

}  // namespace console
