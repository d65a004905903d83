// Renderer: the bytes it sends, checked both as bytes and as what a terminal shows for them.
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "dos/code_page.h"
#include "tests/support/pty_vterm.h"
#include "tests/support/renderer_output.h"

namespace {

using console::ColorMode;
using console::GlyphMode;
using test_support::Color;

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

// Terminals' erase functions: an xterm's (erased cells take the current background; erasing
// to the end of the line and characters in place), one without the background (a terminal
// without bce), and none at all.
constexpr console::TerminalErase kBce = {true, true, true};
constexpr console::TerminalErase kNoBce = {false, true, true};
constexpr console::TerminalErase kNoErase = {};

// A renderer and the terminal that shows its bytes, which has an alternate screen as an xterm
// has and erases as the renderer was told.
struct Rig {
  console::Renderer renderer;
  test_support::ScreenView terminal;
  test_support::EraseModel erasing;

  explicit Rig(ColorMode color = ColorMode::kColor, GlyphMode glyphs = GlyphMode::kUtf8)
      : Rig(25, 80, {}, color, glyphs) {}
  Rig(int rows, int columns, const console::TerminalUse& use, ColorMode color = ColorMode::kColor,
      GlyphMode glyphs = GlyphMode::kUtf8, const console::TerminalErase& erase = kNoErase)
      : terminal(rows, columns, true),
        erasing(erase.current_background ? test_support::ErasedCells::kCurrentColours
                                         : test_support::ErasedCells::kDefaultColours) {
    console::SetRendererTerminalSize(renderer, rows, columns);
    console::ResetRenderer(renderer, color, glyphs, use, erase);
  }
  // Renders a frame, shows it, and returns its bytes.
  std::string Render(const TestScreen& screen) {
    std::string out;
    console::RenderFrame(renderer, screen.Image(), out);
    terminal.Feed(erasing.Rewrite(out));
    return out;
  }
  // Hands the terminal back as the backend does, shows it, and returns its bytes.
  std::string HandBack() {
    char bytes[console::kHandBackBytes];
    const std::size_t n =
        console::FormatHandBack(renderer, terminal.Rows(), terminal.Columns(), bytes, sizeof bytes);
    console::NoteHandedBack(renderer);
    terminal.Feed(erasing.Rewrite(std::string_view(bytes, n)));
    return std::string(bytes, n);
  }
};

// The strings that enter and leave the alternate screen, as the common terminfo entries give.
constexpr const char* kEnterAlternate = "\x1b[?1049h";
constexpr const char* kLeaveAlternate = "\x1b[?1049l";
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

// A terminal use: on the alternate screen, or erased at the end, centred, with the mouse.
enum class Screen { kKept, kAlternate, kCleared };
console::TerminalUse Use(Screen screen, bool centered = false, bool mouse = false) {
  console::TerminalUse use;
  if (screen == Screen::kAlternate) {
    std::strcpy(use.enter_alternate, kEnterAlternate);
    std::strcpy(use.leave_alternate, kLeaveAlternate);
  }
  use.clear_at_end = screen == Screen::kCleared;
  use.centered = centered;
  use.mouse = mouse;
  return use;
}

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
  const test_support::Cell blank = rig.terminal.CellAt(24, 79);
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
    const test_support::Cell cell = rig.terminal.CellAt(0, i);
    EXPECT_EQ(cell.fg, Color::Indexed(static_cast<std::uint8_t>(cases[i].fg)))
        << "attr " << int(cases[i].attr) << " fg " << test_support::DescribeColor(cell.fg);
    EXPECT_EQ(cell.bg, Color::Indexed(static_cast<std::uint8_t>(cases[i].bg)))
        << "attr " << int(cases[i].attr) << " bg " << test_support::DescribeColor(cell.bg);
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
    const test_support::Cell cell = rig.terminal.CellAt(0, i);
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

// The screen of every test below: text in several places and colours, then a run of updates
// that use every kind of cursor move.
struct Update {
  int row, column;
  const char* text;
  std::uint8_t attr;
};
const Update kUpdates[] = {
    {5, 10, "X", 0x1F},  {5, 20, "Y", 0x1F},  {5, 22, "Z", 0x1F},
    {6, 0, "A", 0x07},   {6, 1, "B", 0x87},   {24, 0, "last", 0x70},
    {0, 0, "top", 0x4E}, {12, 79, "R", 0x2F}, {13, 0, "wrap", 0x2F},
};

// True when the terminal shows the screen's picture with its top-left cell at the offset, in
// the same glyphs and colours as a terminal that shows it at its corner, and nothing else.
testing::AssertionResult ShowsPictureAt(const test_support::ScreenView& plain,
                                        const test_support::ScreenView& moved, int offset_row,
                                        int offset_column) {
  for (int row = 0; row < moved.Rows(); ++row) {
    for (int column = 0; column < moved.Columns(); ++column) {
      const int r = row - offset_row;
      const int c = column - offset_column;
      const bool inside = r >= 0 && r < 25 && c >= 0 && c < 80;
      const test_support::Cell want = inside ? plain.CellAt(r, c) : test_support::Cell{};
      const test_support::Cell got = moved.CellAt(row, column);
      if (got.text != want.text || got.fg != want.fg || got.bg != want.bg ||
          got.blink != want.blink) {
        return testing::AssertionFailure()
               << "cell " << row << "," << column << " shows '" << got.text << "' "
               << test_support::DescribeColor(got.fg) << " on "
               << test_support::DescribeColor(got.bg) << ", not '" << want.text << "' "
               << test_support::DescribeColor(want.fg) << " on "
               << test_support::DescribeColor(want.bg);
      }
    }
  }
  if (plain.CursorVisible() != moved.CursorVisible() ||
      (plain.CursorVisible() && (moved.CursorRow() != plain.CursorRow() + offset_row ||
                                 moved.CursorColumn() != plain.CursorColumn() + offset_column))) {
    return testing::AssertionFailure()
           << "cursor at " << moved.CursorRow() << "," << moved.CursorColumn();
  }
  return testing::AssertionSuccess();
}

TEST(Renderer, CentredScreenIsTheSamePictureAtItsOffset) {
  struct Case {
    int rows, columns;
    int offset_row, offset_column;
  };
  const Case cases[] = {
      {26, 81, 0, 0},    // too little room to move: exactly the bytes of the corner
      {40, 100, 7, 10},  // both ways
      {25, 101, 0, 10},  // columns only: no carriage returns
      {41, 80, 8, 0},    // rows only: carriage returns still serve
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.rows) + "x" + std::to_string(c.columns);
    Rig plain;
    Rig centred(c.rows, c.columns, Use(Screen::kKept, true));
    EXPECT_EQ(centred.renderer.offset_row, c.offset_row) << name;
    EXPECT_EQ(centred.renderer.offset_column, c.offset_column) << name;
    TestScreen screen;
    screen.Put(2, 3, "\xDA\xC4\xBF", 0x1F);
    screen.cursor_shown = true;
    for (const Update& u : kUpdates) {
      screen.Put(u.row, u.column, u.text, u.attr);
      screen.cursor_row = u.row;
      screen.cursor_column = u.column + 1;
      const std::string plain_bytes = plain.Render(screen);
      const std::string centred_bytes = centred.Render(screen);
      const std::string step = name + " after '" + u.text + "'";
      EXPECT_TRUE(ShowsPictureAt(plain.terminal, centred.terminal, c.offset_row, c.offset_column))
          << step;
      if (c.offset_row == 0 && c.offset_column == 0) {
        EXPECT_EQ(centred_bytes, plain_bytes) << step;
      }
      if (c.offset_column != 0) {
        EXPECT_EQ(centred_bytes.find('\r'), std::string::npos)
            << step << ": " << testing::PrintToString(centred_bytes);
      }
    }
  }

