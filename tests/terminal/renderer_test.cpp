// Renderer: the bytes it sends, checked both as bytes and as what a terminal shows for them.
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dos/code_page.h"
#include "tests/support/pty_vterm.h"

namespace {

using console::ColorMode;
using console::GlyphMode;
using pty_vterm::Color;

// A screen image the tests edit, starting blank in 07h with the cursor hidden.
struct TestScreen {
  std::array<std::uint8_t, console::kScreenBytes> cells{};
  int cursor_column = 0;
  int cursor_row = 0;
  bool cursor_shown = false;

  TestScreen() { Fill(' ', 0x07); }
  void Fill(std::uint8_t ch, std::uint8_t attr) {
    for (int i = 0; i < console::kScreenBytes; i += 2) {
      cells[i] = ch;
      cells[i + 1] = attr;
    }
  }
  // Writes text at a 0-based cell.
  void Put(int row, int column, std::string_view text, std::uint8_t attr) {
    for (char c : text) {
      const int i = 2 * (row * console::kScreenColumns + column++);
      cells[i] = static_cast<std::uint8_t>(c);
      cells[i + 1] = attr;
    }
  }
  console::ScreenImage Image() const {
    return {cells.data(), cursor_column, cursor_row, cursor_shown};
  }
};

// A renderer and the terminal that shows its bytes.
struct Rig {
  console::Renderer renderer;
  pty_vterm::MemoryTerminal terminal{25, 80};

  explicit Rig(ColorMode color = ColorMode::kColor, GlyphMode glyphs = GlyphMode::kUtf8) {
    console::ResetRenderer(renderer, color, glyphs);
  }
  // Renders a frame, shows it, and returns its bytes.
  std::string Render(const TestScreen& screen) {
    std::string out;
    console::RenderFrame(renderer, screen.Image(), out);
    terminal.Feed(out);
    return out;
  }
};

// Removes CSI sequences, CR and LF: what is left must be glyphs only.
std::string GlyphBytesOnly(const std::string& out) {
  std::string glyphs;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E))
        ++i;
      continue;
    }
    if (out[i] == '\r' || out[i] == '\n') continue;
    glyphs += out[i];
  }
  return glyphs;
}

std::string Utf8Of(std::uint8_t b) {
  std::string s;
  dos::AppendGlyphUtf8(b, s);
  return s;
}

