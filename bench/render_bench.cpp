// Output cost of the terminal renderer: bytes sent for typical updates of a picker screen,
// against what a plain per-run diff (absolute move per run, full SGR per colour change) sends,
// on a terminal that erases with its background colour (bce, as an xterm) and on one without,
// in the default 80x25 mode and on a 200x60 screen filled by the picker's window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/renderer.h"
#include "dirpick/dirpick.h"
#include "dos/code_page.h"

namespace {

using Cells = std::vector<std::uint8_t>;

// The erase functions of an xterm (bce, erasing to the end of a line and characters in place),
// and of a terminal that has them without bce.
constexpr console::TerminalErase kBce = {true, true, true};
constexpr console::TerminalErase kNoBce = {false, true, true};

// The window's colours, the picker's defaults.
constexpr dirpick::PickerOptions kWindow{};
constexpr auto kNormal = static_cast<std::uint8_t>(kWindow.NormalAttr);
constexpr auto kBar = static_cast<std::uint8_t>(kWindow.BarAttr);
constexpr int kAreaLeft = 1;

// A screen and the picker's window on it: its list area's first row (0-based), rows and name
// columns; the area starts at column 1, inside the frame.
struct Layout {
  int columns;  // the screen's size in cells
  int rows;
  int area_top;      // 0-based row of the area's first row; the frame's top border above it
  int area_rows;     // rows of names
  int name_columns;  // 15-cell name columns
  double first_frame_bce_bytes;  // the most bytes the first frame may take on a bce terminal
  int Cells() const { return columns * rows; }
  int AreaColumns() const { return dirpick::WindowWidth(name_columns) - 2; }
};

// The picker's default options in 80x25: the frame's top-left corner at the 0-based cell of
// row 1 and column 0, the list area at rows 2..23 and columns 1..78.
constexpr Layout k80x25 = {
    80, 25, 2, kWindow.Rows - dirpick::FrameRows(kWindow.FrameStyle), kWindow.Columns, 2600};
// A window filling a 200x60 screen but its last row (the command's status line): 57 rows of
// 13 name columns, at most 1.2 bytes a cell for the first frame.
constexpr Layout k200x60 = {200, 60, 1, 57, 13, 1.2 * 200 * 60};

// Writes text at a 0-based cell.
void Put(const Layout& layout, Cells& cells, int row, int column, const std::string& text,
         std::uint8_t attr) {
  for (char c : text) {
    const int i = 2 * (row * layout.columns + column++);
    cells[i] = static_cast<std::uint8_t>(c);
    cells[i + 1] = attr;
  }
}

// A 12-character name, different for every index.
std::string NameOf(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "NAME%04d.T%02d", index % 10000, index % 97);
  return name;
}

// A picker screen: a double frame in 1Fh around an area of names, first_name at its top-left,
// optionally with the bar on one entry (an index into the area, row-major); the area holds
// names in its first slots, as many as given, and blanks after them.
Cells PickerScreen(const Layout& layout, int first_name, int bar_slot, int names = -1) {
  const int area_top = layout.area_top;
  const int area_rows = layout.area_rows;
  const int area_columns = layout.AreaColumns();
  const int name_columns = layout.name_columns;
  if (names < 0) names = area_rows * name_columns;
  Cells cells(static_cast<std::size_t>(layout.Cells() * 2));
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  const dirpick::FrameSet& frame = *dirpick::FrameCharsOf(kWindow.FrameStyle);
  const auto glyph = [](std::uint8_t ch) { return std::string(1, static_cast<char>(ch)); };
  const std::string horizontal(area_columns, static_cast<char>(frame.Horizontal));
  Put(layout, cells, area_top - 1, kAreaLeft - 1,
      glyph(frame.TopLeft) + horizontal + glyph(frame.TopRight), kNormal);
  for (int row = area_top; row < area_top + area_rows; ++row) {
    Put(layout, cells, row, kAreaLeft - 1,
        glyph(frame.Vertical) + std::string(area_columns, ' ') + glyph(frame.Vertical), kNormal);
  }
  Put(layout, cells, area_top + area_rows, kAreaLeft - 1,
      glyph(frame.BottomLeft) + horizontal + glyph(frame.BottomRight), kNormal);
  for (int slot = 0; slot < names; ++slot) {
    const int row = area_top + slot / name_columns;
    const int column = kAreaLeft + (slot % name_columns) * dirpick::ColumnWidth;
    const std::string name = NameOf(first_name + slot);
    if (slot == bar_slot) {
      Put(layout, cells, row, column,
          glyph(dirpick::BarPointerRight) + name + glyph(dirpick::BarPointerLeft), kBar);
    } else {
      Put(layout, cells, row, column, " " + name + " ", kNormal);
    }
  }
  return cells;
}

