// The renderer under any series of screens: the input chooses the colour and glyph modes and
// the terminal's size, then edits cells, attributes and the cursor, resizes the terminal down
// and back up, makes the renderer forget what the terminal shows (while something else draws
// on it) and switches modes. Every frame's bytes go to a libvterm screen, which must then show
// exactly the emulated screen, glyph by glyph and colour by colour, with the cursor where it
// is; the bytes must be the renderer's own sequences and valid UTF-8, and a frame with nothing
// changed must send nothing.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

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
using console::kScreenColumns;
using console::kScreenRows;
using pty_vterm::Cell;
using pty_vterm::Color;

constexpr int kCells = kScreenColumns * kScreenRows;
// Steps read from one input at most, so that every case stays quick.
constexpr std::size_t kMaxSteps = 48;
// What the renderer shows on a terminal too small for the screen, cut to the terminal's width.
constexpr std::string_view kNotice = "Please enlarge the terminal to at least 80x25.";

// The ANSI colour of each DOS colour 0..7: red and blue trade places.
constexpr std::array<std::uint8_t, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};

// The terminal sizes a case may run in: the screen's own, and two larger ones.
struct TerminalSize {
  int rows;
  int columns;
};
constexpr std::array<TerminalSize, 4> kTerminalSizes = {{{25, 80}, {25, 80}, {26, 81}, {30, 100}}};

// The emulated screen the case edits.
struct Screen {
  std::array<std::uint8_t, console::kScreenBytes> cells{};
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_shown = true;