TEST(Renderer, FirstFrameClearsAndDrawsEveryByteAsItsGlyph) {
  Rig rig;
  TestScreen screen;
  for (int b = 0; b < 256; ++b)
    screen.Put(b / 80, b % 80, std::string(1, static_cast<char>(b)), 0x07);
  const std::string out = rig.Render(screen);
  EXPECT_EQ(out.rfind("\x1b[?25l\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "hide cursor, then clear";
  for (unsigned char c : GlyphBytesOnly(out)) {
    EXPECT_FALSE(c < 0x20 || c == 0x7F) << "control byte " << int(c) << " sent as a glyph";
  }
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(rig.terminal.CellAt(b / 80, b % 80).text, Utf8Of(static_cast<std::uint8_t>(b)))
        << "byte " << b;
  }
  const pty_vterm::Cell blank = rig.terminal.CellAt(24, 79);
  EXPECT_EQ(blank.fg, Color::Indexed(7));
  EXPECT_EQ(blank.bg, Color::Indexed(0));
  EXPECT_FALSE(rig.terminal.CursorVisible());
  EXPECT_EQ(rig.terminal.LinesScrolledOff(), 0);

  // Nothing changed: nothing sent.
  EXPECT_EQ(rig.Render(screen), "");
}

TEST(Renderer, SendsOnlyWhatChangedWithTheCheapestMoves) {
  Rig rig;
  TestScreen screen;
  rig.Render(screen);
  struct Case {
    const char* name;
    int row, column;
    const char* text;
    std::uint8_t attr;
    const char* expected;
  };
  const Case cases[] = {
      {"one cell, new colours", 5, 10, "X", 0x1F, "\x1b[6;11H\x1b[97;44mX"},
      {"same colours, same row further on", 5, 20, "Y", 0x1F, "\x1b[9CY"},
      {"a one-cell gap in other colours is stepped over", 5, 22, "Z", 0x1F, "\x1b[CZ"},
      {"next row start", 6, 0, "A", 0x07, "\r\n\x1b[37;40mA"},
      {"blink only", 6, 1, "B", 0x87, "\x1b[5mB"},
  };
  for (const Case& c : cases) {
    screen.Put(c.row, c.column, c.text, c.attr);
    const std::string out = rig.Render(screen);
    EXPECT_EQ(out, c.expected) << c.name;
    EXPECT_EQ(rig.terminal.CellAt(c.row, c.column).text, c.text) << c.name;
  }

  // A blank in the current colours between two changes is written again rather than skipped.
  screen.Put(8, 0, "   ", 0x1F);
  rig.Render(screen);
  screen.Put(8, 0, "P", 0x1F);
  screen.Put(8, 2, "Q", 0x1F);
  EXPECT_EQ(rig.Render(screen), "\rP Q");
}

TEST(Renderer, BarMoveBetweenNeighbouringColumnsIsCheap) {
  Rig rig;
  TestScreen screen;
  screen.Fill(' ', 0x1F);
  // Two neighbouring 15-cell columns at cells 2 and 17: the bar moves from the first to the
  // second.
  screen.Put(10, 2,
             "\x10"
             "FILENAME.TXT"
             "\x11",
             0x70);
  screen.Put(10, 17, " README.DOC   ", 0x1F);
  rig.Render(screen);
  screen.Put(10, 2, " FILENAME.TXT ", 0x1F);
  screen.Put(10, 17,
             "\x10"
             "README.DOC  "
             "\x11",
             0x70);
  const std::string out = rig.Render(screen);
  EXPECT_LE(out.size(), 64u) << testing::PrintToString(out);
  EXPECT_EQ(rig.terminal.RowText(10), "   FILENAME.TXT  \u25BAREADME.DOC  \u25C4");
  EXPECT_EQ(rig.terminal.CellAt(10, 17).bg, Color::Indexed(7));
  EXPECT_EQ(rig.terminal.CellAt(10, 17).fg, Color::Indexed(0));
  EXPECT_EQ(rig.terminal.CellAt(10, 2).bg, Color::Indexed(4));
  EXPECT_EQ(rig.terminal.CellAt(10, 2).fg, Color::Indexed(15));
}

TEST(Renderer, ColoursFollowTheDosToAnsiPermutation) {
  Rig rig;
  TestScreen screen;
  struct Case {
    std::uint8_t attr;
    int fg, bg;
    bool blink;
  };
  const Case cases[] = {
      {0x1E, 11, 4, false},  // yellow on blue
      {0x4C, 9, 1, false},   // light red on red
      {0x25, 5, 2, false},   // magenta on green
      {0x63, 6, 3, false},   // cyan on brown
      {0x08, 8, 0, false},   // dark grey on black
      {0xF1, 4, 7, true},    // blue on light grey, blinking
      {0x70, 0, 7, false},   // the bar
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    screen.Put(0, i, "x", cases[i].attr);
  rig.Render(screen);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const pty_vterm::Cell cell = rig.terminal.CellAt(0, i);
    EXPECT_EQ(cell.fg, Color::Indexed(static_cast<std::uint8_t>(cases[i].fg)))
        << "attr " << int(cases[i].attr) << " fg " << pty_vterm::DescribeColor(cell.fg);
    EXPECT_EQ(cell.bg, Color::Indexed(static_cast<std::uint8_t>(cases[i].bg)))
        << "attr " << int(cases[i].attr) << " bg " << pty_vterm::DescribeColor(cell.bg);
    EXPECT_EQ(cell.blink, cases[i].blink) << "attr " << int(cases[i].attr);
    EXPECT_FALSE(cell.bold) << "brightness comes from 90-97, not bold";
  }
}

TEST(Renderer, MonochromeShowsAttributesAsTheAdapterDoes) {
  Rig rig(ColorMode::kMonochrome);
  TestScreen screen;
  struct Case {
    std::uint8_t attr;
    const char* shown;
    bool bold, underline, reverse, blink;
  };
  const Case cases[] = {
      {0x07, "x", false, false, false, false},  // normal
      {0x0F, "x", true, false, false, false},   // intense
      {0x1F, "x", true, false, false, false},   // the picker's window colours: intense
      {0x01, "x", false, true, false, false},   // underline
      {0x09, "x", true, true, false, false},    // intense underline
      {0x70, "x", false, false, true, false},   // reverse: the bar
      {0xF0, "x", false, false, true, true},    // reverse, blinking
      {0x87, "x", false, false, false, true},   // blinking
      {0x00, " ", false, false, false, false},  // invisible
      {0x08, " ", false, false, false, false},  // invisible
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    screen.Put(0, i, "x", cases[i].attr);
  const std::string out = rig.Render(screen);
  EXPECT_EQ(out.find("\x1b[3"), std::string::npos) << "no colours in monochrome";
  EXPECT_EQ(out.find("\x1b[4"), std::string::npos) << "no colours in monochrome";
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const pty_vterm::Cell cell = rig.terminal.CellAt(0, i);
    const Case& c = cases[i];
    EXPECT_EQ(cell.text, c.shown) << "attr " << int(c.attr);
    EXPECT_EQ(cell.bold, c.bold) << "attr " << int(c.attr);
    EXPECT_EQ(cell.underline, c.underline) << "attr " << int(c.attr);
    EXPECT_EQ(cell.reverse, c.reverse) << "attr " << int(c.attr);
    EXPECT_EQ(cell.blink, c.blink) << "attr " << int(c.attr);
    EXPECT_EQ(cell.fg, Color::Default()) << "attr " << int(c.attr);
  }
  // Attributes that look alike need no update.
  screen.Put(0, 0, "x", 0x02);
  EXPECT_EQ(rig.Render(screen), "");
}

TEST(Renderer, EightBitFallbackUsesAsciiStandIns) {
  Rig rig(ColorMode::kColor, GlyphMode::kEightBit);
  TestScreen screen;
  using namespace std::string_view_literals;
  screen.Put(0, 0, "\xDA\xC4\xBF\xB3\xBA\xCD\xC9\xCE A\x10\x11\x82\x01\x00\xFF\xDB"sv, 0x07);
  const std::string out = rig.Render(screen);
  for (unsigned char c : GlyphBytesOnly(out))
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
  EXPECT_EQ(rig.terminal.RowText(0), "+-+||-++ A????  ?");
}

TEST(Renderer, CursorShownWhereTheScreenHasIt) {
  Rig rig;
  TestScreen screen;
  screen.cursor_shown = true;
  screen.cursor_row = 3;
  screen.cursor_column = 7;
  rig.Render(screen);
  EXPECT_TRUE(rig.terminal.CursorVisible());
  EXPECT_EQ(rig.terminal.CursorRow(), 3);
  EXPECT_EQ(rig.terminal.CursorColumn(), 7);

  screen.Put(3, 7, "ab", 0x07);
  screen.cursor_column = 9;
  EXPECT_EQ(rig.Render(screen), "ab") << "the cursor ends up where writing left it";
  screen.cursor_shown = false;
  EXPECT_EQ(rig.Render(screen), "\x1b[?25l");
  EXPECT_FALSE(rig.terminal.CursorVisible());
}

TEST(Renderer, SmallTerminalGetsANoticeThenAFullRedrawWhenEnlarged) {
  Rig rig;
  TestScreen screen;
  screen.Put(0, 0, "Hello", 0x1F);
  rig.Render(screen);
  console::SetRendererTerminalSize(rig.renderer, 24, 80);
  rig.Render(screen);
  EXPECT_NE(rig.terminal.RowText(0).find("enlarge"), std::string::npos) << rig.terminal.RowText(0);
  EXPECT_EQ(rig.Render(screen), "") << "the notice is sent once";

  console::SetRendererTerminalSize(rig.renderer, 30, 100);
  const std::string redraw = rig.Render(screen);
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(rig.terminal.RowText(0), "Hello");

  // After a resume the terminal is redrawn in full, without clearing.
  console::ForgetTerminal(rig.renderer);
  const std::string full = rig.Render(screen);
  EXPECT_EQ(full.find("\x1b[2J"), std::string::npos);
  EXPECT_GT(full.size(), 2000u);
}

TEST(Renderer, HandBackPutsTheCursorBelowWhatIsShown) {
  struct Case {
    const char* name;
    int row;  // -1: nothing on the screen
    std::uint8_t attr;
    const char* expected_move;
  };
  const Case cases[] = {
      {"blank screen", -1, 0x07, "\x1b[1H"},
      {"text on row 4", 3, 0x07, "\x1b[5H"},
      {"a blank in another colour counts", 10, 0x17, "\x1b[12H"},
      {"last row: a line break scrolls", 24, 0x07, "\x1b[25H\r\n"},
  };
  for (const Case& c : cases) {
    Rig rig;
    TestScreen screen;
    if (c.row >= 0) screen.Put(c.row, 5, c.attr == 0x07 ? "x" : " ", c.attr);
    rig.Render(screen);
    char bytes[console::kHandBackBytes];
    const std::size_t n = console::FormatHandBack(rig.renderer, 25, 80, bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, n), std::string("\x1b[0m\x1b[?25h") + c.expected_move) << c.name;
  }
}

