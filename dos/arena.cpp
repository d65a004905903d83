// The entry arena: one address range reserved up front, opened for use a chunk at a time as
// the top grows and backed by memory only where it is written; blocks are handed out by
// bumping a top offset and given back by moving the top down to a mark.
#include <algorithm>
#include <cstddef>

#include "dos/dos.h"
#include "dos/pages.h"

namespace dos {
namespace {

using internal::PageRoundUp;
using internal::RoundUp;

constexpr std::size_t kDefaultCapacity = std::size_t{1} << 30;  // 1 GiB
// Address space reserved at the first allocation whatever the capacity then is, so that a
// capacity raised later seldom needs the range to grow (growing in place fails when the next
// addresses are taken, and handed-out blocks cannot move). The range is reserved without
// access, which costs no memory and keeps memory checkers from scanning it; it is opened in
// chunks as the top reaches them.
constexpr std::size_t kReservation = std::size_t{64} << 30;  // 64 GiB
constexpr std::size_t kOpenChunk = std::size_t{1} << 20;     // 1 MiB
constexpr std::size_t kAlignment = 16;
// Freed pages beyond this many bytes go back to the system at a release; fewer stay mapped
// so that a pick after a pick does not fault the same pages in again.
constexpr std::size_t kGiveBackThreshold = std::size_t{256} << 10;

// The arena's address range and its use.
struct ArenaState {
  internal::ReservedRange range;            // the address range, its reserved and open bytes
  std::size_t top = 0;                      // bytes handed out, a multiple of kAlignment
  std::size_t touched = 0;                  // highest top since memory was last given back
  std::size_t capacity = kDefaultCapacity;  // limit on top; more is run-time error 203
};

ArenaState arena;

// Makes sure at least `needed` bytes are reserved; false when the system refuses.
bool EnsureReserved(std::size_t needed) {
  if (needed <= arena.range.reserved) return true;
  const std::size_t wanted = PageRoundUp(std::max({needed, arena.capacity, kReservation}));
  if (arena.range.base != nullptr) {
    // Grow in place: handed-out blocks must not move. A range with nothing handed out may
    // start again elsewhere.
    if (internal::GrowRangeInPlace(arena.range, wanted)) return true;
    if (arena.top != 0) return false;
    internal::FreeRange(arena.range);
  }
  // A system that will not reserve the whole capacity may still give the part that is needed.
  const std::size_t least = PageRoundUp(needed);
  for (std::size_t size = wanted;; size = std::max(size / 2, least)) {
    if (internal::ReserveRange(arena.range, size)) return true;
    if (size == least) break;
  }
  return false;
}

// Makes sure the first `needed` bytes of the reserved range are open for use, a whole chunk
// at a time; false when the system refuses.
bool EnsureOpened(std::size_t needed) {
  if (needed <= arena.range.opened) return true;
  return internal::OpenRange(arena.range,
                             std::min(arena.range.reserved, RoundUp(needed, kOpenChunk)));
}

// Allocates for the caller at return_address, or reports run-time error 203 against it.
void* AllocateFor(std::size_t bytes, const void* return_address) {
  const std::size_t room = arena.top < arena.capacity ? arena.capacity - arena.top : 0;
  const std::size_t wanted = std::max<std::size_t>(bytes, 1);
  if (wanted > room) RunErrorAt(kErrorHeapOverflow, return_address);
  const std::size_t rounded = RoundUp(wanted, kAlignment);
  if (rounded > room || !EnsureReserved(arena.top + rounded) ||
      !EnsureOpened(arena.top + rounded)) {
    RunErrorAt(kErrorHeapOverflow, return_address);
  }
  void* block = arena.range.base + arena.top;
  arena.top += rounded;
  arena.touched = std::max(arena.touched, arena.top);
  return block;
}

}  // namespace

ArenaMark MarkEntryArena() {
  return arena.top;
}

__attribute__((noinline)) void* AllocateFromEntryArena(std::size_t bytes) {
  return AllocateFor(bytes, static_cast<const char*>(__builtin_return_address(0)) - 1);
}

void ReleaseEntryArena(ArenaMark mark) {
  if (mark > arena.top) return;  // a mark from before an earlier release: nothing to free
  arena.top = mark;
  const std::size_t keep = PageRoundUp(mark);
  const std::size_t used = PageRoundUp(arena.touched);
  if (used > keep && used - keep >= kGiveBackThreshold) {
    internal::GiveBackPages(arena.range, keep, used);
    arena.touched = mark;
  }
}

void SetEntryArenaCapacity(std::size_t bytes) {
  arena.capacity = bytes;
}

std::size_t EntryArenaInUse() {
  return arena.top;
}

}  // namespace dos
