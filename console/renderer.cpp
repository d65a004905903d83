// The terminal renderer: a cell diff between the front copy and the emulated screen, sent as
// cursor moves, SGR changes and glyphs in one string, and the pieces of it that the hand-back
// shares (renderer_internal.h).
#include "console/renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "console/renderer_internal.h"
#include "dos/code_page.h"

namespace console {

namespace {

// One glyph as the bytes that show it (at most 3 for code page 437's UTF-8 forms).
struct GlyphBytes {
  char bytes[3] = {};
  std::uint8_t length = 0;
};
using GlyphTable = std::array<GlyphBytes, 256>;

// The UTF-8 form of every byte's glyph.
constexpr GlyphTable BuildUtf8Glyphs() {
  GlyphTable table{};
  for (int b = 0; b < 256; ++b) {
    GlyphBytes& g = table[b];
    g.length =
        static_cast<std::uint8_t>(dos::EncodeGlyphUtf8(static_cast<std::uint8_t>(b), g.bytes));
  }
  return table;
}

// The ASCII stand-ins for terminals in an 8-bit character set: printable ASCII as itself,
// vertical box lines as '|', horizontal ones as '-', the other box pieces as '+', blanks as
// spaces and every other glyph as '?'.
constexpr GlyphTable BuildEightBitGlyphs() {
  GlyphTable table{};
  for (int b = 0; b < 256; ++b) {
    char c = '?';
    if (b >= 0x20 && b < 0x7F) {
      c = static_cast<char>(b);
    } else if (b == 0x00 || b == 0xFF) {
      c = ' ';
    } else if (b == 0xB3 || b == 0xBA) {
      c = '|';
    } else if (b == 0xC4 || b == 0xCD) {
      c = '-';
    } else if (b >= 0xB4 && b <= 0xDA) {
      c = '+';
    }
    table[b].bytes[0] = c;
    table[b].length = 1;
  }
  return table;
}

constexpr GlyphTable kUtf8Glyphs = BuildUtf8Glyphs();
constexpr GlyphTable kEightBitGlyphs = BuildEightBitGlyphs();

// The ANSI colour index of a DOS colour index 0..7 (red and blue bits swapped).
constexpr std::array<std::uint8_t, 8> kDosToAnsiColor = {0, 4, 2, 6, 1, 5, 3, 7};

// Monochrome styles: which of the terminal's plain attributes a cell needs.
constexpr std::uint8_t kMonoBold = 0x01;
constexpr std::uint8_t kMonoUnderline = 0x02;
constexpr std::uint8_t kMonoReverse = 0x04;
constexpr std::uint8_t kMonoBlink = 0x08;

// Appends a non-negative number in decimal.
void AppendNumber(int n, std::string& out) {
  char digits[12];
  out.append(digits, PutNumber(n, digits, 0, sizeof digits));
}

// The SGR number of a DOS foreground colour 0..15: the intense ones are the bright colours.
int ForegroundSgr(int fg) {
  return ((fg & 0x08) ? 90 : 30) + kDosToAnsiColor[fg & 0x07];
}

// The SGR number of a DOS background colour 0..7.
int BackgroundSgr(int bg) {
  return 40 + kDosToAnsiColor[bg & 0x07];
}

// A colour as 8-bit red, green and blue.
struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// The 16 DOS colours as the VGA adapter shows them in its text modes with the palette it starts
// with, by DOS colour index. Its converter takes 6 bits per primary, and that palette uses only
// the levels 0, 21, 42 and 63 of them (0, 85, 170 and 255 of 255, scaled by 255/63): the low
// eight colours at 42, the intense ones adding 21 to every primary, and brown taking half green
// (21) where the colour bits alone would make a dark yellow.
constexpr std::array<Rgb, 16> kVgaColors = {{
    {0, 0, 0},        // 0 black
    {0, 0, 170},      // 1 blue
    {0, 170, 0},      // 2 green
    {0, 170, 170},    // 3 cyan
    {170, 0, 0},      // 4 red
    {170, 0, 170},    // 5 magenta
    {170, 85, 0},     // 6 brown
    {170, 170, 170},  // 7 light grey
    {85, 85, 85},     // 8 dark grey
    {85, 85, 255},    // 9 light blue
    {85, 255, 85},    // 10 light green
    {85, 255, 255},   // 11 light cyan
    {255, 85, 85},    // 12 light red
    {255, 85, 255},   // 13 light magenta
    {255, 255, 85},   // 14 yellow
    {255, 255, 255},  // 15 white
}};

// Appends the SGR parameters of a DOS colour 0..15 in its exact VGA value: base 38 for the
// foreground, 48 for the background, then 2 and the three primaries.
void AppendExactColor(int base, int color, std::string& out) {
  const Rgb& rgb = kVgaColors[color & 0x0F];
  AppendNumber(base, out);
  out += ";2;";
  AppendNumber(rgb.red, out);
  out += ';';
  AppendNumber(rgb.green, out);
  out += ';';
  AppendNumber(rgb.blue, out);
}

// Appends the SGR parameters of a style's foreground 0..15, as the terminal's palette or in the
// exact colours as the use asks.
void AppendForeground(const TerminalUse& use, int fg, std::string& out) {
  if (use.exact_colors) {
    AppendExactColor(38, fg, out);
  } else {
    AppendNumber(ForegroundSgr(fg), out);
  }
}

// Appends the SGR parameters of a style's background 0..7 (bit 7 of the attribute blinks
// instead), as the terminal's palette or in the exact colours as the use asks.
void AppendBackground(const TerminalUse& use, int bg, std::string& out) {
  if (use.exact_colors) {
    AppendExactColor(48, bg & 0x07, out);
  } else {
    AppendNumber(BackgroundSgr(bg), out);
  }
}

// Appends the SGR parameters that set one style from scratch (after a 0).
void AppendStyleParams(const Renderer& r, std::uint8_t style, std::string& out) {
  if (r.color_mode == ColorMode::kColor) {
    out += ';';
    AppendForeground(r.use, style & 0x0F, out);
    out += ';';
    AppendBackground(r.use, (style >> 4) & 0x07, out);
    if (style & 0x80) out += ";5";
    return;
  }
  if (style & kMonoBold) out += ";1";
  if (style & kMonoUnderline) out += ";4";
  if (style & kMonoReverse) out += ";7";
  if (style & kMonoBlink) out += ";5";
}

// Appends the SGR parameters that change only what differs between two styles.
void AppendStyleChange(const Renderer& r, std::uint8_t from, std::uint8_t to, std::string& out) {
  if (r.color_mode == ColorMode::kColor) {
    if ((from & 0x0F) != (to & 0x0F)) {
      out += ';';
      AppendForeground(r.use, to & 0x0F, out);
    }
    if ((from & 0x70) != (to & 0x70)) {
      out += ';';
      AppendBackground(r.use, (to >> 4) & 0x07, out);
    }
    if ((from & 0x80) != (to & 0x80)) out += (to & 0x80) ? ";5" : ";25";
    return;
  }
  const std::uint8_t changed = from ^ to;
  if (changed & kMonoBold) out += (to & kMonoBold) ? ";1" : ";22";
  if (changed & kMonoUnderline) out += (to & kMonoUnderline) ? ";4" : ";24";
  if (changed & kMonoReverse) out += (to & kMonoReverse) ? ";7" : ";27";
  if (changed & kMonoBlink) out += (to & kMonoBlink) ? ";5" : ";25";
}

// Sets the terminal to a style with the shorter of a reset-and-set and a change of what differs.
void SetStyle(Renderer& r, std::uint8_t style, std::string& out) {
  if (r.term_style == style) return;
  std::string full = "0";
  AppendStyleParams(r, style, full);
  std::string params;
  if (r.term_style >= 0) {
    AppendStyleChange(r, static_cast<std::uint8_t>(r.term_style), style, params);
    params.erase(0, 1);  // the leading ';'
  }
  out += "\x1b[";
  out += (r.term_style < 0 || full.size() <= params.size()) ? full : params;
  out += 'm';
  r.term_style = style;
}

// A place of the terminal's cursor on the screen: its row and column, 0-based, the column one
// past the last after writing the last column; -1 when unknown.
struct Place {
  int row;
  int column;
};

// Where the terminal's cursor is now.
Place CursorPlace(const Renderer& r) {
  return {r.term_cursor_row, r.term_cursor_column};
}

// The number of decimal digits of a non-negative number.
std::size_t DigitCount(int n) {
  std::size_t count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

// The ways to move the cursor to a cell.
enum class MoveKind : std::uint8_t {
  kNone,      // it is there already
  kPosition,  // an absolute position: CSI row ; column H, the numbers left out where 1
  kReturn,    // a carriage return, to the start of its row
  kNextLine,  // a carriage return and a line feed, to the start of the next row
  kAlong,     // along its row: CSI n C or CSI n D, the number left out where 1
};

// A cursor move and its length in bytes.
struct Move {
  MoveKind kind = MoveKind::kNone;
  std::size_t size = 0;
};

// The cheapest move of the cursor from a place to the given cell of the screen: an absolute
// position (the screen's offset on the terminal added), a carriage return, a line break to the
// next row's start, or a move along the row. A carriage return goes to the terminal's first
// column, so it serves only a screen that stands there. Worked out without building the bytes,
// so that a move can be priced cheaply.
Move ChooseMove(const Renderer& r, Place from, int row, int column) {
  if (from.row == row && from.column == column) return {};
  const int terminal_row = row + r.offset_row;
  const int terminal_column = column + r.offset_column;
  std::size_t position = 3;  // CSI and H
  if (terminal_row != 0 || terminal_column != 0) {
    position += DigitCount(terminal_row + 1);
    if (terminal_column != 0) position += 1 + DigitCount(terminal_column + 1);
  }
  Move best{MoveKind::kPosition, position};
  auto consider = [&best](MoveKind kind, std::size_t size) {
    if (size < best.size) best = {kind, size};
  };
  const bool known = from.row >= 0 && from.column >= 0;
  const bool at_left_edge = column == 0 && r.offset_column == 0;
  if (known && at_left_edge && row == from.row) consider(MoveKind::kReturn, 1);
  if (known && at_left_edge && row == from.row + 1) consider(MoveKind::kNextLine, 2);
  if (known && row == from.row && from.column < r.screen_columns) {
    // After the last column the cursor's place differs between terminals: only absolute
    // moves and carriage returns are safe from there.
    const int distance = column > from.column ? column - from.column : from.column - column;
    consider(MoveKind::kAlong, 3 + (distance > 1 ? DigitCount(distance) : 0));
  }
  return best;
}

// Appends the bytes of a move from a place to a cell that ChooseMove chose.
void AppendMove(const Renderer& r, Move move, Place from, int row, int column, std::string& out) {
  switch (move.kind) {
    case MoveKind::kNone:
      return;
    case MoveKind::kPosition: {
      const int terminal_row = row + r.offset_row;
      const int terminal_column = column + r.offset_column;
      out += "\x1b[";
      if (terminal_row != 0 || terminal_column != 0) {
        AppendNumber(terminal_row + 1, out);
        if (terminal_column != 0) {
          out += ';';
          AppendNumber(terminal_column + 1, out);
        }
      }
      out += 'H';
      return;
    }
    case MoveKind::kReturn:
      out += '\r';
      return;
    case MoveKind::kNextLine:
      out += "\r\n";
      return;
    case MoveKind::kAlong: {
      const int delta = column - from.column;
      out += "\x1b[";
      if (delta > 1 || delta < -1) AppendNumber(delta > 0 ? delta : -delta, out);
      out += delta > 0 ? 'C' : 'D';
      return;
    }
  }
}

// Moves the terminal's cursor to a cell and notes where it is.
void MoveCursor(Renderer& r, int row, int column, std::string& out) {
  AppendMove(r, ChooseMove(r, CursorPlace(r), row, column), CursorPlace(r), row, column, out);
  r.term_cursor_row = row;
  r.term_cursor_column = column;
}

constexpr std::size_t kNoBridge = static_cast<std::size_t>(-1);

// The bytes of writing again, as they are and in the terminal's current style, the cells from a
// place to a later cell of its row: at most four, all shown in that style; kNoBridge otherwise.
// Where such a bridge is shorter than a cursor move it is the one place where cells that did
// not change are sent: the picture is the same and the update is shorter.
std::size_t BridgeBytes(const Renderer& r, const GlyphTable& glyphs, Place from, int row,
                        int column) {
  if (from.row != row || from.column < 0 || from.column >= column || column - from.column > 4) {
    return kNoBridge;
  }
  std::size_t bytes = 0;
  for (int c = from.column; c < column; ++c) {
    const int i = row * r.screen_columns + c;
    if (r.front_style[i] != r.term_style) return kNoBridge;
    bytes += glyphs[r.front_glyph[i]].length;
  }
  return bytes;
}

// The bytes that take the cursor from a place to a cell the way DrawCells does: the shorter of
// a bridge and a move.
std::size_t ReachBytes(const Renderer& r, const GlyphTable& glyphs, Place from, int row,
                       int column) {
  return std::min(ChooseMove(r, from, row, column).size, BridgeBytes(r, glyphs, from, row, column));
}

// Takes the cursor to a cell the way ReachBytes prices it and notes where it is.
void ReachCell(Renderer& r, const GlyphTable& glyphs, int row, int column, std::string& out) {
  const Move move = ChooseMove(r, CursorPlace(r), row, column);
  if (BridgeBytes(r, glyphs, CursorPlace(r), row, column) < move.size) {
    for (int c = r.term_cursor_column; c < column; ++c) {
      const std::uint8_t glyph = r.front_glyph[row * r.screen_columns + c];
      out.append(glyphs[glyph].bytes, glyphs[glyph].length);
    }
  } else {
    AppendMove(r, move, CursorPlace(r), row, column, out);
  }
  r.term_cursor_row = row;
  r.term_cursor_column = column;
}

// Appends a glyph and advances the tracked cursor.
void WriteGlyph(Renderer& r, const GlyphTable& glyphs, std::uint8_t glyph, std::string& out) {
  out.append(glyphs[glyph].bytes, glyphs[glyph].length);
  ++r.term_cursor_column;
}

constexpr std::string_view kNoticeStart = "Please enlarge the terminal to at least ";
constexpr std::string_view kNoticeHint = "Press Esc to leave.";

// Appends the bytes that erase the visible area and put the cursor home. The first clear after
// the start or a resume may scroll what another program showed into the terminal's history,
// where terminals keep what they clear (the user can still scroll back to it); once the
// program's own frame is in view, a use that erases at the end so as to leave nothing erases in
// place, so that no frame of it is kept there either.
void AppendClear(const Renderer& r, std::string& out) {
  if (!r.use.clear_at_end || !r.frame_in_view) {
    out += "\x1b[H\x1b[2J";
    return;
  }
  out += kEraseInPlace;
}

// Shows the notice that asks for a larger terminal, cut to the terminal's width.
void ShowNotice(Renderer& r, std::string& out) {
  out += "\x1b[0m";
  AppendClear(r, out);
  char notice[kNoticeBytes];
  out.append(notice, FormatNotice(r, r.terminal_columns, notice, sizeof notice));
  const std::string_view hint = NoticeHintFor(r.use, r.terminal_rows, r.terminal_columns);
  if (!hint.empty()) {
    out += "\r\n";
    out += hint;
  }
  // What the terminal shows is unknown from here, all but the notice and the cursor's
  // visibility, which the notice leaves as it was.
  const int cursor_shown = r.term_cursor_shown;
  ForgetTerminal(r);
  r.term_cursor_shown = cursor_shown;
  r.notice_shown = true;
}

// Places the screen on the terminal: in the middle of a larger terminal for a centred use
// (rounded towards the top-left), otherwise, and on a terminal too small for it, at the
// top-left corner.
void PlaceScreen(Renderer& r) {
  r.offset_row = 0;
  r.offset_column = 0;
  if (!r.use.centered || IsTooSmall(r, r.terminal_rows, r.terminal_columns)) return;
  r.offset_row = (r.terminal_rows - r.screen_rows) / 2;
  r.offset_column = (r.terminal_columns - r.screen_columns) / 2;
}

// Appends the bytes that enter the alternate screen and turn mouse reports on, as the use asks,
// and the query about the cursor where it is due: after the switch, so that a terminal that
// takes the query's bytes for text shows them where the clear that follows takes them away,
// and before the cursor is hidden, so that the answer tells how the program found it.
void EnterModes(Renderer& r, std::string& out) {
  if (UsesAlternateScreen(r.use)) out += SwitchString(r.use.enter_alternate);
  if (r.use.mouse) out += kMouseOn;
  r.modes_pending = false;
  if (r.cursor_query_pending) {
    out += kCursorQuery;
    r.cursor_query_pending = false;
    r.answers_awaited = true;
  }
}

// The cells as the terminal is to show them.
using Wanted = std::vector<Display>;
// For each cell, the first cell at or after it that an update must send; the cell count for
// none.
using NextChange = std::vector<std::int32_t>;

// The working room of a frame, kept from one frame to the next so that a frame allocates
// nothing once the screen's size is known (and nothing of the largest mode's size stands on
// the stack).
struct FrameRoom {
  Wanted wanted;    // one per cell of the screen
  NextChange next;  // one per cell of the screen, and one more
};

FrameRoom frame_room;

// The number of cells of the renderer's screen.
int CellCount(const Renderer& r) {
  return r.screen_columns * r.screen_rows;
}

// True when cells erased with the terminal set to a style look exactly like blanks written in
// it. On the monochrome adapter that is normal text alone, the terminal's default colours: its
// other styles are attributes (intense, underline, reverse, blink), which terminals carry into
// erased cells differently or not at all. In colour it takes a terminal that erases with the
// current background (without, erased cells take the default colours, which no attribute
// gives), and a style that does not blink.
bool ErasesAs(const Renderer& r, std::uint8_t style) {
  if (r.color_mode == ColorMode::kMonochrome) return style == 0;
  return r.erase.current_background && (style & 0x80) == 0;
}

// Works out how every cell of the image is to look; 00h counts as the space, so that blanks
// that look alike compare equal.
void WantedCells(const Renderer& r, const ScreenImage& image, Wanted& wanted) {
  const int cell_count = CellCount(r);
  wanted.resize(static_cast<std::size_t>(cell_count));
  Display* const cells = wanted.data();  // a plain pointer, as in EraseIfShorter
  for (int i = 0; i < cell_count; ++i) {
    Display d = DisplayOf(r.color_mode, image.cells[2 * i], image.cells[2 * i + 1]);
    if (IsBlankGlyph(d.glyph)) d.glyph = 0x20;
    cells[i] = d;
  }
}

// True when the terminal does not show a cell as wanted yet.
bool IsChanged(const Renderer& r, const Wanted& wanted, int i) {
  return !r.front_known || r.front_glyph[i] != wanted[i].glyph ||
         r.front_style[i] != wanted[i].style;
}

// Clears the terminal's visible area and puts the cursor home, with the terminal set to a style
// whose blank the front copy then holds in every cell, or (-1) to the default colours with
// every cell left to be drawn, as after a clear in colour mode, where they are no style of the
// screen's.
void ClearArea(Renderer& r, int style, std::string& out) {
  const bool monochrome = r.color_mode == ColorMode::kMonochrome;
  if (style < 0) {
    out += "\x1b[0m";
    AppendClear(r, out);
    r.term_style = monochrome ? 0 : -1;  // plain = monochrome normal
  } else {
    SetStyle(r, static_cast<std::uint8_t>(style), out);
    AppendClear(r, out);
  }
  r.front_known = style >= 0;
  if (r.front_known) {
    std::fill(r.front_glyph.begin(), r.front_glyph.end(), 0x20);
    std::fill(r.front_style.begin(), r.front_style.end(), static_cast<std::uint8_t>(style));
  }
  // The clear leaves the cursor home, which is the screen's top-left cell only when the
  // screen stands at the terminal's corner.
  const bool home_is_origin = r.offset_row == 0 && r.offset_column == 0;
  r.term_cursor_row = home_is_origin ? 0 : -1;
  r.term_cursor_column = home_is_origin ? 0 : -1;
}

// The style a clear can leave in every cell for the image: the one that most of its blanks are
// to show, where erasing gives exactly those blanks and the clear reaches no cell beyond the
// screen that it would colour (on a terminal larger than the screen, only the default colours
// may be cleared with); -1 when there is none.
int ClearStyleFor(const Renderer& r, const Wanted& wanted) {
  if (r.color_mode == ColorMode::kMonochrome) return 0;
  const bool fills_terminal = r.offset_row == 0 && r.offset_column == 0 &&
                              r.terminal_rows == r.screen_rows &&
                              r.terminal_columns == r.screen_columns;
  if (!fills_terminal || !r.erase.current_background) return -1;
  std::array<int, 256> blanks{};
  for (const Display& d : wanted) {
    if (d.glyph == 0x20 && ErasesAs(r, d.style)) ++blanks[d.style];
  }
  const auto most = std::max_element(blanks.begin(), blanks.end());
  return *most > 0 ? static_cast<int>(most - blanks.begin()) : -1;
}

// The bytes that take the cursor from a place to where the update goes on after a cell: the
// next cell to send, or at the end the screen's cursor when it is shown (nothing when hidden).
std::size_t OnwardBytes(const Renderer& r, const GlyphTable& glyphs, const ScreenImage& image,
                        Place from, int next) {
  if (next < CellCount(r)) {
    return ReachBytes(r, glyphs, from, next / r.screen_columns, next % r.screen_columns);
  }
  if (!image.cursor_shown) return 0;
  return ChooseMove(r, from, std::clamp(image.cursor_row, 0, r.screen_rows - 1),
                    std::clamp(image.cursor_column, 0, r.screen_columns - 1))
      .size;
}

// With the cursor on cell i, a blank in a style that erases as it is to look (ErasesAs), and
// the terminal set to that style, erases the run of blanks that starts there when that is
// shorter than writing its changed cells; returns how many cells the erase covered, 0 when the
// cells are to be written. The erase reaches the end of the line (CSI K) when the run does and
// the screen's last column is the terminal's, or covers the run up to its last changed cell
// (CSI n X) where the terminal can do that. Writing leaves the cursor after the last changed
// cell, erasing leaves it where it is, so the price of each includes the way on to the next
// cell to send: the update after the run is then the same either way, and an erase never makes
// an update longer than writing would.
int EraseIfShorter(Renderer& r, const GlyphTable& glyphs, const Wanted& wanted,
                   const NextChange& next, const ScreenImage& image, int i, int row,
                   std::string& out) {
  const Display d = wanted[i];
  const int columns = r.screen_columns;
  const int row_start = row * columns;
  const int row_end = row_start + columns;
  int end = i + 1;  // the run: the cells from i on that are to show the same blank
  while (end < row_end && wanted[end].glyph == 0x20 && wanted[end].style == d.style)
    ++end;
  int last = i;  // the run's last changed cell
  while (next[last + 1] < end)
    last = next[last + 1];
  const bool to_line_end =
      r.erase.line_end && end == row_end && r.offset_column + columns == r.terminal_columns;
  if (!to_line_end && !r.erase.characters) return 0;
  std::string erase = "\x1b[";
  int cells = row_end - i;
  if (to_line_end) {
    erase += 'K';
  } else {
    cells = last - i + 1;
    if (cells > 1) AppendNumber(cells, erase);
    erase += 'X';
  }

  // Writing: the changed cells one after another, each reached from the one before.
  std::size_t write_bytes = glyphs[0x20].length;
  Place at{row, i - row_start + 1};
  for (int c = next[i + 1]; c <= last; c = next[c + 1]) {
    write_bytes += ReachBytes(r, glyphs, at, row, c - row_start) + glyphs[0x20].length;
    at.column = c - row_start + 1;
  }
  write_bytes += OnwardBytes(r, glyphs, image, at, next[last + 1]);

  // Erasing: the front copy takes the erased cells (they may bridge the way on), and gives
  // them back when writing wins.
  // Through plain pointers: a byte store through the vector could change its own pointer, as
  // far as the compiler knows, which would have it load that pointer again for every cell.
  std::uint8_t* const run_glyph = r.front_glyph.data() + i;
  std::uint8_t* const run_style = r.front_style.data() + i;
  std::array<std::uint8_t, kMaxScreenColumns> saved_glyph;  // only the first cells are used
  std::array<std::uint8_t, kMaxScreenColumns> saved_style;
  std::copy_n(run_glyph, cells, saved_glyph.begin());
  std::copy_n(run_style, cells, saved_style.begin());
  std::fill_n(run_glyph, cells, 0x20);
  std::fill_n(run_style, cells, d.style);
  const std::size_t erase_bytes =
      erase.size() + OnwardBytes(r, glyphs, image, CursorPlace(r), next[last + 1]);
  if (erase_bytes < write_bytes) {
    out += erase;
    return cells;
  }
  std::copy_n(saved_glyph.begin(), cells, run_glyph);
  std::copy_n(saved_style.begin(), cells, run_style);
  return 0;
}

// Sends every cell the terminal does not show as wanted yet, then places the cursor, and makes
// the wanted cells the front copy.
void DrawCells(Renderer& r, const GlyphTable& glyphs, const Wanted& wanted,
               const ScreenImage& image, std::string& out) {
  const int cell_count = CellCount(r);
  const int columns = r.screen_columns;
  NextChange& next = frame_room.next;
  next.resize(static_cast<std::size_t>(cell_count) + 1);
  next[cell_count] = cell_count;
  for (int i = cell_count - 1; i >= 0; --i)
    next[i] = IsChanged(r, wanted, i) ? i : next[i + 1];

  // The row is followed as the cells go by rather than divided out of each cell's index.
  int row = 0;
  int row_start = 0;
  for (int i = next[0]; i < cell_count; i = next[i + 1]) {
    while (i >= row_start + columns) {
      ++row;
      row_start += columns;
    }
    const Display d = wanted[i];
    const int column = i - row_start;
    // Most cells follow the one written before in the same style: those need neither.
    if (r.term_cursor_row != row || r.term_cursor_column != column) {
      ReachCell(r, glyphs, row, column, out);
    }
    if (r.term_style != d.style) SetStyle(r, d.style, out);
    if (d.glyph == 0x20 && ErasesAs(r, d.style)) {
      const int erased = EraseIfShorter(r, glyphs, wanted, next, image, i, row, out);
      if (erased > 0) {
        i += erased - 1;
        continue;
      }
    }
    WriteGlyph(r, glyphs, d.glyph, out);
    r.front_glyph[i] = d.glyph;
    r.front_style[i] = d.style;
  }
  r.front_known = true;

  if (image.cursor_shown) {
    const int row = std::clamp(image.cursor_row, 0, r.screen_rows - 1);
    const int column = std::clamp(image.cursor_column, 0, r.screen_columns - 1);
    MoveCursor(r, row, column, out);
    if (r.term_cursor_shown != 1) {
      out += "\x1b[?25h";
      r.term_cursor_shown = 1;
    }
  }
}

}  // namespace

Display DisplayOf(ColorMode mode, std::uint8_t ch, std::uint8_t attr) {
  if (mode == ColorMode::kColor) return {ch, attr};
  const int fg = attr & 0x07;
  const int bg = (attr >> 4) & 0x07;
  const std::uint8_t blink = (attr & 0x80) ? kMonoBlink : 0;
  const std::uint8_t bold = (attr & 0x08) ? kMonoBold : 0;
  if (fg == 0 && bg == 7) return {ch, static_cast<std::uint8_t>(kMonoReverse | blink)};
  if (fg == 0) return {0x20, 0};  // invisible: shown as a blank
  if (fg == 1) return {ch, static_cast<std::uint8_t>(kMonoUnderline | bold | blink)};
  return {ch, static_cast<std::uint8_t>(bold | blink)};
}

bool IsBlankGlyph(std::uint8_t glyph) {
  return glyph == 0x20 || glyph == 0x00;
}

bool IsTooSmall(const Renderer& renderer, int rows, int columns) {
  return rows < renderer.screen_rows || columns < renderer.screen_columns;
}

std::size_t FormatNotice(const Renderer& renderer, int columns, char* out, std::size_t capacity) {
  char full[kNoticeBytes];
  std::size_t length = 0;
  for (const char c : kNoticeStart)
    full[length++] = c;
  length = PutNumber(renderer.screen_columns, full, length, sizeof full);
  full[length++] = 'x';
  length = PutNumber(renderer.screen_rows, full, length, sizeof full);
  full[length++] = '.';
  const std::size_t shown =
      std::min({length, capacity, static_cast<std::size_t>(columns > 0 ? columns : 0)});
  for (std::size_t i = 0; i < shown; ++i)
    out[i] = full[i];
  return shown;
}

std::string_view NoticeHintFor(const TerminalUse& use, int rows, int columns) {
  if (!use.notice_names_esc || rows < 2) return {};
  return kNoticeHint.substr(0, static_cast<std::size_t>(columns > 0 ? columns : 0));
}

std::string_view CursorAsFound(const Renderer& renderer) {
  return renderer.found_cursor_shown == 0 ? "\x1b[?25l" : "\x1b[?25h";
}

void NoteTerminalAnswers(Renderer& renderer, int cursor_report, bool attributes_reported) {
  if (cursor_report == 1 || cursor_report == 3) renderer.found_cursor_shown = 1;
  if (cursor_report == 2 || cursor_report == 4) renderer.found_cursor_shown = 0;
  if (attributes_reported) renderer.answers_awaited = false;
}

bool UsesAlternateScreen(const TerminalUse& use) {
  return use.enter_alternate[0] != '\0' && use.leave_alternate[0] != '\0';
}

std::string_view SwitchString(const char (&text)[kScreenSwitchBytes]) {
  std::size_t length = 0;
  while (length < kScreenSwitchBytes && text[length] != '\0')
    ++length;
  return {text, length};
}

std::size_t PutNumber(int n, char* out, std::size_t length, std::size_t capacity) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0 && length < capacity)
    out[length++] = digits[--count];
  return length;
}