  // The positions carry the offset: row 6, column 11 of the screen is row 14, column 21 of a
  // 40x100 terminal, and the next row's start is a position too.
  Rig centred(40, 100, Use(Screen::kKept, true));
  TestScreen screen;
  centred.Render(screen);
  screen.Put(5, 10, "X", 0x1F);
  EXPECT_EQ(centred.Render(screen), "\x1b[13;21H\x1b[97;44mX");
  screen.Put(6, 0, "A", 0x07);
  EXPECT_EQ(centred.Render(screen), "\x1b[14;11H\x1b[37;40mA");
}

TEST(Renderer, CentredScreenIsPlacedAgainOnEveryResize) {
  Rig plain;
  Rig centred(40, 100, Use(Screen::kKept, true));
  TestScreen screen;
  screen.Put(0, 0, "corner", 0x1F);
  screen.Put(24, 74, "corner", 0x1F);
  plain.Render(screen);
  centred.Render(screen);
  struct Case {
    int rows, columns;
    int offset_row, offset_column;  // -1: the notice shows
  };
  const Case cases[] = {{50, 120, 12, 20}, {24, 100, -1, -1}, {25, 80, 0, 0}, {40, 100, 7, 10}};
  for (const Case& c : cases) {
    centred.terminal.Resize(c.rows, c.columns);
    console::SetRendererTerminalSize(centred.renderer, c.rows, c.columns);
    centred.Render(screen);
    const std::string name = std::to_string(c.rows) + "x" + std::to_string(c.columns);
    if (c.offset_row < 0) {
      EXPECT_EQ(centred.terminal.RowText(0), "Please enlarge the terminal to at least 80x25.")
          << name << ": the notice stands where it always does";
      continue;
    }
    EXPECT_TRUE(ShowsPictureAt(plain.terminal, centred.terminal, c.offset_row, c.offset_column))
        << name;
  }
}

