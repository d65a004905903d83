// The grid of names: bar, first page, moves and row-by-row scrolling.
#include "dirpick/grid.h"

#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "dirpick/extensions.h"
#include "dirpick/long_names.h"
#include "dirpick/options.h"
#include "dirpick/screen.h"

namespace dirpick {
namespace {

GridState grid_state;
// The additions' IsMarked is set, noted when the grid is reset for a pick: every entry drawn
// asks, so a list without marks pays one test of this for it.
bool marks_asked = false;

// A list area without rows (Rows of 1 or 2 with a frame gives MaxY < 1) has nowhere to show
// names: the grid then draws nothing at all, neither names nor bar nor scrolling, while the
// moves still walk the list, so the keys keep working and Enter returns the entry under the
// unseen bar.
bool HasListRows() {
  return grid_state.MaxY >= grid_state.MinY;
}

// Writes an entry's name at the cursor; with the additions' MarkDirectories a directory gets a
// trailing backslash, which still fits the 15-cell column with the bar's two cells.
void WriteName(const EntryNode* node) {
  if (LongView()) {
    WriteLongName(*node, grid_state.Step - 3);
    return;
  }
  console::WriteText(node->Name.View());
  if (Extensions().MarkDirectories && (node->Attr & dos::kAttrDirectory) != 0 &&
      node->Name != std::string_view(".") && node->Name != std::string_view("..")) {
    console::WriteChar('\\');
  }
}

// True when the additions' IsMarked says the entry is marked.
bool IsMarked(const EntryNode* node) {
  if (!marks_asked) return false;
  const PickerExtensions& extensions = Extensions();
  return extensions.IsMarked != nullptr && extensions.IsMarked(extensions.Context, InfoOf(node));
}

// Draws one entry at x of the current row: a lead cell, the name and a trail cell.
void DrawEntry(const EntryNode* node, std::uint8_t lead, std::uint8_t trail) {
  console::GotoCell(grid_state.CurX - 1, grid_state.CurY);
  console::WriteChar(lead);
  WriteName(node);
  console::WriteChar(trail);
}

// Draws an entry off the bar with its name at cell (x, y) in NormalAttr, which stays current; a
// marked one in MarkedAttr with the mark glyph in the cell before it. An entry not marked writes
// the name alone, as a list without marks always has.
void DrawListed(const EntryNode* node, int x, int y) {
  if (!IsMarked(node)) {
    console::GotoCell(x, y);
    WriteName(node);
    return;
  }
  console::GotoCell(x - 1, y);
  console::SetCurrentAttr(static_cast<std::uint8_t>(Extensions().MarkedAttr));
  console::WriteChar(MarkGlyph);
  WriteName(node);
  console::SetCurrentAttr(static_cast<std::uint8_t>(Options().NormalAttr));
}

// Shifts x by one column step, keeping the 16-bit field.
std::int16_t StepX(std::int16_t x, int delta) {
  return static_cast<std::int16_t>(x + delta);
}

// The cursor of a pick just laid out: shown with the additions' CursorOnBar where the list area
// has rows to show the bar on, hidden otherwise. It is shown before anything is drawn, as the
// screen is brought up to date only once the pick waits for a key, by when it stands on the bar.
void ShowCursorForBar() {
  SetCursorVisible(Extensions().CursorOnBar && HasListRows());
}

// Redraws the entry plainly, blanking the two pointer cells (a marked one in MarkedAttr with its
// mark before it).
void HideBar(const EntryNode* Node) {
  const bool marked = HasListRows() && IsMarked(Node);
  console::SetCurrentAttr(
      static_cast<std::uint8_t>(marked ? Extensions().MarkedAttr : Options().NormalAttr));
  if (HasListRows()) DrawEntry(Node, marked ? MarkGlyph : ' ', ' ');
  console::SetCurrentAttr(static_cast<std::uint8_t>(Options().NormalAttr));
}

}  // namespace

GridState& Grid() {
  return grid_state;
}

// Names start at x 3, leaving a cell for the bar's left pointer; a frame takes two rows.
void ResetGrid(const PickerOptions& options) {
  marks_asked = Extensions().IsMarked != nullptr;
  grid_state.Step = ColumnWidth;
  grid_state.Columns = options.Columns;
  if (LongView()) {
    const LongColumns columns = LongColumnsOf(options, LongestNameOfList());
    grid_state.Step = columns.Step;
    grid_state.Columns = columns.Count;
  }
  grid_state.MinX = 3;
  grid_state.MinY = 1;
  grid_state.MaxX =
      static_cast<std::int16_t>((grid_state.Columns - 1) * grid_state.Step + grid_state.MinX);
  grid_state.MaxY = static_cast<std::int16_t>(options.Rows - FrameRows(options.FrameStyle));
  grid_state.CurX = grid_state.MinX;
  grid_state.CurY = grid_state.MinY;
}

// The product is formed in a wide type; with the accepted options it is at most 79 * 24 (18 * 24
// in the long-name view), so the page always fits a 16-bit step count. A list area without rows
// gives a page of 0 or less.
std::int16_t VisibleCountOf([[maybe_unused]] const PickerOptions& options, EntryCount count) {
  const EntryCount page = static_cast<EntryCount>(grid_state.Columns) * grid_state.MaxY;
  return static_cast<std::int16_t>(std::clamp<EntryCount>(std::min(page, count), -32768, 32767));
}

// The first page is drawn from Head with the bar on it when the bar starts there, and the page
// that shows the wanted entry otherwise; a list area without rows has no page to scroll.
GridStart OpenGrid(EntryNode* Head, EntryNode* Wanted, EntryCount Count,
                   const dos::ShortString<255>& Title) {
  const PickerOptions& options = Options();
  ResetGrid(options);
  GridStart start;
  start.VisibleCount = VisibleCountOf(options, Count);
  start.Cur = Wanted != nullptr && start.VisibleCount > 0 ? Wanted : Head;
  ShowCursorForBar();
  OpenPickerWindow(Title);
  if (start.Cur == Head) {
    DrawFirstPage(Head, start.VisibleCount);
    ShowBar(Head);
  } else {
    ShowPageWith(Head, start.Cur, Count);
  }
  return start;
}

// The bar's left pointer takes the cell before the name, so the name starts at the grid's
// current cell in either view.
void PlaceCursorOnBar() {
  if (Extensions().CursorOnBar && HasListRows())
    console::GotoCell(grid_state.CurX, grid_state.CurY);
}

// Tone, pause and silence: the speaker's whole sound for a refused move.
void Beep() {
  console::Tone(440);
  console::Pause(200);
  console::Silence();
}

// The bar is the name between two pointer glyphs in BarAttr; NormalAttr is current afterwards.
void ShowBar(const EntryNode* Node) {
  const PickerOptions& options = Options();
  console::SetCurrentAttr(static_cast<std::uint8_t>(options.BarAttr));
  if (HasListRows()) {
    DrawEntry(Node, BarPointerRight, IsMarked(Node) ? MarkGlyph : BarPointerLeft);
  }
  console::SetCurrentAttr(static_cast<std::uint8_t>(options.NormalAttr));
}

// The caller passes at most one page, so the rows are not checked against MaxY here.
void DrawFirstPage(const EntryNode* Head, std::int16_t N) {
  const EntryNode* node = Head;
  int x = grid_state.MinX;
  int y = grid_state.MinY;
  for (int i = 1; i <= N && node != nullptr; ++i) {
    DrawListed(node, x, y);
    x += grid_state.Step;
    if (x > grid_state.MaxX) {
      ++y;
      x = grid_state.MinX;
    }
    node = node->Next;
  }
}

// The page starts at a whole row, so that every name keeps its column (an entry's column is
// its place in the list modulo Columns); the target's row is put in the middle of the area.
void ShowPageWith(const EntryNode* Head, const EntryNode* Target, EntryCount Count) {
  const std::int16_t columns = grid_state.Columns;
  EntryCount index = 0;
  for (const EntryNode* node = Head; node != Target && node != nullptr; node = node->Next)
    ++index;
  const EntryCount rows = grid_state.MaxY - grid_state.MinY + 1;
  const EntryCount target_row = index / columns;
  const EntryCount first_row = target_row < rows ? 0 : target_row - (rows - 1) / 2;
  const EntryNode* first = Head;
  for (EntryCount i = 0; i < first_row * columns; ++i)
    first = first->Next;
  const EntryCount shown = std::min<EntryCount>(rows * columns, Count - first_row * columns);
  DrawFirstPage(first, static_cast<std::int16_t>(std::max<EntryCount>(shown, 0)));
  grid_state.CurX =
      static_cast<std::int16_t>(grid_state.MinX + (index % columns) * grid_state.Step);
  grid_state.CurY = static_cast<std::int16_t>(grid_state.MinY + (target_row - first_row));
  ShowBar(Target);
}

// The list area's cell of an absolute screen cell is found from the console window, which is
// the list area while a pick runs; the entry there is counted in steps from Cur, since every
// shown entry's cell follows from Cur's by its distance in the list.
bool StepsToCell(const EntryNode* Cur, int X, int Y, int& Steps) {
  if (!HasListRows()) return false;
  const console::Corners corners = console::WindowCorners();
  const int left = (corners.min & 0xFF) + 1;
  const int top = (corners.min >> 8) + 1;
  const int right = (corners.max & 0xFF) + 1;
  const int x = X - left + 1;  // in list area cells
  const int y = Y - top + 1;
  if (X > right || y < grid_state.MinY || y > grid_state.MaxY || x < grid_state.MinX - 1) {
    return false;
  }
  const int columns = grid_state.Columns;
  const int column = (x - (grid_state.MinX - 1)) / grid_state.Step;
  if (column >= columns) return false;
  const int cur_column = (grid_state.CurX - grid_state.MinX) / grid_state.Step;
  Steps = (y - grid_state.CurY) * columns + (column - cur_column);
  // A cell past either end of the list shows no entry.
  const EntryNode* node = Cur;
  for (int i = 0; i < Steps && node != nullptr; ++i)
    node = node->Next;
  for (int i = 0; i > Steps && node != nullptr; --i)
    node = node->Prev;
  return node != nullptr;
}

// Each row crossed below the area scrolls it up by one and draws the incoming row from the
// new entry rightwards, leaving the rest of the row blank where the list ends.
EntryNode* MoveForward(EntryNode* Cur, std::int16_t N) {
  if (Cur->Next == nullptr) {
    Beep();
    return Cur;
  }
  HideBar(Cur);
  EntryNode* target = Cur;
  const std::int16_t columns = grid_state.Columns;
  for (int i = 1; i <= N && target->Next != nullptr; ++i) {
    target = target->Next;
    grid_state.CurX = StepX(grid_state.CurX, grid_state.Step);
    if (grid_state.CurX <= grid_state.MaxX) continue;
    grid_state.CurX = grid_state.MinX;
    ++grid_state.CurY;
    if (grid_state.CurY <= grid_state.MaxY) continue;
    grid_state.CurY = grid_state.MaxY;
    if (!HasListRows()) continue;
    console::GotoCell(1, 1);
    console::DeleteLine();
    const EntryNode* drawn = target;
    int x = grid_state.CurX;
    for (int k = 0; k < columns; ++k) {
      DrawListed(drawn, x, grid_state.CurY);
      if (drawn->Next == nullptr) break;
      drawn = drawn->Next;
      x += grid_state.Step;
    }
  }
  ShowBar(target);
  return target;
}

// The mirror of MoveForward: a row crossed above the area scrolls it down by one and draws
// the incoming row from the new entry leftwards; that entry stands in the last column, so the
// row is always full.
EntryNode* MoveBack(EntryNode* Cur, std::int16_t N) {
  if (Cur->Prev == nullptr) {
    Beep();
    return Cur;
  }
  HideBar(Cur);
  EntryNode* target = Cur;
  const std::int16_t columns = grid_state.Columns;
  for (int i = 1; i <= N && target->Prev != nullptr; ++i) {
    target = target->Prev;
    grid_state.CurX = StepX(grid_state.CurX, -grid_state.Step);
    if (grid_state.CurX >= grid_state.MinX) continue;
    grid_state.CurX = grid_state.MaxX;
    --grid_state.CurY;
    if (grid_state.CurY >= grid_state.MinY) continue;
    grid_state.CurY = grid_state.MinY;
    if (!HasListRows()) continue;
    console::GotoCell(1, 1);
    console::InsertLine();
    const EntryNode* drawn = target;
    int x = grid_state.CurX;
    for (int k = 0; k < columns; ++k) {
      DrawListed(drawn, x, grid_state.CurY);
      if (drawn->Prev == nullptr) break;
      drawn = drawn->Prev;
      x -= grid_state.Step;
    }
  }
  ShowBar(target);
  return target;
}

}  // namespace dirpick
