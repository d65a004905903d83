// The renderer under any series of screens: the input chooses the colour and glyph modes, the
// terminal's size, what its erasing does (with or without bce) and how the program uses it
// (the alternate screen, erased at the end, centred, the mouse), then edits cells, attributes
// and the cursor, resizes the terminal down and back up, switches to text modes of other sizes
// (20x4 up to 255x255) with the terminal taking the new size, a larger one or keeping its own,
// makes the renderer forget what the terminal shows (while something else draws on it), stops
// and resumes the program with a hand-back between, and switches colour and glyph modes. Every
// frame's bytes go to a libvterm screen that erases as the terminal does, which must then show
// exactly the emulated screen at its place, glyph by glyph and colour by colour, with the cursor
// where it is; the bytes must be the renderer's own sequences and valid UTF-8, no longer than those
// of the same renderer without erasing, without a carriage return where the screen stands off the
// first column, and a frame with nothing changed must send nothing. Every hand-back must fit its
// room and leave the terminal as the use asks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/renderer.h"
#include "dos/code_page.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/pty_vterm.h"
#include "tests/support/renderer_output.h"

namespace fuzz_check {
namespace {

using console::ColorMode;
using console::GlyphMode;
using test_support::Cell;
using test_support::Color;
using test_support::DescribeCell;

// Steps read from one input at most, so that every case stays quick.
constexpr std::size_t kMaxSteps = 48;
// What the renderer shows on a terminal too small for the screen, before the screen's size.
constexpr std::string_view kNotice = "Please enlarge the terminal to at least ";

// The ANSI colour of each DOS colour 0..7: red and blue trade places.
constexpr std::array<std::uint8_t, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};

// The terminal sizes a case may run in, for the 80x25 screen it starts with: the screen's own,
// and two larger ones (a centred screen stands at 0, 0 on the first and at 2, 10 on the
// second).
struct TerminalSize {
  int rows;
  int columns;
};
constexpr std::array<TerminalSize, 4> kTerminalSizes = {{{25, 80}, {25, 80}, {26, 81}, {30, 100}}};

// The text modes a case may switch to: the default, the smallest and one above it, those of
// VGA and VESA adapters, a large terminal's and the largest.
constexpr std::array<TerminalSize, 8> kModes = {
    {{25, 80}, {4, 20}, {5, 21}, {12, 40}, {43, 132}, {50, 80}, {60, 200}, {255, 255}}};

// The emulated screen the case edits, in the text mode of the moment.
struct Screen {
  int rows = console::kScreenRows;
  int columns = console::kScreenColumns;
  std::vector<std::uint8_t> cells =
      std::vector<std::uint8_t>(static_cast<std::size_t>(console::kScreenBytes));
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_shown = true;

