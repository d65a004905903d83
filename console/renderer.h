// The terminal renderer: turns the emulated screen, of any text mode's size, into the bytes that
// bring a real terminal up to date. It keeps a front copy of what the terminal shows (cells,
// cursor, cursor visibility, the current SGR state) and sends only what changed, as plain ANSI
// sequences. It does no I/O: the caller writes what it produces. The bytes that hand the terminal
// back are made from the same record beside the signal handlers (FormatHandBack, in
// terminal_hand_back.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"

namespace console {

// How attributes are shown: as colours, or the way a monochrome adapter shows them.
enum class ColorMode : std::uint8_t { kColor, kMonochrome };
// How glyphs are sent: UTF-8 (also in the C locale), or the ASCII fallback for terminals set
// to an 8-bit character set other than UTF-8 (box lines as + - |, other glyphs as '?').
enum class GlyphMode : std::uint8_t { kUtf8, kEightBit };

// Room for one of the terminal's own strings that enter or leave its alternate screen, with the
// NUL that ends it.
inline constexpr std::size_t kScreenSwitchBytes = 48;

// How the program uses the terminal. The defaults are the test driver's way: the normal screen,
// the 80x25 screen at its top-left corner, what was shown left in view at the end, no mouse.
struct TerminalUse {
  // The terminal's strings that enter and leave its alternate screen (terminfo smcup and
  // rmcup, NUL-terminated); empty for a program that draws on the normal screen.
  char enter_alternate[kScreenSwitchBytes] = {};
  char leave_alternate[kScreenSwitchBytes] = {};
  // On the normal screen: erase what was drawn at the hand-back, so that nothing is left
  // (for a program that would use the alternate screen on a terminal that has none).
  bool clear_at_end = false;
  bool centered = false;  // the screen stands in the middle of a larger terminal
  bool mouse = false;     // the terminal's mouse reports are on while the program runs
  // The notice for a terminal too small for the screen says on a second line that Esc leaves
  // (for a program that Esc ends while the notice shows).
  bool notice_names_esc = false;
  // The first frame asks the terminal whether its cursor is shown (DECRQM for mode 25, then a
  // request for its attributes, which every terminal answers, so that an answer that will not
  // come is known not to), and the hand-back leaves the cursor as the answer says.
  bool ask_cursor = false;
  // In colour mode, the 16 colours are sent as the red, green and blue the VGA adapter shows
  // in its text modes (24-bit SGR 38;2 and 48;2) instead of as the terminal's own palette, for
  // a terminal that says it shows 24-bit colour; the monochrome adapter ignores it.
  bool exact_colors = false;
};

// What the terminal's erase functions do, as its terminfo entry tells; the defaults assume
// none of it. The renderer erases runs of blank cells instead of writing them where the
// terminal can and the erased cells look exactly as the written blanks would. Clearing the
// whole visible area (CSI 2J, or CSI 1J from the last cell to keep it out of the terminal's
// history) it always does.
struct TerminalErase {
  // Erasing fills the cells with the current background colour (terminfo bce); without it they
  // take the terminal's default colours, which no colour of the screen is.
  bool current_background = false;
  // The terminal erases from the cursor to the end of the line (terminfo el, CSI K).
  bool line_end = false;
  // The terminal erases a number of characters from the cursor on (terminfo ech, CSI n X).
  bool characters = false;
};

// True when what the program showed stays in view after the hand-back: on the normal screen,
// not erased at the end.
bool KeepsScreenShown(const TerminalUse& use);

// What the renderer needs to know about the screen to show.
struct ScreenImage {
  const std::uint8_t* cells = nullptr;  // columns * rows * 2 bytes: character, attribute
  int cursor_column = 0;                // 0..columns - 1
  int cursor_row = 0;                   // 0..rows - 1
  bool cursor_shown = true;
  int columns = kScreenColumns;  // the screen's size, 1..255 each way (80x25 unless given)
  int rows = kScreenRows;
};

// The renderer's record. Start it with ResetRenderer; only the routines declared here change
// it. The terminal backend and the hand-back read it: the size, the offset, the use, the front
// copy.
struct Renderer {
  ColorMode color_mode = ColorMode::kColor;
  GlyphMode glyph_mode = GlyphMode::kUtf8;
  TerminalUse use;
  TerminalErase erase;
  int terminal_rows = kScreenRows;  // the terminal's size in cells
  int terminal_columns = kScreenColumns;
  // The size of the screen shown (the front copy's), 1..255 each way: the last frame's image.
  int screen_columns = kScreenColumns;
  int screen_rows = kScreenRows;
  // Where the screen's top-left cell stands on the terminal, 0-based: 0, 0 unless centred on a
  // larger terminal.
  int offset_row = 0;
  int offset_column = 0;
  // The next frame first enters the alternate screen and turns mouse reports on (at the start
  // and after a resume), for a use that has either.
  bool modes_pending = false;
  // Front copy: per cell of the screen, row by row, the glyph byte and the style actually shown
  // (after the monochrome mapping, so attributes that look alike compare equal).
  std::vector<std::uint8_t> front_glyph =
      std::vector<std::uint8_t>(static_cast<std::size_t>(kScreenColumns * kScreenRows));
  std::vector<std::uint8_t> front_style =
      std::vector<std::uint8_t>(static_cast<std::size_t>(kScreenColumns * kScreenRows));
  bool front_known = false;   // false: the next frame redraws every cell
  bool drawn = false;         // a frame was sent since the start: the program shows something
  bool clear_first = false;   // the next frame first clears the terminal's visible area
  bool notice_shown = false;  // the "enlarge the terminal" notice is what the terminal shows
  // What the program drew is in view (since the first frame after the start or a hand-back): a
  // use that erases at the end clears it in place, never into the terminal's history.
  bool frame_in_view = false;
  bool cursor_query_pending = false;  // the next frame asks about the cursor (ask_cursor)
  bool answers_awaited = false;       // asked, and the attributes' report has not come yet
  int found_cursor_shown = -1;        // the cursor as found: 1 shown, 0 hidden, -1 not known
  int term_cursor_row = -1;           // where the terminal's cursor is; -1 unknown
  int term_cursor_column = -1;  // 0..screen_columns - 1, screen_columns after the last; -1 unknown
  int term_cursor_shown = -1;   // 1 shown, 0 hidden, -1 unknown
  int term_style = -1;          // the style the terminal is set to; -1 unknown
};

// Starts a renderer for a terminal that shows unknown content: the first frame enters the
// alternate screen and turns mouse reports on where the use asks for them (and asks about the
// cursor where it asks for that), clears the visible
// area and draws every cell. Until then the program has shown nothing, and a hand-back leaves
// the cursor where it is.
void ResetRenderer(Renderer& renderer, ColorMode color_mode, GlyphMode glyph_mode,
                   const TerminalUse& use = {}, const TerminalErase& erase = {});
// Records the terminal's size; a change makes the next frame a full redraw, with the screen
// placed anew in the middle for a centred use.
void SetRendererTerminalSize(Renderer& renderer, int rows, int columns);
// Records the size of the screen to show (RenderFrame takes it from each image as well); a
// change makes the next frame clear the terminal and redraw in full, the screen placed anew.
void SetRendererScreenSize(Renderer& renderer, int columns, int rows);
// Forgets what the terminal shows (whenever another program may have drawn): the next frame
// draws every cell and sets every mode again, without clearing.
void ForgetTerminal(Renderer& renderer);
// Notes that the hand-back's bytes were sent (for a stop, or at the end): the terminal's modes
// are off and nothing the program drew is to be taken away until the next frame. Safe in a
// signal handler.
void NoteHandedBack(Renderer& renderer);
// Prepares the next frame after a resume: it draws every cell and sets every mode again. When
// the stop was handed back (NoteHandedBack), it first enters the alternate screen and turns
// mouse reports on again, as at the start, and clears the area unless what was shown was left
// in view; after a stop that handed nothing back (SIGSTOP) the modes are on still, and entering
// the alternate screen again would lose the normal screen's cursor.
void ResumeRenderer(Renderer& renderer);
// Appends to out the bytes that bring the terminal from the front copy to the image, and makes
// the image the front copy. Nothing is appended when nothing changed. A terminal smaller than
// the screen gets a one-line notice asking to enlarge it to the screen's size instead ("Please
// enlarge the terminal to at least 80x25."), sent once per size (with a second
// line saying that Esc leaves, for a use that names Esc). Runs of blank
// cells are erased rather than written where that is shorter and the terminal fills erased
// cells exactly as the blanks are to look: in the current colours on a terminal that erases
// with its background colour, or, on the monochrome adapter, in normal text; a clear that leaves
// the whole screen in one such blank, where the screen fills the terminal, leaves only the other
// cells to write. No update is longer than writing every changed cell would be.
void RenderFrame(Renderer& renderer, const ScreenImage& image, std::string& out);

// Writes into out (at most capacity bytes) the hand-back of a program whose process group is in
// the background, while another program uses the terminal: only what undoes the program's own
// modes that are still in force (mouse reports off, the alternate screen left, default colours,
// a cursor it hid shown), nothing that moves the cursor or erases; nothing at all when the
// program shows nothing now (before its first frame, or after a hand-back for a stop). Returns
// the length. Allocates nothing and touches no global state, so it may run in a signal handler.
std::size_t FormatBackgroundHandBack(const Renderer& renderer, char* out, std::size_t capacity);

// Notes the terminal's answers to the first frame's query: its report of the cursor's
// visibility (DECRPM's state: 1 or 3 shown, 2 or 4 hidden, anything else not known; -1 none
// came) and whether the report of its attributes, which comes after, has come.
void NoteTerminalAnswers(Renderer& renderer, int cursor_report, bool attributes_reported);

// Room enough for any hand-back sequence.
inline constexpr std::size_t kHandBackBytes = 128 + kScreenSwitchBytes;

// Writes into out (at most capacity bytes) the sequence that hands the terminal back, mouse
// reports turned off first where they were on. Before the first frame, when the program has
// shown nothing yet, only default colours and a visible cursor. On the alternate screen: the
// string that leaves it, which brings the normal screen back with its contents and its cursor,
// then default colours and a visible cursor. On the normal screen with clear_at_end: default
// colours, the visible area erased in place (not scrolled into the terminal's history), the
// cursor home and visible. Otherwise what was shown stays:
// default colours, a visible cursor, and the cursor at the start of the line below the lowest shown
// row holding anything but blanks in attribute 07h (below the screen's last row, a line break moves
// it on, scrolling the terminal by one line from its last row). terminal_rows and terminal_columns
// give the terminal's size at this moment (0 when unknown: the size last recorded counts): a
// terminal found smaller than the screen that does not show the notice yet (it shrank after the
// last update) is cleared and gets the notice first, so that no half-drawn screen is left, and the
// cursor goes below the notice. Returns the length. Allocates nothing and touches no global state,
// so it may run in a signal handler.
std::size_t FormatHandBack(const Renderer& renderer, int terminal_rows, int terminal_columns,
                           char* out, std::size_t capacity);

}  // namespace console
