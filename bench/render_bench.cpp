// Output cost of the terminal renderer: bytes sent for typical updates of a picker screen,
// against what a plain per-run diff (absolute move per run, full SGR per colour change) sends,
// on a terminal that erases with its background colour (bce, as an xterm) and on one without.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>

#include "console/renderer.h"
#include "dirpick/dirpick.h"
#include "dos/code_page.h"

namespace {

using Cells = std::array<std::uint8_t, console::kScreenBytes>;

// The erase functions of an xterm (bce, erasing to the end of a line and characters in place),
// and of a terminal that has them without bce.
constexpr console::TerminalErase kBce = {true, true, true};
constexpr console::TerminalErase kNoBce = {false, true, true};

// The most bytes the first frame may take on a bce terminal.
constexpr double kFirstFrameBceBytes = 2600;

// A window of the picker's default options, its frame's top-left corner at the 0-based cell of
// row 1 and column 0: the list area at rows 2..23 and columns 1..78, in the default colours.
constexpr dirpick::PickerOptions kWindow{};
constexpr auto kNormal = static_cast<std::uint8_t>(kWindow.NormalAttr);
constexpr auto kBar = static_cast<std::uint8_t>(kWindow.BarAttr);
constexpr int kAreaTop = 2;
constexpr int kAreaRows = kWindow.Rows - dirpick::FrameRows(kWindow.FrameStyle);  // 22
constexpr int kAreaLeft = 1;
constexpr int kAreaColumns = dirpick::WindowWidth(kWindow.Columns) - 2;  // 78
constexpr int kNameColumns = kWindow.Columns;                            // 5

// Writes text at a 0-based cell.
void Put(Cells& cells, int row, int column, const std::string& text, std::uint8_t attr) {
  for (char c : text) {
    const int i = 2 * (row * console::kScreenColumns + column++);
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
Cells PickerScreen(int first_name, int bar_slot, int names = kAreaRows * kNameColumns) {
  Cells cells{};
  for (int i = 0; i < console::kScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  const dirpick::FrameSet& frame = *dirpick::FrameCharsOf(kWindow.FrameStyle);
  const auto glyph = [](std::uint8_t ch) { return std::string(1, static_cast<char>(ch)); };
  const std::string horizontal(kAreaColumns, static_cast<char>(frame.Horizontal));
  Put(cells, kAreaTop - 1, kAreaLeft - 1, glyph(frame.TopLeft) + horizontal + glyph(frame.TopRight),
      kNormal);
  for (int row = kAreaTop; row < kAreaTop + kAreaRows; ++row) {
    Put(cells, row, kAreaLeft - 1,
        glyph(frame.Vertical) + std::string(kAreaColumns, ' ') + glyph(frame.Vertical), kNormal);
  }
  Put(cells, kAreaTop + kAreaRows, kAreaLeft - 1,
      glyph(frame.BottomLeft) + horizontal + glyph(frame.BottomRight), kNormal);
  for (int slot = 0; slot < names; ++slot) {
    const int row = kAreaTop + slot / kNameColumns;
    const int column = kAreaLeft + (slot % kNameColumns) * dirpick::ColumnWidth;
    const std::string name = NameOf(first_name + slot);
    if (slot == bar_slot) {
      Put(cells, row, column,
          glyph(dirpick::BarPointerRight) + name + glyph(dirpick::BarPointerLeft), kBar);
    } else {
      Put(cells, row, column, " " + name + " ", kNormal);
    }
  }
  return cells;
}

// Bytes of a plain per-run diff: for every run of changed cells an absolute cursor move, a
// full SGR wherever the attribute differs from the last one sent, and the glyphs.
std::size_t PlainDiffBytes(const Cells& before, const Cells& after, bool first_frame) {
  std::size_t bytes = 0;
  int last_attr = -1;
  bool in_run = false;
  for (int i = 0; i < console::kScreenColumns * console::kScreenRows; ++i) {
    const bool changed =
        first_frame || before[2 * i] != after[2 * i] || before[2 * i + 1] != after[2 * i + 1];
    if (i % console::kScreenColumns == 0) in_run = false;
    if (!changed) {
      in_run = false;
      continue;
    }
    if (!in_run) {
      char move[16];
      bytes += static_cast<std::size_t>(std::snprintf(move, sizeof move, "\x1b[%d;%dH",
                                                      i / console::kScreenColumns + 1,
                                                      i % console::kScreenColumns + 1));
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
  for (int i = 0; i < console::kScreenBytes; i += 2) {
    if (before[i] != after[i] || before[i + 1] != after[i + 1]) ++count;
  }
  return count;
}

// A renderer started on a terminal that erases as given.
console::Renderer StartedRenderer(const console::TerminalErase& erase) {
  console::Renderer renderer;
  console::ResetRenderer(renderer, console::ColorMode::kColor, console::GlyphMode::kUtf8, {},
                         erase);
  return renderer;
}

// A renderer that has shown the given screen, the cursor hidden as during a pick.
console::Renderer ShownRenderer(const Cells& cells, const console::TerminalErase& erase) {
  console::Renderer renderer = StartedRenderer(erase);
  std::string out;
  console::RenderFrame(renderer, {cells.data(), 0, 0, false}, out);
  return renderer;
}

// Runs one update from before to after on a terminal that erases as given, and reports its
// cost as counters.
void MeasureUpdate(benchmark::State& state, const Cells& before, const Cells& after,
                   bool first_frame, const console::TerminalErase& erase) {
  const console::Renderer shown =
      first_frame ? StartedRenderer(erase) : ShownRenderer(before, erase);
  std::string out;
  for (auto _ : state) {
    console::Renderer renderer = shown;
    out.clear();
    console::RenderFrame(renderer, {after.data(), 0, 0, false}, out);
    benchmark::DoNotOptimize(out.data());
  }
  const int changed =
      first_frame ? console::kScreenColumns * console::kScreenRows : ChangedCells(before, after);
  const std::size_t plain = PlainDiffBytes(before, after, first_frame);
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["changed_cells"] = changed;
  state.counters["bytes_per_changed_cell"] =
      changed > 0 ? static_cast<double>(out.size()) / changed : 0;
  state.counters["plain_diff_bytes"] = static_cast<double>(plain);
  if (out.size() > plain) state.SkipWithError("more bytes than a plain per-run diff");

  // A second update with nothing changed must send nothing.
  console::Renderer again =
      first_frame ? ShownRenderer(after, erase) : ShownRenderer(before, erase);
  std::string second;
  console::RenderFrame(again, {after.data(), 0, 0, false}, second);
  second.clear();
  console::RenderFrame(again, {after.data(), 0, 0, false}, second);
  state.counters["second_update_bytes"] = static_cast<double>(second.size());
  if (!second.empty()) state.SkipWithError("an unchanged screen sent bytes");
}

void BM_FirstFullFrame(benchmark::State& state, const console::TerminalErase& erase) {
  const Cells screen = PickerScreen(0, 0);
  MeasureUpdate(state, screen, screen, true, erase);
  if (erase.current_background && state.counters["bytes"] > kFirstFrameBceBytes) {
    state.SkipWithError("the first frame on a bce terminal costs more than 2,600 bytes");
  }
}

// The first frame of a folder of three names, as the driver shows one: the window's blanks
// are nearly all of it.
void BM_FirstFrameFewNames(benchmark::State& state, const console::TerminalErase& erase) {
  const Cells screen = PickerScreen(0, 0, 3);
  MeasureUpdate(state, screen, screen, true, erase);
  if (erase.current_background && state.counters["bytes"] > kFirstFrameBceBytes) {
    state.SkipWithError("the first frame on a bce terminal costs more than 2,600 bytes");
  }
}

void BM_OneChangedCell(benchmark::State& state, const console::TerminalErase& erase) {
  const Cells before = PickerScreen(0, 0);
  Cells after = before;
  after[2 * (12 * console::kScreenColumns + 40)] = '#';
  MeasureUpdate(state, before, after, false, erase);
}

// The bar moves to the neighbouring column on the same row: two 14-cell changes.
void BM_BarMove(benchmark::State& state, const console::TerminalErase& erase) {
  const Cells before = PickerScreen(0, 5 * kNameColumns + 1);
  const Cells after = PickerScreen(0, 5 * kNameColumns + 2);
  MeasureUpdate(state, before, after, false, erase);
  if (state.counters["bytes"] > 64) state.SkipWithError("the bar move costs more than 64 bytes");
}

// The area scrolls by one row: every row of names changes.
void BM_ScrollOneRow(benchmark::State& state, const console::TerminalErase& erase) {
  const Cells before = PickerScreen(0, -1);
  const Cells after = PickerScreen(kNameColumns, -1);
  MeasureUpdate(state, before, after, false, erase);
}

// Paging down to the last page of a listing, which holds 12 names (two rows and two more): the
// rows below are blank.
void BM_PageToEnd(benchmark::State& state, const console::TerminalErase& erase) {
  const Cells before = PickerScreen(0, -1);
  const Cells after = PickerScreen(kAreaRows * kNameColumns, -1, 2 * kNameColumns + 2);
  MeasureUpdate(state, before, after, false, erase);
}

BENCHMARK_CAPTURE(BM_FirstFullFrame, bce, kBce);
BENCHMARK_CAPTURE(BM_FirstFullFrame, no_bce, kNoBce);
BENCHMARK_CAPTURE(BM_FirstFrameFewNames, bce, kBce);
BENCHMARK_CAPTURE(BM_FirstFrameFewNames, no_bce, kNoBce);
BENCHMARK_CAPTURE(BM_OneChangedCell, bce, kBce);
BENCHMARK_CAPTURE(BM_OneChangedCell, no_bce, kNoBce);
BENCHMARK_CAPTURE(BM_BarMove, bce, kBce);
BENCHMARK_CAPTURE(BM_BarMove, no_bce, kNoBce);
BENCHMARK_CAPTURE(BM_ScrollOneRow, bce, kBce);
BENCHMARK_CAPTURE(BM_ScrollOneRow, no_bce, kNoBce);
BENCHMARK_CAPTURE(BM_PageToEnd, bce, kBce);
BENCHMARK_CAPTURE(BM_PageToEnd, no_bce, kNoBce);

}  // namespace

BENCHMARK_MAIN();
