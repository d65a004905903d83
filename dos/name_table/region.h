// The name tables' memory, mapped straight from the system and counted: fixed mappings, and
// regions that grow while they are filled. Only the name table's own sources and headers
// include this header, and tests/dos/region_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/pages.h"

namespace dos::internal {

// Fixed mappings and growing regions are counted: the bytes they hold now and at most since the
// last reset, which the benchmarks report as memory per entry.

// Bytes the counted regions hold now: fixed mappings in whole pages, growing regions in the
// pages written.
std::size_t RegionBytesInUse();
// The most bytes the counted regions held at once since the last reset.
std::size_t RegionPeakBytes();
// Starts a new peak from the bytes held now.
void ResetRegionPeak();

// Maps zero-filled memory for `bytes` bytes (whole pages, at least one); running out of memory
// is run-time error 203.
void* MapFixedRegion(std::size_t bytes);
// Gives a mapping of MapFixedRegion back, given the byte count it was made with and the bytes
// of it already given back with ReturnFixedPages; harmless on a null block.
void UnmapFixedRegion(void* block, std::size_t bytes, std::size_t returned = 0);
// Gives the memory behind the whole pages from offset `from` up to offset `to` (rounded down
// to a page) of a fixed mapping back to the system while the mapping stays; `from` is a page
// boundary. Returns the bytes given back; the pages read as zero if touched again, which their
// owner must not do.
std::size_t ReturnFixedPages(void* block, std::size_t from, std::size_t to);

// A region filled from its start that grows, and may move, until it is trimmed; only the pages
// written are counted, since the system backs no others.
struct GrowingRegion {
  std::uint8_t* data = nullptr;  // start of the mapping, or none yet
  std::size_t mapped = 0;        // bytes of address space mapped at data
  std::size_t used = 0;          // bytes written from data
  std::size_t counted = 0;       // bytes counted for the region: used, rounded up to pages
  std::size_t returned = 0;      // bytes from data given back by ReturnFrontPages, whole pages
};

// Maps a region anew or moves it to a mapping large enough for `extra` more bytes; running out
// of memory is run-time error 203.
void GrowRegion(GrowingRegion& region, std::size_t extra);
// Counts the pages written up to region.used that are not counted yet.
void CountWrittenPages(GrowingRegion& region);

// Makes room for `extra` more bytes at the end of the region; data may move. Inline, since
// the name table calls it twice for every entry it reads.
inline void MakeRoomIn(GrowingRegion& region, std::size_t extra) {
  if (region.used + extra > region.mapped) GrowRegion(region, extra);
}
// Notes that `bytes` more bytes were written at the end of the region (after MakeRoomIn).
inline void CommitToRegion(GrowingRegion& region, std::size_t bytes) {
  region.used += bytes;
  if (region.used > region.counted) CountWrittenPages(region);
}
// Unmaps the pages of a region past those written, which were never counted; what is left is
// a mapping of MapFixedRegion for the returned byte count (region.used, at least one).
std::size_t TrimRegion(GrowingRegion& region);
// Unmaps a region that was not trimmed, entirely, and empties the record.
void ReleaseRegion(GrowingRegion& region);
// Gives the memory behind the whole pages before offset `upto` of a region that is being read
// from its start back to the system, so that a region copied elsewhere as it is read does not
// stay resident beside its copy. The region must not grow or be trimmed afterwards.
void ReturnFrontPages(GrowingRegion& region, std::size_t upto);

}  // namespace dos::internal
