// The grid of names: bar, first page, moves and row-by-row scrolling.
#include "dirpick/grid.h"

#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "dirpick/options.h"

namespace dirpick {
namespace {

GridState grid_state;

constexpr std::uint8_t kPointerRight = 0x10;  // stands before the name under the bar
constexpr std::uint8_t kPointerLeft = 0x11;   // stands after it

// A list area without rows (Rows of 1 or 2 with a frame gives MaxY < 1) has nowhere to show
// names: the grid then draws nothing at all, neither names nor bar nor scrolling, while the
// moves still walk the list, so the keys keep working and Enter returns the entry under the
// unseen bar.
bool HasListRows() {
  return grid_state.MaxY >= grid_state.MinY;
}

// Draws one entry at x of the current row: a lead cell, the name and a trail cell.
void DrawEntry(const EntryNode* node, std::uint8_t lead, std::uint8_t trail) {
  console::GotoCell(grid_state.CurX - 1, grid_state.CurY);
  console::WriteChar(lead);
  console::WriteText(node->Name.View());
  console::WriteChar(trail);
}

// Shifts x by one column step, keeping the 16-bit field.
std::int16_t StepX(std::int16_t x, int delta) {
  return static_cast<std::int16_t>(x + delta);
}

// Redraws the entry plainly, blanking the two pointer cells.
void HideBar(const EntryNode* Node) {
  console::SetCurrentAttr(static_cast<std::uint8_t>(Options().NormalAttr));
  if (HasListRows()) DrawEntry(Node, ' ', ' ');
}

}  // namespace

GridState& Grid() {
  return grid_state;
}

// Names start at x 3, leaving a cell for the bar's left pointer; a frame takes two rows.
void ResetGrid(const PickerOptions& options) {
  grid_state.MinX = 3;
  grid_state.MinY = 1;
  grid_state.MaxX =
      static_cast<std::int16_t>((options.Columns - 1) * ColumnWidth + grid_state.MinX);
  grid_state.MaxY =
      static_cast<std::int16_t>(options.FrameStyle != FrameNone ? options.Rows - 2 : options.Rows);
  grid_state.CurX = grid_state.MinX;
  grid_state.CurY = grid_state.MinY;
}

// The product is formed in a wide type; with the accepted options it is at most 79 * 24, so the
// page always fits a 16-bit step count. A list area without rows gives a page of 0 or less.
std::int16_t VisibleCountOf(const PickerOptions& options, EntryCount count) {
  const EntryCount page = static_cast<EntryCount>(options.Columns) * grid_state.MaxY;
  return static_cast<std::int16_t>(std::clamp<EntryCount>(std::min(page, count), -32768, 32767));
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
  if (HasListRows()) DrawEntry(Node, kPointerRight, kPointerLeft);
  console::SetCurrentAttr(static_cast<std::uint8_t>(options.NormalAttr));
}

// The caller passes at most one page, so the rows are not checked against MaxY here.
void DrawFirstPage(const EntryNode* Head, std::int16_t N) {
  const EntryNode* node = Head;
  int x = grid_state.MinX;
  int y = grid_state.MinY;
  for (int i = 1; i <= N && node != nullptr; ++i) {
    console::GotoCell(x, y);
    console::WriteText(node->Name.View());
    x += ColumnWidth;
    if (x > grid_state.MaxX) {
      ++y;
      x = grid_state.MinX;
    }
    node = node->Next;
  }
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
  const std::int16_t columns = Options().Columns;
  for (int i = 1; i <= N && target->Next != nullptr; ++i) {
    target = target->Next;
    grid_state.CurX = StepX(grid_state.CurX, ColumnWidth);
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
      console::GotoCell(x, grid_state.CurY);
      console::WriteText(drawn->Name.View());
      if (drawn->Next == nullptr) break;
      drawn = drawn->Next;
      x += ColumnWidth;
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
  const std::int16_t columns = Options().Columns;
  for (int i = 1; i <= N && target->Prev != nullptr; ++i) {
    target = target->Prev;
    grid_state.CurX = StepX(grid_state.CurX, -ColumnWidth);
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
      console::GotoCell(x, grid_state.CurY);
      console::WriteText(drawn->Name.View());
      if (drawn->Prev == nullptr) break;
      drawn = drawn->Prev;
      x -= ColumnWidth;
    }
  }
  ShowBar(target);
  return target;
}

}  // namespace dirpick
