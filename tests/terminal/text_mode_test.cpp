// The renderer with screens of other sizes, read back through libvterm: a screen of the
// terminal's size cell for cell, the first frame and bar moves of a full page of names and
// their bytes, a smaller screen at the top-left corner or in the middle, a change of mode in
// one frame, the notice that names the screen's size, and the hand-back below a tall screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/renderer.h"
#include "dos/code_page.h"
#include "tests/support/pty_vterm.h"
#include "tests/support/renderer_output.h"

namespace {

using test_support::Color;

// A screen image of any size, blank in 07h, the cursor hidden as during a pick.
struct ModeScreen {
  int columns;
  int rows;
  std::vector<std::uint8_t> cells;

  ModeScreen(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(c * r * 2)) {
    Fill(0, 0, c, r, ' ', 0x07);
  }
  // Fills a rectangle of 0-based cells with one character in one attribute.
  void Fill(int column, int row, int width, int height, std::uint8_t ch, std::uint8_t attr) {
    for (int y = row; y < row + height; ++y) {
      for (int x = column; x < column + width; ++x) {
        cells[static_cast<std::size_t>((y * columns + x) * 2)] = ch;
        cells[static_cast<std::size_t>((y * columns + x) * 2 + 1)] = attr;
      }
    }
  }
  // Writes text at a 0-based cell.
  void Put(int row, int column, std::string_view text, std::uint8_t attr) {
    for (const char c : text)
      Fill(column++, row, 1, 1, static_cast<std::uint8_t>(c), attr);
  }
  console::ScreenImage Image() const { return {cells.data(), 0, 0, false, columns, rows}; }
};

// The picker's look on a whole screen less its last row: a double frame in 1Fh, as many
// 15-cell name columns as fit, every slot holding a 12-character name, the bar (70h) on one
// slot, and a status line in 30h on the last row.
ModeScreen PageOfNames(int columns, int rows, int bar_slot) {
  ModeScreen screen(columns, rows);
  const int name_columns = (columns - 5) / 15;
  const int width = name_columns * 15 + 5;
  const int area_rows = rows - 3;
  screen.Fill(0, 0, width, rows - 1, ' ', 0x1F);
  screen.Fill(1, 0, width - 2, 1, 0xCD, 0x1F);
  screen.Fill(1, rows - 2, width - 2, 1, 0xCD, 0x1F);
  screen.Fill(0, 1, 1, area_rows, 0xBA, 0x1F);
  screen.Fill(width - 1, 1, 1, area_rows, 0xBA, 0x1F);
  screen.Put(0, 0, "\xC9", 0x1F);
  screen.Put(0, width - 1, "\xBB", 0x1F);
  screen.Put(rows - 2, 0, "\xC8", 0x1F);
  screen.Put(rows - 2, width - 1, "\xBC", 0x1F);
  for (int slot = 0; slot < area_rows * name_columns; ++slot) {
    char name[16];
    std::snprintf(name, sizeof name, "NAME%04d.T%02d", slot % 10000, slot % 97);
    const int row = 1 + slot / name_columns;
    const int column = 2 + (slot % name_columns) * 15;
    if (slot == bar_slot) {
      screen.Put(row, column, std::string("\x10") + name + "\x11", 0x70);
    } else {
      screen.Put(row, column + 1, name, 0x1F);
    }
  }
  screen.Fill(0, rows - 1, columns, 1, ' ', 0x30);
  screen.Put(rows - 1, 1, "C:\\DOCS\\*.*", 0x30);
  return screen;
}

// The palette index a DOS colour shows as: red and blue swapped, intense as the bright eight.
std::uint8_t AnsiIndex(int dos_colour) {
  constexpr std::array<std::uint8_t, 8> kDosToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<std::uint8_t>((dos_colour & 0x08) + kDosToAnsi[dos_colour & 0x07]);
}

// A renderer and an xterm-like libvterm screen that shows its bytes.
struct ModeRig {
  console::Renderer renderer;
  test_support::ScreenView terminal;
  test_support::EraseModel erasing;

