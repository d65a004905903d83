// What the pieces of the name table share behind its interface: entries looked up by number,
// the table being built from host names, and the steps that turn it into a finished table.
// Only the table's sources (dos/name_table/) and its own test (tests/dos/name_table_test.cpp)
// include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dos/dos_internal.h"
#include "dos/name_table/name_table.h"
#include "dos/name_table/region.h"

namespace dos::internal {

// The pool offset of entry i's record: its group's mark, then the records before it in the
// group stepped over. Inline, since the alias numbering looks entries up while it probes.
inline std::uint32_t RecordOffsetOf(const NameTable& table, std::uint32_t i) {
  std::size_t offset = table.marks[i / kGroupSize];
  for (std::uint32_t k = i % kGroupSize; k > 0; --k)
    offset = NextRecordOffset(table.pool, offset);
  return static_cast<std::uint32_t>(offset);
}

// The DOS name of entry i in fixed form; false when the entry has none.
bool DosNameAt(const NameTable& table, std::uint32_t i, Name11& name);

// Records between two places the table being built notes as it grows, so that the sort can
// sample it without reading it through.
inline constexpr std::uint32_t kBuilderStride = 64;

// The records of a table being built, back to back in the order the names came.
struct TableBuilder {
  GrowingRegion pool;                  // the entries' records
  std::uint32_t count = 0;             // entries added
  std::size_t shared = 0;              // bytes every name added shares with the first
  std::vector<std::uint32_t> strides;  // the pool offset of every kBuilderStride-th record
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
