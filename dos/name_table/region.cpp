// The region allocator of the name tables: their fixed mappings and growing regions, and the
// count of the bytes these hold.
#include <sys/mman.h>

#include <algorithm>

#include "dos/dos.h"
#include "dos/name_table/region.h"

namespace dos::internal {
namespace {

// Bytes the counted regions hold.
struct RegionMemory {
  std::size_t in_use = 0;  // bytes mapped (or written, for growing regions) now
  std::size_t peak = 0;    // most bytes in use since the last reset
};

RegionMemory memory;

// Adds to or takes from the bytes in use, keeping the peak.
void CountBytes(std::size_t added, std::size_t removed) {
  memory.in_use = memory.in_use + added - removed;
  memory.peak = std::max(memory.peak, memory.in_use);
}

// Maps zero-filled readable and writable memory of a whole number of pages; null when the
// system refuses.
void* MapPages(std::size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

}  // namespace

std::size_t RegionBytesInUse() {
  return memory.in_use;
}

std::size_t RegionPeakBytes() {
  return memory.peak;
}

void ResetRegionPeak() {
  memory.peak = memory.in_use;
}

void* MapFixedRegion(std::size_t bytes) {
  const std::size_t size = PageRoundUp(std::max<std::size_t>(bytes, 1));
  void* block = MapPages(size);
  if (block == nullptr) RunError(kErrorHeapOverflow);
  CountBytes(size, 0);
  return block;
}

void UnmapFixedRegion(void* block, std::size_t bytes, std::size_t returned) {
  if (block == nullptr) return;
  const std::size_t size = PageRoundUp(std::max<std::size_t>(bytes, 1));
  munmap(block, size);
  CountBytes(0, size - returned);
}

std::size_t ReturnFixedPages(void* block, std::size_t from, std::size_t to) {
  const std::size_t end = PageRoundDown(to);
  if (block == nullptr || end <= from) return 0;
  madvise(static_cast<std::uint8_t*>(block) + from, end - from, MADV_DONTNEED);
  CountBytes(0, end - from);
  return end - from;
}

void GrowRegion(GrowingRegion& region, std::size_t extra) {
  std::size_t size = std::max<std::size_t>(region.mapped * 2, std::size_t{64} << 10);
  while (size < region.used + extra)
    size *= 2;
  void* moved = region.data == nullptr ? MapPages(size)
                                       : mremap(region.data, region.mapped, size, MREMAP_MAYMOVE);
  if (moved == nullptr || moved == MAP_FAILED) RunError(kErrorHeapOverflow);
  region.data = static_cast<std::uint8_t*>(moved);
  region.mapped = size;
}

void CountWrittenPages(GrowingRegion& region) {
  const std::size_t counted = PageRoundUp(region.used);
  CountBytes(counted - region.counted, 0);
  region.counted = counted;
}

std::size_t TrimRegion(GrowingRegion& region) {
  const std::size_t kept = PageRoundUp(region.used);
  if (region.mapped > kept) munmap(region.data + kept, region.mapped - kept);
  return region.used;
}

void ReleaseRegion(GrowingRegion& region) {
  if (region.data != nullptr) munmap(region.data, region.mapped);
  CountBytes(0, region.counted - region.returned);
  region = GrowingRegion{};
}

void ReturnFrontPages(GrowingRegion& region, std::size_t upto) {
  const std::size_t end = std::min(PageRoundDown(upto), region.counted);
  if (end <= region.returned) return;
  madvise(region.data + region.returned, end - region.returned, MADV_DONTNEED);
  CountBytes(0, end - region.returned);
  region.returned = end;
}

}  // namespace dos::internal