// Bytes of a plain per-run diff: for every run of changed cells an absolute cursor move, a
// full SGR wherever the attribute differs from the last one sent, and the glyphs.
std::size_t PlainDiffBytes(const Layout& layout, const Cells& before, const Cells& after,
                           bool first_frame) {
  std::size_t bytes = 0;
  int last_attr = -1;
  bool in_run = false;
  const int columns = layout.columns;
  for (int i = 0; i < layout.Cells(); ++i) {
    const bool changed =
        first_frame || before[2 * i] != after[2 * i] || before[2 * i + 1] != after[2 * i + 1];
    if (i % columns == 0) in_run = false;
    if (!changed) {
      in_run = false;
      continue;
    }
    if (!in_run) {
      char move[16];
      bytes += static_cast<std::size_t>(
          std::snprintf(move, sizeof move, "\x1b[%d;%dH", i / columns + 1, i % columns + 1));
      in_run = true;
    }
    if (after[2 * i + 1] != last_attr) {
      bytes += 10;  // ESC [ 0 ; f f ; b b m
      last_attr = after[2 * i + 1];
    }
    std::string glyph;
    dos::AppendGlyphUtf8(after[2 * i], glyph);
    bytes += glyph.size();
  }
  return bytes;
}

// Cells that differ between two screens.
int ChangedCells(const Cells& before, const Cells& after) {
  int count = 0;
  for (std::size_t i = 0; i < after.size(); i += 2) {
    if (before[i] != after[i] || before[i + 1] != after[i + 1]) ++count;
  }
  return count;
}

// A renderer started on a terminal of the layout's size that erases as given.
console::Renderer StartedRenderer(const Layout& layout, const console::TerminalErase& erase) {
  console::Renderer renderer;
  console::SetRendererTerminalSize(renderer, layout.rows, layout.columns);
  console::ResetRenderer(renderer, console::ColorMode::kColor, console::GlyphMode::kUtf8, {},
                         erase);
  return renderer;
}

// The screen as the renderer takes it, the cursor hidden as during a pick.
console::ScreenImage ImageOf(const Layout& layout, const Cells& cells) {
  return {cells.data(), 0, 0, false, layout.columns, layout.rows};
}

// A renderer that has shown the given screen.
console::Renderer ShownRenderer(const Layout& layout, const Cells& cells,
                                const console::TerminalErase& erase) {
  console::Renderer renderer = StartedRenderer(layout, erase);
  std::string out;
  console::RenderFrame(renderer, ImageOf(layout, cells), out);
  return renderer;
}

// Runs one update from before to after on a terminal that erases as given, and reports its
// cost as counters.
void MeasureUpdate(benchmark::State& state, const Layout& layout, const Cells& before,
                   const Cells& after, bool first_frame, const console::TerminalErase& erase) {
  const console::Renderer shown =
      first_frame ? StartedRenderer(layout, erase) : ShownRenderer(layout, before, erase);
  std::string out;
  for (auto _ : state) {
    console::Renderer renderer = shown;
    out.clear();
    console::RenderFrame(renderer, ImageOf(layout, after), out);
    benchmark::DoNotOptimize(out.data());
  }
  const int changed = first_frame ? layout.Cells() : ChangedCells(before, after);
  const std::size_t plain = PlainDiffBytes(layout, before, after, first_frame);
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["changed_cells"] = changed;
  state.counters["bytes_per_changed_cell"] =
      changed > 0 ? static_cast<double>(out.size()) / changed : 0;
  state.counters["plain_diff_bytes"] = static_cast<double>(plain);
  if (out.size() > plain) state.SkipWithError("more bytes than a plain per-run diff");

  // A second update with nothing changed must send nothing.
  console::Renderer again =
      first_frame ? ShownRenderer(layout, after, erase) : ShownRenderer(layout, before, erase);
  std::string second;
  console::RenderFrame(again, ImageOf(layout, after), second);
  second.clear();
  console::RenderFrame(again, ImageOf(layout, after), second);
  state.counters["second_update_bytes"] = static_cast<double>(second.size());
  if (!second.empty()) state.SkipWithError("an unchanged screen sent bytes");
}