bool KeepsScreenShown(const TerminalUse& use) {
  return !UsesAlternateScreen(use) && !use.clear_at_end;
}

void ResetRenderer(Renderer& renderer, ColorMode color_mode, GlyphMode glyph_mode,
                   const TerminalUse& use, const TerminalErase& erase) {
  const int rows = renderer.terminal_rows;
  const int columns = renderer.terminal_columns;
  renderer = Renderer{};
  renderer.color_mode = color_mode;
  renderer.glyph_mode = glyph_mode;
  renderer.use = use;
  renderer.erase = erase;
  renderer.terminal_rows = rows;
  renderer.terminal_columns = columns;
  renderer.clear_first = true;
  renderer.modes_pending = true;
  renderer.cursor_query_pending = use.ask_cursor;
  PlaceScreen(renderer);
}

void SetRendererTerminalSize(Renderer& renderer, int rows, int columns) {
  if (rows == renderer.terminal_rows && columns == renderer.terminal_columns) return;
  renderer.terminal_rows = rows;
  renderer.terminal_columns = columns;
  PlaceScreen(renderer);
  // A resize may have rewrapped or moved what the terminal showed: start from a clean area.
  renderer.notice_shown = false;
  renderer.clear_first = true;
  ForgetTerminal(renderer);
}