TEST(Renderer, FirstFrameEntersTheModesTheUseAsksFor) {
  struct Case {
    const char* name;
    console::TerminalUse use;
    std::string starts;  // the frame's first bytes
  };
  const Case cases[] = {
      {"alternate screen, mouse", Use(Screen::kAlternate, false, true),
       std::string(kEnterAlternate) + kMouseOn + "\x1b[?25l\x1b[0m\x1b[H\x1b[2J"},
      {"alternate screen", Use(Screen::kAlternate), std::string(kEnterAlternate) + "\x1b[?25l"},
      {"cleared at the end, mouse", Use(Screen::kCleared, false, true),
       std::string(kMouseOn) + "\x1b[?25l"},
      {"the driver's way", Use(Screen::kKept), "\x1b[?25l\x1b[0m\x1b[H\x1b[2J"},
  };
  for (const Case& c : cases) {
    Rig rig(25, 80, c.use);
    TestScreen screen;
    screen.Put(3, 3, "x", 0x07);
    const std::string out = rig.Render(screen);
    EXPECT_EQ(out.rfind(c.starts, 0), 0u) << c.name << ": " << testing::PrintToString(out);
    EXPECT_EQ(rig.terminal.AltScreenActive(), c.use.enter_alternate[0] != '\0') << c.name;
    EXPECT_EQ(rig.Render(screen), "") << c.name << ": the modes are entered once";
    // A resume that nothing was handed back for (SIGSTOP) redraws where the program was.
    console::ResumeRenderer(rig.renderer);
    const std::string redraw = rig.Render(screen);
    EXPECT_EQ(redraw.rfind("\x1b[?25l\x1b[H\x1b[0;", 0), 0u)
        << c.name << ": " << testing::PrintToString(redraw);
    EXPECT_EQ(redraw.find("\x1b[2J"), std::string::npos) << c.name;
  }
}

