// The entry sets' slots, taken from the region allocator and given back to it.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "dos/name_table/entry_set.h"
#include "dos/name_table/region.h"

namespace dos::internal {

EntrySet MakeEntrySet(std::uint64_t entries, std::uint32_t entry_limit) {
  EntrySet set;
  set.capacity =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(entries * 5 / 4 + 16, UINT32_MAX));
  set.bytes = std::size_t{set.capacity} * 4;
  set.slots = static_cast<std::uint32_t*>(MapFixedRegion(set.bytes));
  set.index_bits = static_cast<unsigned>(std::bit_width(entry_limit));
  return set;
}

void FreeEntrySet(EntrySet& set) {
  UnmapFixedRegion(set.slots, set.bytes);
  set = EntrySet{};
}

}  // namespace dos::internal