void BM_FirstFullFrame(benchmark::State& state, const console::TerminalErase& erase,
                       const Layout& layout) {
  const Cells screen = PickerScreen(layout, 0, 0);
  MeasureUpdate(state, layout, screen, screen, true, erase);
  if (erase.current_background && state.counters["bytes"] > layout.first_frame_bce_bytes) {
    state.SkipWithError("the first frame on a bce terminal costs more than its goal");
  }
}

// The first frame of a folder of three names, as the driver shows one: the window's blanks
// are nearly all of it.
void BM_FirstFrameFewNames(benchmark::State& state, const console::TerminalErase& erase) {
  const Cells screen = PickerScreen(k80x25, 0, 0, 3);
  MeasureUpdate(state, k80x25, screen, screen, true, erase);
  if (erase.current_background && state.counters["bytes"] > k80x25.first_frame_bce_bytes) {
    state.SkipWithError("the first frame on a bce terminal costs more than 2,600 bytes");
  }
}

void BM_OneChangedCell(benchmark::State& state, const console::TerminalErase& erase) {
  const Cells before = PickerScreen(k80x25, 0, 0);
  Cells after = before;
  after[2 * (12 * k80x25.columns + 40)] = '#';
  MeasureUpdate(state, k80x25, before, after, false, erase);
}

// The bar moves to the neighbouring column on the same row: two 14-cell changes.
void BM_BarMove(benchmark::State& state, const console::TerminalErase& erase,
                const Layout& layout) {
  const Cells before = PickerScreen(layout, 0, 5 * layout.name_columns + 1);
  const Cells after = PickerScreen(layout, 0, 5 * layout.name_columns + 2);
  MeasureUpdate(state, layout, before, after, false, erase);
  if (state.counters["bytes"] > 64) state.SkipWithError("the bar move costs more than 64 bytes");
}

// The area scrolls by one row: every row of names changes.
void BM_ScrollOneRow(benchmark::State& state, const console::TerminalErase& erase,
                     const Layout& layout) {
  const Cells before = PickerScreen(layout, 0, -1);
  const Cells after = PickerScreen(layout, layout.name_columns, -1);
  MeasureUpdate(state, layout, before, after, false, erase);
}

// Paging down to the last page of a listing, which holds 12 names (two rows and two more): the
// rows below are blank.
void BM_PageToEnd(benchmark::State& state, const console::TerminalErase& erase) {
  const int per_page = k80x25.area_rows * k80x25.name_columns;
  const Cells before = PickerScreen(k80x25, 0, -1);
  const Cells after = PickerScreen(k80x25, per_page, -1, 2 * k80x25.name_columns + 2);
  MeasureUpdate(state, k80x25, before, after, false, erase);
}

BENCHMARK_CAPTURE(BM_FirstFullFrame, bce, kBce, k80x25);
BENCHMARK_CAPTURE(BM_FirstFullFrame, no_bce, kNoBce, k80x25);
BENCHMARK_CAPTURE(BM_FirstFullFrame, bce_200x60, kBce, k200x60);
BENCHMARK_CAPTURE(BM_FirstFullFrame, no_bce_200x60, kNoBce, k200x60);
BENCHMARK_CAPTURE(BM_FirstFrameFewNames, bce, kBce);
BENCHMARK_CAPTURE(BM_FirstFrameFewNames, no_bce, kNoBce);
BENCHMARK_CAPTURE(BM_OneChangedCell, bce, kBce);
BENCHMARK_CAPTURE(BM_OneChangedCell, no_bce, kNoBce);
BENCHMARK_CAPTURE(BM_BarMove, bce, kBce, k80x25);
BENCHMARK_CAPTURE(BM_BarMove, no_bce, kNoBce, k80x25);
BENCHMARK_CAPTURE(BM_BarMove, bce_200x60, kBce, k200x60);
BENCHMARK_CAPTURE(BM_BarMove, no_bce_200x60, kNoBce, k200x60);
BENCHMARK_CAPTURE(BM_ScrollOneRow, bce, kBce, k80x25);
BENCHMARK_CAPTURE(BM_ScrollOneRow, no_bce, kNoBce, k80x25);
BENCHMARK_CAPTURE(BM_ScrollOneRow, bce_200x60, kBce, k200x60);
BENCHMARK_CAPTURE(BM_ScrollOneRow, no_bce_200x60, kNoBce, k200x60);
BENCHMARK_CAPTURE(BM_PageToEnd, bce, kBce);
BENCHMARK_CAPTURE(BM_PageToEnd, no_bce, kNoBce);

}  // namespace

BENCHMARK_MAIN();
