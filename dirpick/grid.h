// The grid of names in the list area: the selection bar, the first page, moving the bar and
// scrolling the list area row by row. Private to the picker module.
#pragma once

#include <cstdint>

#include "dirpick/entry_list.h"
#include "dirpick/options.h"
#include "dos/short_string.h"

namespace dirpick {

// Where the grid stands, in 1-based cells of the list area; PickFile sets it for each pick.
struct GridState {
  std::int16_t MinX = 3;  // x of the names in the first column
  std::int16_t MinY = 1;  // first list row
  std::int16_t MaxX = 3;  // x of the names in the last column: (Columns - 1) * Step + MinX
  std::int16_t MaxY = 1;  // last list row: Rows - 2 with a frame, Rows without
  std::int16_t CurX = 3;  // x of the current entry's name, MinX .. MaxX in steps of Step
  std::int16_t CurY = 1;  // row of the current entry, MinY .. MaxY
  std::int16_t Step = ColumnWidth;  // cells from a column to the next: 15, or the long view's
  std::int16_t Columns = 5;         // name columns: the options' Columns, or the long view's
};

// The one grid of the module.
GridState& Grid();

// Sets the grid for a new pick from the options: the first and last name columns and rows of
// the list area, and the current cell on the first of them; in the long-name view the columns
// follow the longest name of the list read last.
void ResetGrid(const PickerOptions& options);

// One page of entries (the grid's Columns names on each list row ResetGrid set), capped at
// the count: the step of PgUp and PgDn and the number of names the first page draws.
std::int16_t VisibleCountOf(const PickerOptions& options, EntryCount count);

// Where the grid of a pick stands once it is open.
struct GridStart {
  EntryNode* Cur = nullptr;       // the entry under the bar
  std::int16_t VisibleCount = 0;  // one page (VisibleCountOf): the step of PgUp and PgDn
};

// The start of every pick: resets the grid from the options, hides the cursor (shows it with the
// additions' CursorOnBar), opens the picker window with Title and draws the page of the Count
// entries from Head that shows Wanted, with the bar on it. The bar stands on Head when Wanted is
// none or the list area has no rows.
GridStart OpenGrid(EntryNode* Head, EntryNode* Wanted, EntryCount Count,
                   const dos::ShortString<255>& Title);

// With the additions' CursorOnBar, puts the console's cursor on the first cell of the name
// under the bar, in the list area; nothing otherwise.
void PlaceCursorOnBar();

// A short 440 Hz tone: a move that cannot start.
void Beep();

// Draws Node at the current cell with the bar: pointer glyphs, BarAttr.
void ShowBar(const EntryNode* Node);

// Draws the names of up to N entries from Head, row by row, in the current attribute.
void DrawFirstPage(const EntryNode* Head, std::int16_t N);

// Draws the page of a list of Count entries that shows Target, with the bar on it: the first
// page when Target lies in it, otherwise a page scrolled by whole rows with Target's row in the
// middle of the list area. For a list area with rows; an addition for programs that start the
// bar on a chosen entry.
void ShowPageWith(const EntryNode* Head, const EntryNode* Target, EntryCount Count);

// The signed number of entries from Cur, under the bar, to the entry shown at the absolute screen
// cell (X, Y), in Steps; false when that cell shows no entry. An addition for the mouse.
bool StepsToCell(const EntryNode* Cur, int X, int Y, int& Steps);

// Moves the bar up to N entries back or forward and returns the new current entry; beeps and
// changes nothing when Cur is already the first (last) entry.
EntryNode* MoveBack(EntryNode* Cur, std::int16_t N);
EntryNode* MoveForward(EntryNode* Cur, std::int16_t N);

}  // namespace dirpick
