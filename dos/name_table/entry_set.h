// A set of the entries of one name table keyed by the 8.3 name each entry stands for, used to
// find who holds a DOS name or a numbering region while the names are given. The probing is
// inline: it runs once or more for every entry of a directory. Only the alias numbering and the
// sets' own source include this header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dos/dos_internal.h"
#include "dos/name_table/name_table.h"

namespace dos::internal {

// An open-addressing set of entry numbers; each slot holds the entry number plus one in its
// low bits and a few bits of the key's hash above them, so most probes never look at a name.
struct EntrySet {
  std::uint32_t* slots = nullptr;  // capacity slots, 0 for an empty one
  std::size_t bytes = 0;           // bytes of the slots mapping
  std::uint32_t capacity = 0;      // slots
  unsigned index_bits = 32;        // low bits holding the entry number plus one, 1..32
};

// The routine that works out the name an entry stands for in a set; false when it stands for
// none.
using EntryNameRoutine = bool (*)(const NameTable& table, std::uint32_t entry, Name11& name);

// Makes a set with room for `entries` entries numbered below `entry_limit`, at a load of at
// most four fifths; running out of memory is run-time error 203.
EntrySet MakeEntrySet(std::uint64_t entries, std::uint32_t entry_limit);
// Frees a set.
void FreeEntrySet(EntrySet& set);

// The 64-bit hash of a name's 11 bytes.
inline std::uint64_t HashName(const Name11& name) {
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ name.size();
  for (std::size_t i = 0; i < name.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + i, std::min<std::size_t>(8, name.size() - i));
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 31;
  }
  hash *= 0x94D049BB133111EBu;
  return hash ^ (hash >> 29);
}

// The low bits of a slot that hold the entry number plus one.
inline std::uint32_t IndexMask(const EntrySet& set) {
  return set.index_bits >= 32 ? UINT32_MAX : (std::uint32_t{1} << set.index_bits) - 1;
}

// The first slot a hash probes.
inline std::uint32_t* FirstSlotOf(const EntrySet& set, std::uint64_t hash) {
  return set.slots + static_cast<std::size_t>(((hash >> 32) * set.capacity) >> 32);
}

// The slot holding an entry that stands for the wanted name, as kNameOf works it out, or the
// empty slot where such an entry would go.
template <EntryNameRoutine kNameOf>
std::uint32_t* FindSlot(const EntrySet& set, const NameTable& table, const Name11& wanted,
                        std::uint64_t hash) {
  const std::uint32_t index_mask = IndexMask(set);
  const std::uint32_t tag =
      set.index_bits >= 32 ? 0 : static_cast<std::uint32_t>(hash) & ~index_mask;
  std::uint32_t* slot = FirstSlotOf(set, hash);
  std::uint32_t* const end = set.slots + set.capacity;
  for (;;) {
    if (*slot == 0) return slot;
    if ((*slot & ~index_mask) == tag) {
      Name11 name;
      if (kNameOf(table, (*slot & index_mask) - 1, name) && name == wanted) return slot;
    }
    if (++slot == end) slot = set.slots;
  }
}

// Fills a slot found empty by FindSlot, or replaces the entry in a full one, with an entry
// standing for the name of the given hash.
inline void FillSlot(const EntrySet& set, std::uint32_t* slot, std::uint64_t hash,
                     std::uint32_t entry) {
  *slot = (static_cast<std::uint32_t>(hash) & ~IndexMask(set)) | (entry + 1);
}

// The entry a full slot holds.
inline std::uint32_t EntryInSlot(const EntrySet& set, const std::uint32_t* slot) {
  return (*slot & IndexMask(set)) - 1;
}

}  // namespace dos::internal
