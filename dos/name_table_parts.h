// What the pieces of the name table share: the layout of its records and their inline readers,
// the table being built from host names, and the steps that turn it into a finished table.
// Nothing outside dos/ and tests/dos includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/dos_internal.h"
#include "dos/region.h"

namespace dos::internal {

// The pool offset of entry i's record: its group's mark, then the records before it in the
// group stepped over. Inline, since the alias numbering looks entries up while it probes.
inline std::uint32_t RecordOffsetOf(const NameTable& table, std::uint32_t i) {
  std::size_t offset = table.marks[i / kGroupSize];
  for (std::uint32_t k = i % kGroupSize; k > 0; --k)
    offset = NextRecordOffset(table.pool, offset);
  return static_cast<std::uint32_t>(offset);
}

// Where the records of a large table being built go once it has been split (in name_sort.cpp).
struct BuilderBuckets;

// The records of a table being built: back to back in the order the names came, until there are
// more than the sort takes as one block; then names sampled from those split the table into
// buckets, and every later record goes straight into its bucket.
struct TableBuilder {
  GrowingRegion pool;               // the records before the split
  std::uint32_t count = 0;          // entries added
  std::uint64_t bytes = 0;          // bytes of their records
  BuilderBuckets* split = nullptr;  // the buckets after the split, or none; owned
};

// Adds one host name of the given kind to the table being built; an empty name or one over
// 255 bytes is left out.
void AddEntry(TableBuilder& builder, std::string_view name, EntryKind kind);
// Frees a builder that will not become a table.
void AbandonBuilder(TableBuilder& builder);
// Puts the records in host byte order as the table's pool, with its marks, leaving the builder
// empty; the builder's memory is given back as its records are copied.
void SortIntoOrder(TableBuilder& builder, NameTable& table);
// Gives every entry of a sorted table its DOS name.
void AssignDosNames(NameTable& table);

}  // namespace dos::internal