// A use that erases everything at the end clears its own frames in place (CSI 1J from the last
// cell), so that terminals which keep what CSI 2J clears (tmux) keep none of them; its first
// clear, of what was there before, and every clear of the driver's way stay CSI 2J.
TEST(Renderer, ClearsOfTheProgramsOwnFrameScrollNothingIntoHistory) {
  struct Case {
    const char* name;
    Screen screen;
    const char* resize_clear;  // how the redraw after a resize to 30x90 clears
  };
  const Case cases[] = {
      {"erased at the end", Screen::kCleared, "\x1b[0m\x1b[9999;9999H\x1b[1J\x1b[H"},
      {"the driver's way", Screen::kKept, "\x1b[0m\x1b[H\x1b[2J"},
  };
  for (const Case& c : cases) {
    Rig rig(25, 80, Use(c.screen));
    TestScreen screen;
    screen.Put(3, 3, "x", 0x07);
    EXPECT_NE(rig.Render(screen).find("\x1b[H\x1b[2J"), std::string::npos) << c.name;
    console::SetRendererTerminalSize(rig.renderer, 30, 90);
    rig.terminal.Resize(30, 90);
    const std::string redraw = rig.Render(screen);
    EXPECT_NE(redraw.find(c.resize_clear), std::string::npos)
        << c.name << ": " << testing::PrintToString(redraw);
    if (c.screen == Screen::kCleared) {
      EXPECT_EQ(redraw.find("\x1b[2J"), std::string::npos) << c.name;
    }
    EXPECT_EQ(rig.terminal.RowText(3), "   x") << c.name;
  }
}

// A use that asks about the cursor sends the query once, with the first frame, after entering
// the alternate screen and before hiding the cursor; the hand-back leaves the cursor as the
// terminal's answer says, and shown when no answer came.
TEST(Renderer, CursorIsLeftAsTheTerminalFoundIt) {
  struct Case {
    const char* name;
    int report;  // the state DECRPM gave; -1 none came
    const char* cursor;
  };
  const Case cases[] = {
      {"hidden", 2, "\x1b[?25l"},
      {"shown", 1, "\x1b[?25h"},
      {"no answer", -1, "\x1b[?25h"},
  };
  for (const Case& c : cases) {
    console::TerminalUse use = Use(Screen::kAlternate);
    use.ask_cursor = true;
    Rig rig(25, 80, use);
    TestScreen screen;
    screen.Put(3, 3, "x", 0x07);
    screen.cursor_shown = false;
    const std::string first = rig.Render(screen);
    EXPECT_EQ(first.rfind(std::string(kEnterAlternate) + "\x1b[?25$p\x1b[c\x1b[?25l", 0), 0u)
        << c.name << ": " << testing::PrintToString(first);
    EXPECT_TRUE(rig.renderer.answers_awaited) << c.name;
    console::NoteTerminalAnswers(rig.renderer, c.report, true);
    EXPECT_FALSE(rig.renderer.answers_awaited) << c.name;
    screen.Put(4, 3, "y", 0x07);
    EXPECT_EQ(rig.Render(screen).find("$p"), std::string::npos) << c.name << ": asked once";
    EXPECT_EQ(rig.HandBack(), kLeaveAlternate + std::string("\x1b[0m") + c.cursor) << c.name;
  }
}

TEST(Renderer, HandBackBytesOfEachSetup) {
  struct Case {
    const char* name;
    console::TerminalUse use;
    int rows, columns;
    int text_row;  // where the screen shows text, 0-based
    std::string expected;
  };
  const std::string plain = "\x1b[0m\x1b[?25h";
  const Case cases[] = {
      {"alternate screen: left, then the colours and the cursor", Use(Screen::kAlternate), 25, 80,
       3, kLeaveAlternate + plain},
      {"alternate screen, mouse: reports off first", Use(Screen::kAlternate, true, true), 40, 100,
       3, kMouseOff + std::string(kLeaveAlternate) + plain},
      {"alternate screen on a terminal that shrank: left all the same", Use(Screen::kAlternate), 20,
       60, 3, kLeaveAlternate + plain},
      {"cleared: colours, erase up to the last cell (no scrolling), home, cursor",
       Use(Screen::kCleared), 25, 80, 3, "\x1b[0m\x1b[9999;9999H\x1b[1J\x1b[H\x1b[?25h"},
      {"cleared, centred, mouse", Use(Screen::kCleared, true, true), 40, 100, 24,
       std::string(kMouseOff) + "\x1b[0m\x1b[9999;9999H\x1b[1J\x1b[H\x1b[?25h"},
      {"kept, mouse", Use(Screen::kKept, false, true), 25, 80, 3, kMouseOff + plain + "\x1b[5H"},
      {"kept, centred: below the text at the offset", Use(Screen::kKept, true), 40, 100, 3,
       plain + "\x1b[12H"},
      {"kept, centred, text on the last row: a line below it", Use(Screen::kKept, true), 40, 100,
       24, plain + "\x1b[32H\r\n"},
  };
  for (const Case& c : cases) {
    Rig rig(c.rows, c.columns, c.use);
    TestScreen screen;
    screen.Put(c.text_row, 5, "x", 0x07);
    rig.Render(screen);
    EXPECT_EQ(rig.HandBack(), c.expected) << c.name;
  }
}

