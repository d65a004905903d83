// What the pieces of the name table share: the layout of its records and their inline readers,
// the table being built from host names, and the steps that turn it into a finished table.
// Nothing outside dos/ and tests/dos includes this header.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dos/dos_internal.h"
#include "dos/region.h"

namespace dos::internal {

// The layout of an entry's record in the pool: its length byte, its kind byte, then the name
// bytes past those its key holds.
inline constexpr std::size_t kRecordHeader = 2;  // length byte, kind byte
inline constexpr std::size_t kKeyBytes = 8;      // name bytes held in the key

// Copies the host name of entry i out of its key and record. Inline, since giving the DOS
// names reads every host name at least twice; HostNameAt is the same for other modules.
inline void ReadHostName(const NameTable& table, std::uint32_t i, HostName& name) {
  const NameKey& key = table.keys[i];
  const std::uint8_t length = table.pool[key.offset];
  // The key's bytes stored most significant first are the name's first 8 bytes.
  std::uint32_t high = key.high;
  std::uint32_t low = key.low;
  if constexpr (std::endian::native == std::endian::little) {
    high = __builtin_bswap32(high);
    low = __builtin_bswap32(low);
  }
  std::memcpy(name.bytes.data(), &high, 4);
  std::memcpy(name.bytes.data() + 4, &low, 4);
  if (length > kKeyBytes) {
    std::memcpy(name.bytes.data() + kKeyBytes, table.pool + key.offset + kRecordHeader,
                length - kKeyBytes);
  }
  name.length = length;
}

// Asks the memory system for the record of entry i ahead of its use; inline for the same
// reason, PrefetchEntry being the same for other modules.
inline void PrefetchRecord(const NameTable& table, std::uint32_t i) {
  __builtin_prefetch(table.pool + table.keys[i].offset);
}

// The table being built: the keys and the pool of records, both grown as the directory is
// read.
struct TableBuilder {
  GrowingRegion keys;       // NameKey records, in the order the names came
  GrowingRegion pool;       // the entries' records, in the same order
  std::uint32_t count = 0;  // entries added
};

// Adds one host name of the given kind to the table being built; an empty name or one over
// 255 bytes is left out.
void AddEntry(TableBuilder& builder, std::string_view name, EntryKind kind);
// Frees a builder that will not become a table.
void AbandonBuilder(TableBuilder& builder);
// Puts the entries in host byte order and turns the builder's regions into the table's,
// leaving the builder empty.
void SortIntoOrder(TableBuilder& builder, NameTable& table);
// Gives every entry of a sorted table its DOS name.
void AssignDosNames(NameTable& table);

}  // namespace dos::internal
