// The renderer's exact colours: the 16 DOS colours sent as the red, green and blue the VGA
// adapter shows, read back through libvterm, beside the terminal's own palette that stays the
// default; and what the longer sequences cost an update.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/renderer.h"
#include "tests/support/pty_vterm.h"
#include "tests/support/renderer_output.h"

namespace {

using console::ColorMode;
using test_support::Color;

// The VGA adapter's text colours by DOS colour index, as 0xRRGGBB.
constexpr std::array<std::uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// The terminal's palette index of a DOS colour 0..7 (red and blue swapped); +8 for intense.
constexpr std::array<std::uint8_t, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};

Color Rgb(std::uint32_t rgb) {
  return {Color::Kind::kRgb, 0, static_cast<std::uint8_t>(rgb >> 16),
          static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

// An 80x25 screen image, blank in the given attribute, with the cursor hidden.
struct Screen {
  std::array<std::uint8_t, console::kScreenBytes> cells{};

  // Writes text from a 0-based cell on, each glyph in attr (past the row's end on the next).
  void Put(int row, int column, std::string_view text, std::uint8_t attr) {
    std::uint8_t* cell = &cells[2 * (row * console::kScreenColumns + column)];
    for (const char c : text) {
      *cell++ = static_cast<std::uint8_t>(c);
      *cell++ = attr;
    }
  }
  explicit Screen(std::uint8_t attr = 0x07) {
    Put(0, 0, std::string(console::kScreenBytes / 2, ' '), attr);
  }
  console::ScreenImage Image() const { return {cells.data(), 0, 0, false}; }
};

// A renderer on an 80x25 xterm that erases with its background colour, with the exact colours
// on or off, and the libvterm screen that shows what it sends.
struct Rig {
  console::Renderer renderer;
  test_support::ScreenView terminal{25, 80, true};
  test_support::EraseModel erasing{test_support::ErasedCells::kCurrentColours};

  explicit Rig(bool exact, ColorMode color = ColorMode::kColor) {
    console::TerminalUse use;
    use.exact_colors = exact;
    console::ResetRenderer(renderer, color, console::GlyphMode::kUtf8, use, {true, true, true});
  }
  std::string Render(const Screen& screen) {
    std::string out;
    console::RenderFrame(renderer, screen.Image(), out);
    terminal.Feed(erasing.Rewrite(out));
    return out;
  }
};

// Every attribute 00h..FFh, one per cell over the first rows: the foreground is one of the 16
// colours, the background one of the low 8, bit 7 blinks, with the exact colours as the VGA
// adapter shows them and without as the terminal's palette indexes, exactly as before.
TEST(ExactColours, EveryAttributeShowsItsColoursWithAndWithoutThem) {
  for (const bool exact : {true, false}) {
    Rig rig(exact);
    Screen screen;
    for (int attr = 0; attr < 256; ++attr)
      screen.Put(attr / 64, attr % 64, "x", static_cast<std::uint8_t>(attr));
    const std::string out = rig.Render(screen);
    std::string why;
    EXPECT_TRUE(test_support::OnlyRendererControls(out, &why)) << why;
    EXPECT_EQ(out.find("38;2;") != std::string::npos, exact) << test_support::Quoted(out);
    for (int attr = 0; attr < 256; ++attr) {
      const int fg = attr & 0x0F;
      const int bg = (attr >> 4) & 0x07;
      const test_support::Cell cell = rig.terminal.CellAt(attr / 64, attr % 64);
      const Color want_fg =
          exact ? Rgb(kVga[fg])
                : Color::Indexed(static_cast<std::uint8_t>((fg & 8) + kAnsiOfDos[fg & 7]));
      const Color want_bg = exact ? Rgb(kVga[bg]) : Color::Indexed(kAnsiOfDos[bg]);
      EXPECT_EQ(cell.fg, want_fg) << (exact ? "exact" : "palette") << ", attr " << attr << ": "
                                  << test_support::DescribeCell(cell);
      EXPECT_EQ(cell.bg, want_bg) << (exact ? "exact" : "palette") << ", attr " << attr << ": "
                                  << test_support::DescribeCell(cell);
      EXPECT_EQ(cell.blink, (attr & 0x80) != 0) << "attr " << attr;
      EXPECT_FALSE(cell.bold) << "attr " << attr;
    }
  }
}

// The monochrome adapter has no colours to make exact: its bytes are the same either way.
TEST(ExactColours, MonochromeIgnoresThem) {
  Screen screen;
  for (int attr = 0; attr < 256; ++attr)
    screen.Put(attr / 64, attr % 64, "x", static_cast<std::uint8_t>(attr));
  Rig exact(true, ColorMode::kMonochrome);
  Rig plain(false, ColorMode::kMonochrome);
  EXPECT_EQ(exact.Render(screen), plain.Render(screen));
}

// Removes the SGR sequences (CSI ... m) from a terminal stream, counting them.
std::string WithoutSgr(const std::string& out, int& count) {
  std::string rest;
  count = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "\x1b[") == 0) {
      std::size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E))
        ++end;
      if (end < out.size() && out[end] == 'm') {
        ++count;
        i = end;
        continue;
      }
    }
    rest += out[i];
  }
  return rest;
}

