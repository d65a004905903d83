// The long-name view (the additions' LongNames): each entry's host name in place of its 8.3
// name, drawn in code page 437, sorted without regard to case and found by type-ahead the same
// way. Private to the picker module.
#pragma once

#include <cstdint>
#include <string_view>

#include "dirpick/entry_list.h"
#include "dirpick/options.h"

namespace dirpick {

// The glyph drawn for a character that code page 437 lacks, a control character or a byte that
// is not UTF-8: an inverted question mark.
inline constexpr std::uint8_t kMissingGlyph = 0xA8;
// The glyph that ends a name cut to its column: a right-pointing double angle.
inline constexpr std::uint8_t kCutGlyph = 0xAF;
// The mark behind a directory's name in this view, which no host name can hold.
inline constexpr std::uint8_t kLongDirectoryMark = '/';

// True while the additions' LongNames is on.
bool LongView();

// The cells a host name takes drawn: one for each UTF-8 character and one for each byte that
// starts none.
int GlyphCountOf(std::string_view host_name);

// Converts a host name into its code page 437 glyphs, one byte per cell, into out (room for
// 255); returns how many it wrote.
int GlyphsOf(std::string_view host_name, std::uint8_t* out);

// The cells an entry takes drawn in this view, with its directory mark when it gets one.
int LongCellsOf(const EntryNode& node);

// True when a directory's name gets a mark in this view (MarkDirectories, but never . or ..).
bool GetsDirectoryMark(const EntryNode& node);

// True when the host name of node a sorts before that of node b: letters of ASCII compared as
// capitals, every other byte by its value, the shorter name first on a common start, and the
// bytes as they are breaking the ties of names that differ only in case.
bool LongLess(const EntryNode& a, const EntryNode& b);

// The same order between a node's host name and a plain text: below, at or above 0.
int CompareLongName(const EntryNode& node, std::string_view text);

// The first node from Head whose host name begins with Text (capitals and other printable ASCII,
// as the search keeps it) without regard to ASCII case; none when no name does.
EntryNode* FindLongPrefix(EntryNode* Head, std::string_view Text);

// Draws an entry's host name at the cursor within Room cells: cut to Room - 1 cells and the cut
// glyph when it is longer (its directory mark kept behind it), as it is otherwise.
void WriteLongName(const EntryNode& node, int Room);

// The columns of this view in a window of the options' measures: as wide as the longest name
// needs (with the bar's two cells and a blank), up to the width the window's name columns take,
// and as many as fit there.
struct LongColumns {
  std::int16_t Step = ColumnWidth;  // cells from one column to the next, 4..Columns * 15
  std::int16_t Count = 1;           // columns, at least 1
};
LongColumns LongColumnsOf(const PickerOptions& options, int longest_cells);

// The longest search text whose echo stays within the bottom border of the options' window;
// never less than the 8.3 view's 12, at most 255.
std::int16_t LongSearchCapacity(const PickerOptions& options);

}  // namespace dirpick