// A stop hands back as the end does, and the resume enters the modes again and draws in full;
// between the two, the program has nothing on the terminal to take away.
TEST(Renderer, AlternateOrClearedScreenLeavesTheTerminalAsFoundAcrossAStop) {
  struct Case {
    const char* name;
    console::TerminalUse use;
  };
  const Case cases[] = {
      {"alternate screen", Use(Screen::kAlternate, true, true)},
      {"cleared", Use(Screen::kCleared, true, true)},
  };
  for (const Case& c : cases) {
    const bool alternate = c.use.enter_alternate[0] != '\0';
    Rig rig(40, 100, c.use);
    rig.terminal.Feed("$ first\r\n$ second\r\n$ ");
    const std::string before = rig.terminal.ScreenText();
    // What the terminal is to show once handed back: the shell's lines, or nothing at all.
    const auto handed_back = [&](const char* when) {
      EXPECT_FALSE(rig.terminal.AltScreenActive()) << c.name << when;
      EXPECT_TRUE(rig.terminal.CursorVisible()) << c.name << when;
      if (alternate) {
        EXPECT_EQ(rig.terminal.ScreenText(), before) << c.name << when;
        EXPECT_EQ(rig.terminal.CursorRow(), 2) << c.name << when;
        EXPECT_EQ(rig.terminal.CursorColumn(), 2) << c.name << when;
      } else {
        EXPECT_EQ(rig.terminal.ScreenText(), std::string(40, '\n')) << c.name << when;
        EXPECT_EQ(rig.terminal.CursorRow(), 0) << c.name << when;
        EXPECT_EQ(rig.terminal.CursorColumn(), 0) << c.name << when;
      }
    };
    TestScreen screen;
    screen.Fill(' ', 0x1F);
    screen.Put(0, 0, "Ready", 0x1F);
    rig.Render(screen);
    EXPECT_EQ(rig.terminal.RowText(7), std::string(10, ' ') + "Ready") << c.name;

    EXPECT_NE(rig.HandBack().find(kMouseOff), std::string::npos) << c.name;
    handed_back(": stopped");
    EXPECT_EQ(rig.HandBack(), "\x1b[0m\x1b[?25h") << c.name << ": an end while stopped";

    console::ResumeRenderer(rig.renderer);
    const std::string resumed = rig.Render(screen);
    const std::string enter = (alternate ? kEnterAlternate : "") + std::string(kMouseOn);
    EXPECT_EQ(resumed.rfind(enter + "\x1b[?25l\x1b[0m\x1b[H\x1b[2J", 0), 0u)
        << c.name << ": " << testing::PrintToString(resumed);
    EXPECT_EQ(rig.terminal.RowText(7), std::string(10, ' ') + "Ready") << c.name;
    EXPECT_EQ(rig.terminal.CellAt(31, 89).bg, Color::Indexed(4)) << c.name << ": drawn in full";

    rig.HandBack();
    handed_back(": at the end");
  }
}

// Leaving the alternate screen brings back the cursor as it was when the screen was entered, on
// libvterm its visibility and on an xterm its colours too: the hand-back shows the cursor and
// resets the colours after leaving, so a shell that had hidden the cursor or left a colour on
// gets the terminal back with a visible cursor and default colours all the same.
TEST(Renderer, HandBackFromTheAlternateScreenShowsTheCursorAfterLeavingIt) {
  Rig rig(25, 80, Use(Screen::kAlternate, false, true));
  rig.terminal.Feed("$ \x1b[?25l\x1b[31m");
  TestScreen screen;
  screen.Put(0, 0, "Ready", 0x1F);
  rig.Render(screen);
  rig.HandBack();
  EXPECT_FALSE(rig.terminal.AltScreenActive());
  EXPECT_TRUE(rig.terminal.CursorVisible());
  rig.terminal.Feed("X");
  EXPECT_EQ(rig.terminal.CellAt(0, 2).text, "X");
  EXPECT_EQ(rig.terminal.CellAt(0, 2).fg, Color::Default());
}

