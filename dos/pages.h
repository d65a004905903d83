// Pages of the system and address ranges reserved in them: page rounding, which every mapping
// of the DOS run time uses, and the ranges reserved ahead and opened as they are used, which
// hold the entry arena. The arena includes this header, and so does dos/name_table/region.h,
// which brings it to the name table's sources and to tests/dos/region_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos::internal {

// Rounds a byte count up to a whole number of units.
inline constexpr std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}
// Bytes in a page of the system.
std::size_t PageSize();
// Rounds a byte count up, or down, to whole pages of the system.
std::size_t PageRoundUp(std::size_t bytes);
std::size_t PageRoundDown(std::size_t bytes);

// ---- Reserved ranges ------------------------------------------------------------------------

// An address range reserved without access, which costs no memory and keeps memory checkers
// from scanning it, and opened for reading and writing from its start as it is used. It never
// moves: blocks handed out from it stay where they are. Ranges are not counted with the name
// tables' regions: the arena counts its own use.
struct ReservedRange {
  std::uint8_t* base = nullptr;  // start of the range, or none
  std::size_t reserved = 0;      // bytes of address space reserved at base, whole pages
  std::size_t opened = 0;        // bytes from base open for reading and writing
};

// Reserves a new range of `bytes` bytes (whole pages) into an empty record; false when the
// system refuses.
bool ReserveRange(ReservedRange& range, std::size_t bytes);
// Grows a range in place to `bytes` bytes (whole pages); false when the addresses after it are
// taken.
bool GrowRangeInPlace(ReservedRange& range, std::size_t bytes);
// Opens the first `bytes` bytes of the range (no more than it reserves); false when the system
// refuses.
bool OpenRange(ReservedRange& range, std::size_t bytes);
// Gives the memory behind the pages from offset `from` to offset `to` (both whole pages) back
// to the system; they stay open and read as zero when next touched.
void GiveBackPages(const ReservedRange& range, std::size_t from, std::size_t to);
// Unmaps the whole range and empties the record.
void FreeRange(ReservedRange& range);

}  // namespace dos::internal