  // The screen as the renderer takes it.
  console::ScreenImage Image() const {
    return {cells.data(), cursor_column, cursor_row, cursor_shown};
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

// How a terminal cell must look for a screen cell. In colour every attribute is sent: the
// foreground's intensity bit selects the bright colours and bit 7 blinks. A monochrome adapter
// shows black on light grey as reverse video, black on anything else as nothing at all,
// foreground 1 underlined and the rest as normal text, bit 3 intense and bit 7 blinking.
Cell ExpectedCell(ColorMode color, GlyphMode glyphs, std::uint8_t ch, std::uint8_t attr) {
  Cell cell;
  cell.blink = (attr & 0x80) != 0;
  if (color == ColorMode::kColor) {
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

// True when two cells show the same glyph in the same colours and attributes.
bool SameCell(const Cell& a, const Cell& b) {
  return a.text == b.text && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.underline == b.underline && a.reverse == b.reverse && a.blink == b.blink;
}

// A cell for a report: its text and what it is shown in.
std::string DescribeCell(const Cell& c) {
  std::string text = "\"" + c.text + "\" fg " + pty_vterm::DescribeColor(c.fg) + " bg " +
                     pty_vterm::DescribeColor(c.bg);
  if (c.bold) text += " bold";
  if (c.underline) text += " underline";
  if (c.reverse) text += " reverse";
  if (c.blink) text += " blink";
  return text;
}

// Appends one failed check to the report.
void Fail(std::ostringstream& report, const std::string& what) {
  report << what << '\n';
}

// Draws over the terminal the way another program would: cursor moves, colours and text, all
// inside the screen's 80x25 cells and never in the last column (so nothing wraps or scrolls).
void DrawSomethingElse(InputReader& in, pty_vterm::MemoryTerminal& terminal) {
  static constexpr std::array<const char*, 10> kSgr = {"0",  "1",  "4",  "5",   "7",
                                                       "31", "42", "97", "104", "22"};
  const int count = in.Byte() % 8;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t what = in.Byte();
    const int row = in.Byte() % kScreenRows;
    const int column = in.Byte() % (kScreenColumns - 1);
    switch (what % 4) {
      case 0:
        bytes += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
        break;
      case 1:
        bytes += std::string("\x1b[") + kSgr[row % kSgr.size()] + "m";
        break;
      case 2: {
        bytes += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
        const int length = std::min(what / 4, kScreenColumns - 1 - column);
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
  RenderRun(TerminalSize size, ColorMode color, GlyphMode glyphs, std::ostringstream& report)
      : size_(size), terminal_(size.rows, size.columns), report_(report) {
    for (int i = 0; i < kCells; ++i) {
      screen_.cells[2 * i] = 0x20;
      screen_.cells[2 * i + 1] = 0x07;
    }
    console::ResetRenderer(renderer_, color, glyphs);
    Resize(size.rows, size.columns);
  }

  // The parts a step changes.
  Screen& screen() { return screen_; }
  pty_vterm::MemoryTerminal& terminal() { return terminal_; }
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
  // True when the renderer was told a size too small for the screen: it shows the notice.
  bool NoticeShown() const { return told_rows_ < kScreenRows || told_columns_ < kScreenColumns; }

  // Renders a frame, shows it, checks what the terminal shows, and checks that rendering the
  // same screen again sends nothing.
  void Frame(std::size_t step) {
    std::string out;
    console::RenderFrame(renderer_, screen_.Image(), out);
    std::string why;
    if (!renderer_output::OnlyRendererControls(out, &why))
      Fail(report_, "frame " + std::to_string(step) + ": " + why);
    terminal_.Feed(out);
    if (NoticeShown()) {
      CheckNotice(step);
    } else {
      CheckScreen(step);
    }
    std::string again;
    console::RenderFrame(renderer_, screen_.Image(), again);
    if (!again.empty()) {
      Fail(report_, "frame " + std::to_string(step) + ": the same screen again sent " +
                        std::to_string(again.size()) + " bytes");
      terminal_.Feed(again);
    }
  }

 private:
  // Compares one terminal cell with what it must show; at most a few cells are reported.
  void CheckCell(std::size_t step, int row, int column, const Cell& expected) {
    const Cell got = terminal_.CellAt(row, column);
    if (SameCell(got, expected) || ++cell_faults_ > 4) return;
    Fail(report_, "frame " + std::to_string(step) + ": cell " + std::to_string(row) + "," +
                      std::to_string(column) + " shows " + DescribeCell(got) + ", not " +
                      DescribeCell(expected));
  }

  // Checks that the terminal shows the screen in its top-left 80x25 cells, blanks beyond them,
  // and the cursor as the screen has it.
  void CheckScreen(std::size_t step) {
    const Cell blank;
    for (int row = 0; row < size_.rows; ++row) {
      for (int column = 0; column < size_.columns; ++column) {
        if (row >= kScreenRows || column >= kScreenColumns) {
          CheckCell(step, row, column, blank);
          continue;
        }
        const int i = 2 * (row * kScreenColumns + column);
        CheckCell(step, row, column,
                  ExpectedCell(renderer_.color_mode, renderer_.glyph_mode, screen_.cells[i],
                               screen_.cells[i + 1]));
      }
    }
    const std::string where = "frame " + std::to_string(step) + ": ";
    if (terminal_.CursorVisible() != screen_.cursor_shown) {
      Fail(report_, where + "the cursor is " + (terminal_.CursorVisible() ? "shown" : "hidden"));
    }
    if (!screen_.cursor_shown) return;
    const int row = std::clamp(screen_.cursor_row, 0, kScreenRows - 1);
    const int column = std::clamp(screen_.cursor_column, 0, kScreenColumns - 1);
    if (terminal_.CursorRow() != row || terminal_.CursorColumn() != column) {
      Fail(report_, where + "the cursor is at " + std::to_string(terminal_.CursorRow()) + "," +
                        std::to_string(terminal_.CursorColumn()) + ", not " + std::to_string(row) +
                        "," + std::to_string(column));
    }
  }

  // Checks that a terminal too small for the screen shows the notice, cut to its width, on its
  // first row in plain text and nothing else.
  void CheckNotice(std::size_t step) {
    const std::string_view notice =
        kNotice.substr(0, static_cast<std::size_t>(std::max(told_columns_, 0)));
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
  Screen screen_;
  console::Renderer renderer_;
  pty_vterm::MemoryTerminal terminal_;
  std::ostringstream& report_;
  int told_rows_ = 0;  // the size the renderer was last told
  int told_columns_ = 0;
  int cell_faults_ = 0;  // cells reported so far
};

// The colour and glyph modes a choice names.
ColorMode ColorOf(std::uint8_t bits) {
  return (bits & 1) ? ColorMode::kMonochrome : ColorMode::kColor;
}
GlyphMode GlyphsOf(std::uint8_t bits) {
  return (bits & 2) ? GlyphMode::kEightBit : GlyphMode::kUtf8;
}

// A cell index from two bytes of the input.
int CellIndex(InputReader& in) {
  return static_cast<std::uint16_t>(in.Int16()) % kCells;
}

}  // namespace

std::string CheckRender(const std::uint8_t* data, std::size_t size) {
  InputReader in{data, size};
  std::ostringstream report;

  // The first byte: the modes (bits 0-1), the terminal's size (bits 2-3), and whether the
  // screen starts with the cursor hidden (bit 4).
  const std::uint8_t head = in.Byte();
  RenderRun run(kTerminalSizes[(head >> 2) & 3], ColorOf(head), GlyphsOf(head), report);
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
          const int i = CellIndex(in);
          screen.cells[2 * i] = in.Byte();
          screen.cells[2 * i + 1] = in.Byte();
        }
        break;
      case 1: {  // a run of cells in one glyph and attribute, as a clear or a bar draws them
        const int start = CellIndex(in);
        const int length = 1 + in.Byte() * 8;
        const std::uint8_t ch = in.Byte();
        const std::uint8_t attr = in.Byte();
        for (int i = start; i < std::min(start + length, kCells); ++i) {
          screen.cells[2 * i] = ch;
          screen.cells[2 * i + 1] = attr;
        }
        break;
      }
      case 2: {  // a run of cells in a new attribute, their glyphs kept
        const int start = CellIndex(in);
        const int length = 1 + in.Byte();
        const std::uint8_t attr = in.Byte();
        for (int i = start; i < std::min(start + length, kCells); ++i)
          screen.cells[2 * i + 1] = attr;
        break;
      }
      case 3:  // the cursor, anywhere (a place off the screen is clamped), shown or hidden
        screen.cursor_row = static_cast<std::int8_t>(in.Byte());
        screen.cursor_column = static_cast<std::int8_t>(in.Byte()) + 40;
        screen.cursor_shown = (n & 1) == 0;
        break;
      case 4: {  // the terminal shrinks below the screen's size, or grows back to its own
        bool resized = false;
        if (n & 1) {
          resized = run.ResizeBack();
        } else {
          const int rows = in.Byte() % (kScreenRows + 1);
          resized = run.Resize(rows, rows == kScreenRows ? in.Byte() % kScreenColumns
                                                         : in.Byte() % (kScreenColumns + 1));
        }
        // A resize may rewrap or move what the terminal showed.
        if (resized) DrawSomethingElse(in, run.terminal());
        break;
      }
      case 5:  // another program drew on the terminal (a resume after a suspend)
        console::ForgetTerminal(run.renderer());
        DrawSomethingElse(in, run.terminal());
        break;
      case 6:  // a new start in other modes, on a terminal that shows anything
        console::ResetRenderer(run.renderer(), ColorOf(static_cast<std::uint8_t>(n)),
                               GlyphsOf(static_cast<std::uint8_t>(n)));
        DrawSomethingElse(in, run.terminal());
        break;
      case 7: {  // the screen scrolls up or down by some rows, as a window's contents do
        const auto shift = static_cast<std::ptrdiff_t>((1 + n % 8) * kScreenColumns * 2);
        auto middle = (n & 8) ? screen.cells.end() - shift : screen.cells.begin() + shift;
        std::rotate(screen.cells.begin(), middle, screen.cells.end());
        break;
      }
    }
    if ((op & 8) == 0) run.Frame(step);
  }
  run.Frame(kMaxSteps + 1);
  return report.str();
}

}  // namespace fuzz_check