// True when two terminals show the same thing in every cell, attributes included, and the
// cursor in the same state.
testing::AssertionResult SameScreens(const test_support::ScreenView& want,
                                     const test_support::ScreenView& got) {
  for (int row = 0; row < want.Rows(); ++row) {
    for (int column = 0; column < want.Columns(); ++column) {
      const test_support::Cell a = want.CellAt(row, column);
      const test_support::Cell b = got.CellAt(row, column);
      if (a != b) {
        return testing::AssertionFailure()
               << "cell " << row << "," << column << " shows " << test_support::DescribeCell(b)
               << ", not " << test_support::DescribeCell(a);
      }
    }
  }
  if (want.CursorVisible() != got.CursorVisible() ||
      (want.CursorVisible() &&
       (want.CursorRow() != got.CursorRow() || want.CursorColumn() != got.CursorColumn()))) {
    return testing::AssertionFailure()
           << "cursor at " << got.CursorRow() << "," << got.CursorColumn()
           << (got.CursorVisible() ? "" : " hidden");
  }
  return testing::AssertionSuccess();
}

// The picker as the test driver first shows it: a window over the whole screen but its last
// row, a double frame with a title in 1Fh, three names, the bar on the first.
TestScreen DriverScreen() {
  TestScreen screen;
  screen.Put(0, 0, "\xC9\xCD\xB5 Test \xC6" + std::string(71, '\xCD') + "\xBB", 0x1F);
  for (int row = 1; row < 23; ++row)
    screen.Put(row, 0, "\xBA" + std::string(78, ' ') + "\xBA", 0x1F);
  screen.Put(23, 0, "\xC8" + std::string(78, '\xCD') + "\xBC", 0x1F);
  screen.Put(1, 2,
             "\x10"
             "A.TXT\x11",
             0x70);
  screen.Put(1, 17, "B.TXT", 0x1F);
  screen.Put(1, 32, "README.DOC", 0x1F);
  return screen;
}

// The first frame of the driver's screen: the same picture on every kind of terminal, in fewer
// bytes where erasing helps. A terminal that erases with the background is cleared in the
// window's colours where the screen fills it, so that only the frame and the names are sent;
// on a larger one the clear is in the default colours (the cells beyond the screen stay as a
// clear leaves them) and the window's blanks are erased row by row.
TEST(Renderer, FirstFrameErasesWhereTheTerminalFillsTheRightColours) {
  struct Case {
    const char* name;
    int rows, columns;
    ColorMode color;
    console::TerminalErase erase;
    const char* starts;  // after hiding the cursor
    std::size_t at_most;
  };
  const Case cases[] = {
      {"bce", 25, 80, ColorMode::kColor, kBce, "\x1b[0;97;44m\x1b[H\x1b[2J", 1000},
      {"bce, larger terminal", 30, 100, ColorMode::kColor, kBce, "\x1b[0m\x1b[H\x1b[2J", 1200},
      {"no bce", 25, 80, ColorMode::kColor, kNoBce, "\x1b[0m\x1b[H\x1b[2J", 2600},
      {"monochrome", 25, 80, ColorMode::kMonochrome, kNoBce, "\x1b[0m\x1b[H\x1b[2J", 2600},
  };
  const TestScreen screen = DriverScreen();
  for (const Case& c : cases) {
    Rig plain(c.rows, c.columns, {}, c.color, GlyphMode::kUtf8, kNoErase);
    Rig erasing(c.rows, c.columns, {}, c.color, GlyphMode::kUtf8, c.erase);
    const std::string plain_bytes = plain.Render(screen);
    const std::string bytes = erasing.Render(screen);
    EXPECT_TRUE(SameScreens(plain.terminal, erasing.terminal)) << c.name;
    EXPECT_EQ(bytes.rfind(std::string("\x1b[?25l") + c.starts, 0), 0u)
        << c.name << ": " << testing::PrintToString(bytes.substr(0, 40));
    EXPECT_LE(bytes.size(), c.at_most) << c.name;
    EXPECT_LE(bytes.size(), plain_bytes.size()) << c.name;
    EXPECT_EQ(erasing.Render(screen), "") << c.name;
  }
}