// A page of a pick as the driver draws it: white on blue names in five 15-cell columns inside
// a double frame, the bar (black on grey) on one of them, the rest of the screen blank in 07h.
Screen PickerPage(int bar) {
  Screen screen;
  screen.Put(0, 0, std::string(77, '\xCD'), 0x1F);
  screen.Put(23, 0, std::string(77, '\xCD'), 0x1F);
  for (int row = 1; row < 23; ++row) {
    screen.Put(row, 0, "\xBA", 0x1F);
    for (int column = 0; column < 5; ++column) {
      const int entry = (row - 1) * 5 + column;
      char name[16];
      std::snprintf(name, sizeof name, " F%07d.TXT ", entry);
      if (entry == bar) {
        name[0] = '\x10';
        name[13] = '\x11';
      }
      screen.Put(row, 1 + 15 * column, name, entry == bar ? 0x70 : 0x1F);
    }
    screen.Put(row, 76, "\xBA", 0x1F);
  }
  return screen;
}

// The diff stays as tight with the exact colours: the first frame and the bar's moves send the
// same moves, erases and glyphs as with the palette and no more SGR changes, only longer ones.
// A bar move (to the next column, on an xterm with bce) sets at most two styles, the window's
// and the bar's, each at most 32 bytes with the exact colours instead of 8 with the palette.
TEST(ExactColours, UpdatesDifferOnlyInTheLengthOfTheirColours) {
  struct Step {
    const char* name;
    std::vector<int> bars;  // the bar's entry in each frame; the last frame is compared
    int styles_set;         // SGR sequences in the last frame
  };
  const Step kSteps[] = {
      {"first frame", {0}, -1},
      {"first bar move", {12, 13}, 1},  // the terminal is left in the window's style
      {"later bar move", {12, 13, 14}, 2},
  };
  for (const Step& step : kSteps) {
    Rig exact(true);
    Rig palette(false);
    std::string exact_out;
    std::string palette_out;
    for (int bar : step.bars) {
      exact_out = exact.Render(PickerPage(bar));
      palette_out = palette.Render(PickerPage(bar));
    }
    int exact_sgr = 0;
    int palette_sgr = 0;
    EXPECT_EQ(WithoutSgr(exact_out, exact_sgr), WithoutSgr(palette_out, palette_sgr)) << step.name;
    EXPECT_EQ(exact_sgr, palette_sgr) << step.name;
    EXPECT_EQ(exact.terminal.ScreenText(), palette.terminal.ScreenText()) << step.name;
    if (step.styles_set >= 0) {
      EXPECT_EQ(exact_sgr, step.styles_set) << step.name << ": " << test_support::Quoted(exact_out);
      EXPECT_LE(palette_out.size(), 64u) << step.name << ": " << test_support::Quoted(palette_out);
      EXPECT_LE(exact_out.size(), palette_out.size() + step.styles_set * (32 - 8))
          << step.name << ": " << test_support::Quoted(exact_out);
    }
    const int bar = step.bars.back();
    const test_support::Cell cell = exact.terminal.CellAt(1 + bar / 5, 1 + 15 * (bar % 5));
    EXPECT_EQ(cell.fg, Rgb(kVga[0])) << step.name << ": " << test_support::DescribeCell(cell);
    EXPECT_EQ(cell.bg, Rgb(kVga[7])) << step.name << ": " << test_support::DescribeCell(cell);
  }
}

}  // namespace
