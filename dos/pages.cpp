// Page rounding and the reserved ranges the entry arena lives in.
#include <sys/mman.h>
#include <unistd.h>

#include "dos/pages.h"

namespace dos::internal {

std::size_t PageSize() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t PageRoundUp(std::size_t bytes) {
  return RoundUp(bytes, PageSize());
}

std::size_t PageRoundDown(std::size_t bytes) {
  return bytes / PageSize() * PageSize();
}

bool ReserveRange(ReservedRange& range, std::size_t bytes) {
  void* start = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (start == MAP_FAILED) return false;
  range.base = static_cast<std::uint8_t*>(start);
  range.reserved = bytes;
  range.opened = 0;
  return true;
}

bool GrowRangeInPlace(ReservedRange& range, std::size_t bytes) {
  // The range is one mapping until it is opened and two after (the open part and the rest),
  // and only its last mapping can grow.
  const std::size_t last = range.opened < range.reserved ? range.opened : 0;
  if (mremap(range.base + last, range.reserved - last, bytes - last, 0) == MAP_FAILED) {
    return false;
  }
  range.reserved = bytes;
  return true;
}

bool OpenRange(ReservedRange& range, std::size_t bytes) {
  if (bytes <= range.opened) return true;
  if (mprotect(range.base + range.opened, bytes - range.opened, PROT_READ | PROT_WRITE) != 0) {
    return false;
  }
  range.opened = bytes;
  return true;
}

void GiveBackPages(const ReservedRange& range, std::size_t from, std::size_t to) {
  if (to > from) madvise(range.base + from, to - from, MADV_DONTNEED);
}

void FreeRange(ReservedRange& range) {
  if (range.base != nullptr) munmap(range.base, range.reserved);
  range = ReservedRange{};
}

}  // namespace dos::internal