// A terminal that shrank after the last update shows what it rewrapped of the screen: the
// hand-back clears it and leaves the notice with the cursor below it, as the notice itself
// would have, so that no half-drawn screen stays behind.
TEST(Renderer, HandBackOnATerminalThatShrankLeavesTheNotice) {
  Rig rig;
  TestScreen screen;
  screen.Put(20, 5, "text", 0x1F);
  rig.Render(screen);
  char bytes[console::kHandBackBytes];
  const std::size_t n = console::FormatHandBack(rig.renderer, 10, 40, bytes, sizeof bytes);
  rig.terminal.Feed(std::string_view(bytes, n));
  EXPECT_EQ(rig.terminal.RowText(0), "Please enlarge the terminal to at least");  // 40 columns
  for (int row = 1; row < 25; ++row)
    EXPECT_EQ(rig.terminal.RowText(row), "") << "row " << row;
  EXPECT_EQ(rig.terminal.CursorRow(), 1);
  EXPECT_EQ(rig.terminal.CursorColumn(), 0);

  // When the notice is what the terminal shows already, only the cursor moves below it.
  console::SetRendererTerminalSize(rig.renderer, 10, 40);
  rig.Render(screen);
  const std::size_t m = console::FormatHandBack(rig.renderer, 10, 40, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, m), "\x1b[0m\x1b[?25h\x1b[2H");
}

}  // namespace