// The front copy is resized where it stands (a new buffer only when it grows), and the
// screen's size is noted only once it is in place, so that the hand-back, which may read both
// from a signal handler, never indexes beyond the buffer it finds.
void SetRendererScreenSize(Renderer& renderer, int columns, int rows) {
  columns = std::clamp(columns, 1, kMaxScreenColumns);
  rows = std::clamp(rows, 1, kMaxScreenRows);
  if (columns == renderer.screen_columns && rows == renderer.screen_rows) return;
  renderer.front_known = false;
  const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  if (cells > renderer.front_glyph.size()) {
    renderer.front_glyph.resize(cells);
    renderer.front_style.resize(cells);
  }
  renderer.screen_columns = columns;
  renderer.screen_rows = rows;
  renderer.front_glyph.resize(cells);
  renderer.front_style.resize(cells);
  PlaceScreen(renderer);
  // What the terminal shows of the old screen may reach beyond the new one: start from a
  // clean area.
  renderer.notice_shown = false;
  renderer.clear_first = true;
  ForgetTerminal(renderer);
}

void ForgetTerminal(Renderer& renderer) {
  renderer.front_known = false;
  renderer.notice_shown = false;  // another program may have drawn over it
  renderer.term_cursor_row = -1;
  renderer.term_cursor_column = -1;
  renderer.term_cursor_shown = -1;
  renderer.term_style = -1;
}