  ModeRig(int rows, int columns, const console::TerminalUse& use = {},
          const console::TerminalErase& erase = {true, true, true})
      : terminal(rows, columns, true),
        erasing(erase.current_background ? test_support::ErasedCells::kCurrentColours
                                         : test_support::ErasedCells::kDefaultColours) {
    console::SetRendererTerminalSize(renderer, rows, columns);
    console::ResetRenderer(renderer, console::ColorMode::kColor, console::GlyphMode::kUtf8, use,
                           erase);
  }
  std::string Render(const ModeScreen& screen) {
    std::string out;
    console::RenderFrame(renderer, screen.Image(), out);
    std::string why;
    EXPECT_TRUE(test_support::OnlyRendererControls(out, &why)) << why;
    terminal.Feed(erasing.Rewrite(out));
    return out;
  }
  void Resize(int rows, int columns) {
    terminal.Resize(rows, columns);
    console::SetRendererTerminalSize(renderer, rows, columns);
  }
  // The first cell, as "row,column: what", where the terminal does not show the screen as it
  // is at the given offset, and cells of the terminal outside it are not blank in the default
  // colours; empty when all is as it should be.
  std::string Mismatch(const ModeScreen& screen, int top = 0, int left = 0) const {
    for (int row = 0; row < terminal.Rows(); ++row) {
      for (int column = 0; column < terminal.Columns(); ++column) {
        const test_support::Cell cell = terminal.CellAt(row, column);
        const int y = row - top;
        const int x = column - left;
        std::string glyph = " ";
        Color fg = Color::Default();
        Color bg = Color::Default();
        const bool inside = y >= 0 && y < screen.rows && x >= 0 && x < screen.columns;
        if (inside) {
          const std::size_t i = static_cast<std::size_t>((y * screen.columns + x) * 2);
          glyph.clear();
          dos::AppendGlyphUtf8(screen.cells[i] == 0 ? ' ' : screen.cells[i], glyph);
          fg = Color::Indexed(AnsiIndex(screen.cells[i + 1] & 0x0F));
          bg = Color::Indexed(AnsiIndex((screen.cells[i + 1] >> 4) & 0x07));
        }
        const bool blank_outside = !inside && cell.text == " " && cell.bg == Color::Default();
        if (!blank_outside && (cell.text != glyph || cell.fg != fg || cell.bg != bg)) {
          return std::to_string(row) + "," + std::to_string(column) + ": '" + cell.text +
                 "' instead of '" + glyph + "'";
        }
      }
    }
    return "";
  }
};

// A full page of names on a terminal of exactly its size: the first frame shows every cell as
// the screen has it for little more than a byte a cell on a bce terminal, and each bar move,
// to a neighbour or across the page, shows the same way in at most 64 bytes.
TEST(RendererModes, AFullPageAndItsBarMovesShowCellForCellAndCheaply) {
  struct Case {
    int columns, rows;
    double first_frame_bytes_per_cell;  // the most, on a bce terminal
  };
  const Case cases[] = {{80, 25, 1.3}, {132, 43, 1.25}, {200, 60, 1.2}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    const int name_columns = (c.columns - 5) / 15;
    const int slots = (c.rows - 3) * name_columns;
    for (const bool bce : {true, false}) {
      ModeRig rig(c.rows, c.columns, {}, {bce, true, true});
      const std::string first = rig.Render(PageOfNames(c.columns, c.rows, 0));
      EXPECT_EQ(rig.Mismatch(PageOfNames(c.columns, c.rows, 0)), "") << size << " bce " << bce;
      if (bce) {
        EXPECT_LE(static_cast<double>(first.size()) / (c.columns * c.rows),
                  c.first_frame_bytes_per_cell)
            << size << ": " << first.size() << " bytes";
      }
      int bar = 0;
      for (const int to : {1, name_columns, name_columns - 1, slots - 1, 0}) {
        const std::string move = rig.Render(PageOfNames(c.columns, c.rows, to));
        EXPECT_LE(move.size(), 64u) << size << " bce " << bce << " bar " << bar << " to " << to
                                    << ": " << test_support::Quoted(move);
        EXPECT_EQ(rig.Mismatch(PageOfNames(c.columns, c.rows, to)), "")
            << size << " bce " << bce << " bar to " << to;
        bar = to;
      }
    }
  }
}

// A screen smaller than the terminal stands at its top-left corner, or in its middle for a
// centred use, and nothing beyond it is drawn; a resize places it again.
TEST(RendererModes, ASmallerScreenStandsTopLeftOrInTheMiddle) {
  struct Case {
    bool centered;
    int top, left;  // where the 40x12 screen stands on an 81x26 terminal
  };
  for (const Case& c : {Case{false, 0, 0}, Case{true, 7, 20}}) {
    console::TerminalUse use;
    use.centered = c.centered;
    ModeRig rig(26, 81, use);
    const ModeScreen screen = PageOfNames(40, 12, 3);
    rig.Render(screen);
    EXPECT_EQ(rig.Mismatch(screen, c.top, c.left), "") << "centred " << c.centered;
    rig.Resize(40, 132);
    rig.Render(screen);
    EXPECT_EQ(rig.Mismatch(screen, c.centered ? 14 : 0, c.centered ? 46 : 0), "")
        << "centred " << c.centered << " after a resize";
  }
}

// A new text mode is drawn in full in the one frame that follows it, larger or smaller, on a
// terminal that took the same size and on one that stayed as it was.
TEST(RendererModes, AModeChangeIsRedrawnInFullInOneFrame) {
  struct Case {
    int columns, rows;  // the new mode
    bool terminal_follows;
  };
  const Case cases[] = {{132, 43, true}, {40, 12, true}, {40, 12, false}, {20, 4, false}};
  for (const Case& c : cases) {
    ModeRig rig(25, 80);
    rig.Render(PageOfNames(80, 25, 7));
    if (c.terminal_follows) rig.Resize(c.rows, c.columns);
    const ModeScreen screen = PageOfNames(c.columns, c.rows, 2);
    const std::string frame = rig.Render(screen);
    EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(rig.Mismatch(screen), "") << c.columns << "x" << c.rows;
    EXPECT_EQ(rig.Render(screen), "") << "nothing left to send";
  }
}

// A terminal smaller than the screen shows the notice, naming the screen's size and cut to the
// terminal's width, once; the hand-back on a terminal that shrank says the same.
TEST(RendererModes, TheNoticeNamesTheScreensSize) {
  struct Case {
    int columns, rows;                    // the screen
    int terminal_columns, terminal_rows;  // smaller in at least one way
    const char* notice;
  };
  const Case cases[] = {
      {80, 25, 79, 25, "Please enlarge the terminal to at least 80x25."},
      {132, 43, 200, 42, "Please enlarge the terminal to at least 132x43."},
      {255, 255, 254, 300, "Please enlarge the terminal to at least 255x255."},
      {20, 4, 12, 3, "Please enlar"},
  };
  for (const Case& c : cases) {
    ModeRig rig(c.terminal_rows, c.terminal_columns);
    const ModeScreen screen(c.columns, c.rows);
    rig.Render(screen);
    EXPECT_EQ(rig.terminal.RowText(0), c.notice);
    EXPECT_EQ(rig.Render(screen), "") << "the notice is sent once";

    ModeRig shrunk(c.rows, c.columns);
    shrunk.Render(screen);
    char bytes[console::kHandBackBytes];
    const std::size_t n = console::FormatHandBack(shrunk.renderer, c.terminal_rows,
                                                  c.terminal_columns, bytes, sizeof bytes);
    shrunk.Resize(c.terminal_rows, c.terminal_columns);
    shrunk.terminal.Feed(std::string_view(bytes, n));
    EXPECT_EQ(shrunk.terminal.RowText(0), c.notice) << "hand-back";
  }
}

// The hand-back leaves the cursor below the lowest row that shows anything, counted on the
// screen of the mode in use.
TEST(RendererModes, TheHandBackGoesBelowTheLowestShownRowOfTheMode) {
  struct Case {
    int row;  // 0-based row of the one mark on a 132x43 screen
    const char* move;
  };
  for (const Case& c : {Case{30, "\x1b[32H"}, Case{41, "\x1b[43H"}, Case{42, "\x1b[43H\r\n"}}) {
    ModeRig rig(43, 132);
    ModeScreen screen(132, 43);
    screen.Put(c.row, 100, "x", 0x07);
    rig.Render(screen);
    char bytes[console::kHandBackBytes];
    const std::string back(bytes,
                           console::FormatHandBack(rig.renderer, 43, 132, bytes, sizeof bytes));
    EXPECT_NE(back.find(c.move), std::string::npos)
        << "row " << c.row << ": " << test_support::Quoted(back);
  }
}

}  // namespace