  int Cells() const { return rows * columns; }
  // The screen as the renderer takes it.
  console::ScreenImage Image() const {
    return {cells.data(), cursor_column, cursor_row, cursor_shown, columns, rows};
  }
  // Takes another size as the console does on a resize: the cells that fit keep their place,
  // the new ones are blanks in 07h.
  void SetMode(int new_rows, int new_columns) {
    std::vector<std::uint8_t> moved(static_cast<std::size_t>(new_rows * new_columns * 2));
    for (int row = 0; row < new_rows; ++row) {
      for (int column = 0; column < new_columns; ++column) {
        const auto to = static_cast<std::size_t>(2 * (row * new_columns + column));
        const bool kept = row < rows && column < columns;
        const auto from = static_cast<std::size_t>(2 * (row * columns + column));
        moved[to] = kept ? cells[from] : 0x20;
        moved[to + 1] = kept ? cells[from + 1] : 0x07;
      }
    }
    cells = std::move(moved);
    rows = new_rows;
    columns = new_columns;
  }
};

// The glyph a terminal in an 8-bit character set shows for a byte: printable ASCII as itself,
// blanks as spaces, box lines as | and -, other box pieces as +, everything else as '?'.
std::string EightBitGlyph(std::uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
  if (b == 0x00 || b == 0xFF) return " ";
  if (b == 0xB3 || b == 0xBA) return "|";
  if (b == 0xC4 || b == 0xCD) return "-";
  if (b >= 0xB4 && b <= 0xDA) return "+";
  return "?";
}

// The VGA adapter's text colours by DOS colour index, as 0xRRGGBB, which the exact colours
// show instead of the palette's.
constexpr std::array<std::uint32_t, 16> kVgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A DOS colour 0..15 in its exact VGA value.
Color VgaColor(int index) {
  const std::uint32_t rgb = kVgaRgb[index & 0x0F];
  return {Color::Kind::kRgb, 0, static_cast<std::uint8_t>(rgb >> 16),
          static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

// How a terminal cell must look for a screen cell. In colour every attribute is sent: the
// foreground's intensity bit selects the bright colours (or, with the exact colours, both are
// the VGA adapter's) and bit 7 blinks. A monochrome adapter
// shows black on light grey as reverse video, black on anything else as nothing at all,
// foreground 1 underlined and the rest as normal text, bit 3 intense and bit 7 blinking.
Cell ExpectedCell(ColorMode color, bool exact, GlyphMode glyphs, std::uint8_t ch,
                  std::uint8_t attr) {
  Cell cell;
  cell.blink = (attr & 0x80) != 0;
  if (color == ColorMode::kColor && exact) {
    cell.fg = VgaColor(attr & 0x0F);
    cell.bg = VgaColor((attr >> 4) & 0x07);
  } else if (color == ColorMode::kColor) {
    cell.fg = Color::Indexed(static_cast<std::uint8_t>((attr & 0x08) + kAnsiOfDos[attr & 0x07]));
    cell.bg = Color::Indexed(kAnsiOfDos[(attr >> 4) & 0x07]);
  } else {
    const int fg = attr & 0x07;
    const int bg = (attr >> 4) & 0x07;
    if (fg == 0 && bg == 7) {
      cell.reverse = true;
    } else if (fg == 0) {
      ch = 0x20;
      cell.blink = false;
    } else {
      cell.underline = fg == 1;
      cell.bold = (attr & 0x08) != 0;
    }
  }
  cell.text.clear();
  if (glyphs == GlyphMode::kUtf8) {
    dos::AppendGlyphUtf8(ch, cell.text);
  } else {
    cell.text = EightBitGlyph(ch);
  }
  return cell;
}

// The strings that enter and leave the alternate screen, as an xterm's description gives them.
constexpr std::string_view kEnterAlternate = "\x1b[?1049h\x1b[22;0;0t";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l\x1b[23;0;0t";
constexpr std::string_view kMouseOn = "\x1b[?1000h";
constexpr std::string_view kMouseOff = "\x1b[?1000l";

// The terminal use a choice names: bit 0 the alternate screen, bit 1 erased at the end, bit 2
// centred, bit 3 the mouse, bit 5 the exact colours.
console::TerminalUse UseOf(std::uint8_t bits) {
  console::TerminalUse use;
  if (bits & 1) {
    std::copy(kEnterAlternate.begin(), kEnterAlternate.end(), use.enter_alternate);
    std::copy(kLeaveAlternate.begin(), kLeaveAlternate.end(), use.leave_alternate);
  }
  use.clear_at_end = (bits & 2) != 0;
  use.centered = (bits & 4) != 0;
  use.mouse = (bits & 8) != 0;
  use.exact_colors = (bits & 0x20) != 0;
  return use;
}

// Draws over the terminal the way another program would: cursor moves, colours and text, all
// inside the screen's cells where they stand (from top, left) and never in its last column (so
// nothing wraps or scrolls).
void DrawSomethingElse(InputReader& in, test_support::ScreenView& terminal, const Screen& screen,
                       int top, int left) {
  static constexpr std::array<const char*, 10> kSgr = {"0",  "1",  "4",  "5",   "7",
                                                       "31", "42", "97", "104", "22"};
  const int count = in.Byte() % 8;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t what = in.Byte();
    const int row = in.Byte() % screen.rows;
    const int column = in.Byte() % (screen.columns - 1);
    switch (what % 4) {
      case 0:
        bytes +=
            "\x1b[" + std::to_string(top + row + 1) + ";" + std::to_string(left + column + 1) + "H";
        break;
      case 1:
        bytes += std::string("\x1b[") + kSgr[row % kSgr.size()] + "m";
        break;
      case 2: {
        bytes +=
            "\x1b[" + std::to_string(top + row + 1) + ";" + std::to_string(left + column + 1) + "H";
        const int length = std::min(what / 4, screen.columns - 1 - column);
        for (int k = 0; k < length; ++k)
          bytes += static_cast<char>(0x20 + (what + k * 7) % 95);
        break;
      }
      case 3:
        bytes += (row & 1) ? "\x1b[?25h" : "\x1b[?25l";
        break;
    }
  }
  terminal.Feed(bytes);
}

// The case in progress: the screen, the renderer, and the terminal that shows its bytes.
class RenderRun {
 public:
  RenderRun(TerminalSize size, ColorMode color, GlyphMode glyphs, const console::TerminalUse& use,
            const console::TerminalErase& erase, std::ostringstream& report)
      : size_(size),
        use_(use),
        erase_(erase),
        terminal_(size.rows, size.columns, true),
        erasing_(erase.current_background ? test_support::ErasedCells::kCurrentColours
                                          : test_support::ErasedCells::kDefaultColours),
        report_(report) {
    for (int i = 0; i < screen_.Cells(); ++i) {
      screen_.cells[2 * i] = 0x20;
      screen_.cells[2 * i + 1] = 0x07;
    }
    console::ResetRenderer(renderer_, color, glyphs, use_, erase_);
    Resize(size.rows, size.columns);
  }

  // The parts a step changes, and the terminal's real size.
  Screen& screen() { return screen_; }
  TerminalSize size() const { return size_; }
  console::Renderer& renderer() { return renderer_; }

  // Tells the renderer the terminal's size: its real one, or one too small for the screen.
  // Returns whether the size changed.
  bool Resize(int rows, int columns) {
    if (rows == told_rows_ && columns == told_columns_) return false;
    told_rows_ = rows;
    told_columns_ = columns;
    console::SetRendererTerminalSize(renderer_, rows, columns);
    return true;
  }
  bool ResizeBack() { return Resize(size_.rows, size_.columns); }
  // The program switches to a text mode of another size, and the terminal takes a size of its
  // own at the same time where terminal_rows is above 0 (as one that the program follows
  // does); either way the renderer is told the terminal's real size, which a smaller size told
  // for the notice no longer stands for. Returns whether the renderer's terminal size changed.
  bool SwitchMode(TerminalSize mode, int terminal_rows, int terminal_columns) {
    screen_.SetMode(mode.rows, mode.columns);
    if (terminal_rows > 0) {
      size_ = {terminal_rows, terminal_columns};
      terminal_.Resize(terminal_rows, terminal_columns);
    }
    return ResizeBack();
  }
  // True when the renderer was told a size too small for the screen: it shows the notice.
  bool NoticeShown() const { return told_rows_ < shown_rows_ || told_columns_ < shown_columns_; }

  // Ends the program as it would end and starts it again in other modes.
  void Restart(std::size_t step, ColorMode color, GlyphMode glyphs) {
    HandBack(step);
    console::ResetRenderer(renderer_, color, glyphs, use_, erase_);
  }

  // Another program draws on the terminal, in the place of the screen it shows.
  void DrawOver(InputReader& in) {
    const Place place = ScreenPlace();
    DrawSomethingElse(in, terminal_, shown_, place.row, place.column);
    picture_current_ = false;
  }

  // Renders a frame, shows it, checks what the terminal shows, and checks that rendering the
  // same screen again sends nothing.
  void Frame(std::size_t step) {
    const std::string where = "frame " + std::to_string(step) + ": ";
    // The frame shows the screen in its mode of now, and the notice is for that.
    shown_rows_ = screen_.rows;
    shown_columns_ = screen_.columns;
    // The same renderer as if the terminal could not erase: the bytes may not be more.
    console::Renderer plain = renderer_;
    plain.erase = {};
    std::string plain_out;
    console::RenderFrame(plain, screen_.Image(), plain_out);
    std::string out;
    console::RenderFrame(renderer_, screen_.Image(), out);
    if (out.size() > plain_out.size()) {
      Fail(report_, where + std::to_string(out.size()) + " bytes, " +
                        std::to_string(plain_out.size()) + " without erasing");
    }
    Show(where, out);
    const Place place = ScreenPlace();
    if (!NoticeShown() && place.column != 0 && out.find('\r') != std::string::npos) {
      Fail(report_, where + "a carriage return with the screen off the first column");
    }
    shown_ = screen_;
    picture_current_ = true;
    if (NoticeShown()) {
      CheckNotice(step);
    } else {
      CheckScreen(step, screen_, true);
    }
    if (terminal_.AltScreenActive() != UsesAlternate()) {
      Fail(report_, where + (UsesAlternate() ? "not on" : "on") + " the alternate screen");
    }
    if (mouse_on_ != use_.mouse) {
      Fail(report_, where + "the mouse reports are " + (mouse_on_ ? "on" : "off"));
    }
    std::string again;
    console::RenderFrame(renderer_, screen_.Image(), again);
    if (!again.empty()) {
      Fail(report_,
           where + "the same screen again sent " + std::to_string(again.size()) + " bytes");
      Show(where, again);
    }
  }

  // Hands the terminal back as the backend does for a stop (Ctrl-Z) or at the end, and checks
  // what it shows then: the normal screen, the mouse reports off, a visible cursor, and when the
  // last frame is still what the program shows, the screen as the use leaves it: erased with
  // the cursor home, or in view with the cursor below it.
  void HandBack(std::size_t step) {
    const std::string where = "hand-back after step " + std::to_string(step) + ": ";
    char bytes[4 * console::kHandBackBytes];
    const std::size_t n =
        console::FormatHandBack(renderer_, size_.rows, size_.columns, bytes, sizeof bytes);
    console::NoteHandedBack(renderer_);
    if (n > console::kHandBackBytes) {
      Fail(report_, where + std::to_string(n) + " bytes, more than the room for them");
    }
    Show(where, std::string_view(bytes, n));
    if (terminal_.AltScreenActive()) Fail(report_, where + "still on the alternate screen");
    if (mouse_on_) Fail(report_, where + "the mouse reports are on");
    if (!terminal_.CursorVisible()) Fail(report_, where + "the cursor is hidden");
    const bool current = picture_current_;
    picture_current_ = false;
    if (UsesAlternate() || !current) return;
    if (use_.clear_at_end) {
      for (int row = 0; row < size_.rows; ++row) {
        for (int column = 0; column < size_.columns; ++column)
          CheckCell(step, row, column, Cell{});
      }
      CheckCursorAt(where, 0, 0);
      return;
    }
    if (NoticeShown()) {
      CheckNotice(step);
      CheckCursorAt(where, 1, 0);
      return;
    }
    // Below the lowest row holding anything but blanks in 07h; from below the screen's last
    // row a line break, which scrolls a terminal whose last row that is.
    const Place place = ScreenPlace();
    const int below = place.row + RowsInView();
    if (below < size_.rows) CheckScreen(step, shown_, false);
    CheckCursorAt(where, std::min(below, size_.rows - 1), 0);
  }

 private:
  // Where the screen's top-left cell stands on the terminal: in the middle of a larger one for
  // a centred use (rounded towards the top-left), else at its corner.
  struct Place {
    int row;
    int column;
  };
  Place ScreenPlace() const {
    if (!use_.centered || NoticeShown()) return {0, 0};
    return {(size_.rows - shown_rows_) / 2, (size_.columns - shown_columns_) / 2};
  }

  bool UsesAlternate() const { return use_.enter_alternate[0] != '\0'; }

  // True for a cell shown as a blank in 07h is: 00h or 20h in 07h itself, and on the monochrome
  // adapter, in any attribute shown as normal text, and every invisible cell.
  bool LooksBlankIn07(std::uint8_t ch, std::uint8_t attr) const {
    const bool blank_glyph = ch == 0x00 || ch == 0x20;
    if (renderer_.color_mode == ColorMode::kColor) return blank_glyph && attr == 0x07;
    const int fg = attr & 0x07;
    const int bg = (attr >> 4) & 0x07;
    if (fg == 0) return bg != 7;  // invisible, or else reverse video
    return blank_glyph && fg != 1 && (attr & 0x88) == 0;
  }

  // The rows from the screen's top to the last one of the picture shown holding anything but
  // blanks in 07h.
  int RowsInView() const {
    for (int row = shown_.rows - 1; row >= 0; --row) {
      for (int column = 0; column < shown_.columns; ++column) {
        const int i = 2 * (row * shown_.columns + column);
        if (!LooksBlankIn07(shown_.cells[i], shown_.cells[i + 1])) return row + 1;
      }
    }
    return 0;
  }

  // Feeds bytes to the terminal as it erases, after checking that they hold only the renderer's
  // own sequences, and follows the mouse reports being turned on and off.
  void Show(const std::string& where, std::string_view bytes) {
    std::string why;
    if (!test_support::OnlyRendererControls(bytes, &why, {kEnterAlternate, kLeaveAlternate}))
      Fail(report_, where + why);
    const std::size_t on = bytes.rfind(kMouseOn);
    const std::size_t off = bytes.rfind(kMouseOff);
    if (on != std::string_view::npos || off != std::string_view::npos) {
      mouse_on_ = off == std::string_view::npos || (on != std::string_view::npos && on > off);
    }
    terminal_.Feed(erasing_.Rewrite(bytes));
  }

  // Compares one terminal cell with what it must show; at most a few cells are reported.
  void CheckCell(std::size_t step, int row, int column, const Cell& expected) {
    const Cell got = terminal_.CellAt(row, column);
    if (got == expected || ++cell_faults_ > 4) return;
    Fail(report_, "step " + std::to_string(step) + ": cell " + std::to_string(row) + "," +
                      std::to_string(column) + " shows " + DescribeCell(got) + ", not " +
                      DescribeCell(expected));
  }

  // Checks that the cursor stands at a cell of the terminal.
  void CheckCursorAt(const std::string& where, int row, int column) {
    if (terminal_.CursorRow() != row || terminal_.CursorColumn() != column) {
      Fail(report_, where + "the cursor is at " + std::to_string(terminal_.CursorRow()) + "," +
                        std::to_string(terminal_.CursorColumn()) + ", not " + std::to_string(row) +
                        "," + std::to_string(column));
    }
  }

  // Checks that the terminal shows a screen in its cells at its place, blanks around them, and
  // (with_cursor) the cursor as the screen has it.
  void CheckScreen(std::size_t step, const Screen& screen, bool with_cursor) {
    const Place place = ScreenPlace();
    const Cell blank;
    for (int row = 0; row < size_.rows; ++row) {
      for (int column = 0; column < size_.columns; ++column) {
        const int r = row - place.row;
        const int c = column - place.column;
        if (r < 0 || r >= screen.rows || c < 0 || c >= screen.columns) {
          CheckCell(step, row, column, blank);
          continue;
        }
        const int i = 2 * (r * screen.columns + c);
        CheckCell(step, row, column,
                  ExpectedCell(renderer_.color_mode, renderer_.use.exact_colors,
                               renderer_.glyph_mode, screen.cells[i], screen.cells[i + 1]));
      }
    }
    if (!with_cursor) return;
    const std::string where = "frame " + std::to_string(step) + ": ";
    if (terminal_.CursorVisible() != screen.cursor_shown) {
      Fail(report_, where + "the cursor is " + (terminal_.CursorVisible() ? "shown" : "hidden"));
    }
    if (!screen.cursor_shown) return;
    CheckCursorAt(where, place.row + std::clamp(screen.cursor_row, 0, screen.rows - 1),
                  place.column + std::clamp(screen.cursor_column, 0, screen.columns - 1));
  }

  // Checks that a terminal too small for the screen shows the notice naming the screen's size,
  // cut to its width, on its first row in plain text and nothing else.
  void CheckNotice(std::size_t step) {
    const std::string full = std::string(kNotice) + std::to_string(shown_columns_) + "x" +
                             std::to_string(shown_rows_) + ".";
    const std::string notice = full.substr(0, static_cast<std::size_t>(std::max(told_columns_, 0)));
    for (int row = 0; row < size_.rows; ++row) {
      for (int column = 0; column < size_.columns; ++column) {
        Cell expected;
        if (row == 0 && static_cast<std::size_t>(column) < notice.size())
          expected.text = std::string(1, notice[static_cast<std::size_t>(column)]);
        CheckCell(step, row, column, expected);
      }
    }
  }

  TerminalSize size_;  // the terminal's real size
  console::TerminalUse use_;
  console::TerminalErase erase_;
  Screen screen_;
  Screen shown_;                  // the screen as the last frame showed it
  bool picture_current_ = false;  // the terminal shows that frame still, nothing drawn over it
  console::Renderer renderer_;
  test_support::ScreenView terminal_;
  test_support::EraseModel erasing_;  // what the terminal's erasing leaves
  std::ostringstream& report_;
  int told_rows_ = 0;  // the size the renderer was last told
  int told_columns_ = 0;
  int shown_rows_ = console::kScreenRows;  // the size of the screen the last frame showed
  int shown_columns_ = console::kScreenColumns;
  bool mouse_on_ = false;  // the terminal was last asked to report the mouse
  int cell_faults_ = 0;    // cells reported so far
};

// The colour and glyph modes a choice names.
ColorMode ColorOf(std::uint8_t bits) {
  return (bits & 1) ? ColorMode::kMonochrome : ColorMode::kColor;
}
GlyphMode GlyphsOf(std::uint8_t bits) {
  return (bits & 2) ? GlyphMode::kEightBit : GlyphMode::kUtf8;
}

// A cell index of the screen from two bytes of the input.
int CellIndex(InputReader& in, const Screen& screen) {
  return static_cast<std::uint16_t>(in.Int16()) % screen.Cells();
}

}  // namespace

std::string CheckRender(const std::uint8_t* data, std::size_t size) {
  InputReader in{data, size};
  std::ostringstream report;

  // The first byte: the modes (bits 0-1), the terminal's size (bits 2-3), whether the screen
  // starts with the cursor hidden (bit 4), whether the terminal erases with the current
  // background (bit 5, bce) and characters in place (bit 6, ech); with either it erases to the
  // end of the line (el). With bit 7 a second byte follows: the terminal use (UseOf, bits 0-3
  // and 5), and bit 4 takes erasing to the end of the line away.
  const std::uint8_t head = in.Byte();
  const std::uint8_t use_bits = (head & 0x80) != 0 ? in.Byte() : 0;
  console::TerminalErase erase;
  erase.current_background = (head & 0x20) != 0;
  erase.characters = (head & 0x40) != 0;
  erase.line_end = (head & 0x60) != 0 && (use_bits & 0x10) == 0;
  RenderRun run(kTerminalSizes[(head >> 2) & 3], ColorOf(head), GlyphsOf(head), UseOf(use_bits),
                erase, report);
  Screen& screen = run.screen();
  screen.cursor_shown = (head & 0x10) == 0;
  run.Frame(0);

  // Then the steps, each chosen by one byte: its low three bits the kind, bit 3 set to change
  // more before the next frame, the high four bits a count or a choice.
  for (std::size_t step = 1; step <= kMaxSteps && in.More(); ++step) {
    const std::uint8_t op = in.Byte();
    const int n = op >> 4;
    switch (op & 7) {
      case 0:  // a few cells anywhere
        for (int k = 0; k <= n; ++k) {
          const int i = CellIndex(in, screen);
          screen.cells[2 * i] = in.Byte();
          screen.cells[2 * i + 1] = in.Byte();
        }
        break;
      case 1: {  // a run of cells in one glyph and attribute, as a clear or a bar draws them
        const int start = CellIndex(in, screen);
        const int length = 1 + in.Byte() * 8;
        const std::uint8_t ch = in.Byte();
        const std::uint8_t attr = in.Byte();
        for (int i = start; i < std::min(start + length, screen.Cells()); ++i) {
          screen.cells[2 * i] = ch;
          screen.cells[2 * i + 1] = attr;
        }
        break;
      }
      case 2: {  // a run of cells in a new attribute, their glyphs kept
        const int start = CellIndex(in, screen);
        const int length = 1 + in.Byte();
        const std::uint8_t attr = in.Byte();
        for (int i = start; i < std::min(start + length, screen.Cells()); ++i)
          screen.cells[2 * i + 1] = attr;
        break;
      }
      case 3:  // the cursor, anywhere (a place off the screen is clamped), shown or hidden
        screen.cursor_row = static_cast<std::int8_t>(in.Byte());
        screen.cursor_column = static_cast<std::int8_t>(in.Byte()) + 40;
        screen.cursor_shown = (n & 1) == 0;
        break;
      case 4: {  // the terminal shrinks below the screen's size, or grows back to its own; or
                 // (bit 1 of the count) the program switches to another text mode, and the
                 // terminal keeps its size (bits 2-3: 0), takes the mode's (1), or one a row
                 // and a column larger (2) or larger still (3)
        bool resized = false;
        if (n & 2) {
          const TerminalSize mode = kModes[in.Byte() % kModes.size()];
          const int grow = (n >> 2) & 3;
          constexpr std::array<TerminalSize, 4> kLarger = {{{0, 0}, {0, 0}, {1, 1}, {5, 20}}};
          resized = run.SwitchMode(mode, grow == 0 ? 0 : mode.rows + kLarger[grow].rows,
                                   mode.columns + kLarger[grow].columns);
        } else if (n & 1) {
          resized = run.ResizeBack();
        } else {
          // Below the screen, and never beyond the terminal's real size (a mode may be
          // larger than the terminal).
          const int most_rows = std::min(screen.rows, run.size().rows);
          const int most_columns = std::min(screen.columns, run.size().columns);
          const int rows = in.Byte() % (most_rows + 1);
          resized = run.Resize(
              rows, rows == most_rows ? in.Byte() % most_columns : in.Byte() % (most_columns + 1));
        }
        // A resize may rewrap or move what the terminal showed.
        if (resized) run.DrawOver(in);
        break;
      }
      case 5:  // a stop: handed back (Ctrl-Z) or not (SIGSTOP); the shell draws, then fg
        if (n & 1) {
          run.HandBack(step);
          run.DrawOver(in);
          console::ResumeRenderer(run.renderer());
        } else {
          console::ForgetTerminal(run.renderer());
          run.DrawOver(in);
        }
        break;
      case 6:  // a new start in other modes, on a terminal that shows anything
        run.Restart(step, ColorOf(static_cast<std::uint8_t>(n)),
                    GlyphsOf(static_cast<std::uint8_t>(n)));
        run.DrawOver(in);
        break;
      case 7: {  // the screen scrolls up or down by some rows, as a window's contents do
        const auto shift =
            static_cast<std::ptrdiff_t>((1 + n % 8) % screen.rows * screen.columns * 2);
        auto middle = (n & 8) ? screen.cells.end() - shift : screen.cells.begin() + shift;
        std::rotate(screen.cells.begin(), middle, screen.cells.end());
        break;
      }
    }
    if ((op & 8) == 0) run.Frame(step);
  }
  run.Frame(kMaxSteps + 1);
  run.HandBack(kMaxSteps + 1);
  return report.str();
}

}  // namespace fuzz_check