// Blank runs in every kind of style, drawn over text and then over other blanks: erased only
// where the erased cells look as written ones (the colours kept, no blink, and on the
// monochrome adapter only normal text), the same picture as writing every cell, never more
// bytes, on terminals with and without bce and on one wider than the screen.
TEST(Renderer, BlanksAreErasedOnlyWhereTheyLookTheSame) {
  struct Case {
    const char* name;
    ColorMode color;
    console::TerminalErase erase;
    int columns;
  };
  const Case cases[] = {
      {"colour, bce", ColorMode::kColor, kBce, 80},
      {"colour, bce, no characters erased", ColorMode::kColor, {true, true, false}, 80},
      {"colour, bce, wider terminal", ColorMode::kColor, kBce, 100},
      {"colour, no bce", ColorMode::kColor, kNoBce, 80},
      {"monochrome, bce", ColorMode::kMonochrome, kBce, 80},
      {"monochrome, no bce", ColorMode::kMonochrome, kNoBce, 80},
  };
  // Attributes of blanks: the window's, black, blinking, and the monochrome adapter's normal,
  // intense, underlined, reverse and invisible.
  const std::uint8_t attrs[] = {0x1F, 0x07, 0x9F, 0x0F, 0x01, 0x70, 0x00};
  for (const Case& c : cases) {
    Rig plain(25, c.columns, {}, c.color, GlyphMode::kUtf8, kNoErase);
    Rig erasing(25, c.columns, {}, c.color, GlyphMode::kUtf8, c.erase);
    TestScreen screen;
    for (int row = 0; row < 25; ++row)
      screen.Put(row, 0, std::string(80, static_cast<char>('a' + row % 26)), 0x1E);
    plain.Render(screen);
    erasing.Render(screen);
    bool erased = false;
    for (std::size_t k = 0; k < 2 * std::size(attrs); ++k) {
      const std::uint8_t attr = attrs[k % std::size(attrs)];
      const int row = static_cast<int>(k % 12) * 2;
      screen.Put(row, 0, std::string(30, ' '), attr);       // a long run in the middle
      screen.Put(row, 40, std::string(3, ' '), attr);       // a short one
      screen.Put(row, 50, std::string(30, '\0'), attr);     // to the line's end, as NULs
      screen.Put(row + 1, 10, std::string(20, ' '), 0x1F);  // over blanks in other colours
      screen.cursor_shown = k % 3 == 0;
      screen.cursor_row = row;
      screen.cursor_column = 5;
      const std::string name = std::string(c.name) + ", step " + std::to_string(k);
      const std::string plain_bytes = plain.Render(screen);
      const std::string bytes = erasing.Render(screen);
      ASSERT_TRUE(SameScreens(plain.terminal, erasing.terminal)) << name;
      EXPECT_LE(bytes.size(), plain_bytes.size()) << name;
      erased = erased || bytes.find_first_of("KX") != std::string::npos;
    }
    const bool can_erase = c.color == ColorMode::kMonochrome || c.erase.current_background;
    EXPECT_EQ(erased, can_erase) << c.name;
  }
}

// A program that ends or stops before its first frame has shown nothing: the hand-back leaves
// the cursor where the shell had it.
TEST(Renderer, HandBackBeforeTheFirstFrameLeavesTheCursorAlone) {
  Rig rig;
  rig.terminal.Feed("$ dirpick-driver\r\n");
  EXPECT_EQ(rig.HandBack(), "\x1b[0m\x1b[?25h");
  EXPECT_EQ(rig.terminal.CursorRow(), 1);
  EXPECT_EQ(rig.terminal.CursorColumn(), 0);
  EXPECT_EQ(rig.terminal.RowText(0), "$ dirpick-driver");
}

}  // namespace