void NoteHandedBack(Renderer& renderer) {
  renderer.modes_pending = true;
  renderer.frame_in_view = false;
}

void ResumeRenderer(Renderer& renderer) {
  ForgetTerminal(renderer);
  if (renderer.modes_pending && !KeepsScreenShown(renderer.use)) {
    // The hand-back for the stop left or erased the screen: start again from a clean area.
    renderer.notice_shown = false;
    renderer.clear_first = true;
  }
}

void RenderFrame(Renderer& renderer, const ScreenImage& image, std::string& out) {
  Renderer& r = renderer;
  r.drawn = true;
  if (r.modes_pending) EnterModes(r, out);
  if (image.columns != r.screen_columns || image.rows != r.screen_rows) {
    SetRendererScreenSize(r, image.columns, image.rows);
  }
  if (IsTooSmall(r, r.terminal_rows, r.terminal_columns)) {
    if (!r.notice_shown) ShowNotice(r, out);
    r.frame_in_view = true;
    return;
  }
  if (r.notice_shown) {
    r.notice_shown = false;
    r.clear_first = true;
  }
  const GlyphTable& glyphs = r.glyph_mode == GlyphMode::kUtf8 ? kUtf8Glyphs : kEightBitGlyphs;

  // Hide the cursor before drawing so it does not flicker across the changes.
  if (!image.cursor_shown && r.term_cursor_shown != 0) {
    out += "\x1b[?25l";
    r.term_cursor_shown = 0;
  }
  Wanted& wanted = frame_room.wanted;
  WantedCells(r, image, wanted);
  if (!r.clear_first) {
    DrawCells(r, glyphs, wanted, image, out);
    r.frame_in_view = true;
    return;
  }
  // After a clear in the default colours every cell is drawn, as without one; a clear that
  // leaves most blanks as they are to be shown leaves only the other cells. The shorter wins.
  r.clear_first = false;
  const int style = ClearStyleFor(r, wanted);
  Renderer blank;
  std::string blank_out;
  if (style >= 0) {
    blank = r;
    ClearArea(blank, style, blank_out);
    DrawCells(blank, glyphs, wanted, image, blank_out);
  }
  const std::size_t start = out.size();
  ClearArea(r, -1, out);
  DrawCells(r, glyphs, wanted, image, out);
  if (style >= 0 && blank_out.size() < out.size() - start) {
    out.resize(start);
    out += blank_out;
    r = blank;
  }
  r.frame_in_view = true;
}

}  // namespace console
