// The name table of one host directory: every entry but "." and ".." with its kind and the DOS
// name it shows, in host byte order, read from the system, walked and freed. This header is the
// table's whole interface. Besides the table's own sources, only the directory search includes
// it in dos/ (dos/dir_search.cpp, which also looks entries up by their DOS names for the path
// resolution), and so do tests/dos, the search's fuzz check (tests/fuzz/search_check.cpp) and
// bench/dir_search_bench.cpp, for the table's test hooks and byte counts. How the table is
// built (the sort of its records, the numbering of aliases) stays behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_internal.h"

namespace dos::internal {

// Every entry of one host directory (except "." and ".."), in the byte order of the host
// names, with the DOS name each one shows. The storage is a pool of records in that order
// (length byte, kind byte, the host name's bytes), the pool offset of every kGroupSize-th
// record, and a 32-bit word per entry holding its alias tail; the DOS names themselves are
// worked out again from the host names when needed. A search that walks the table from its
// start may give the memory behind the entries it has passed back to the system (see
// GiveBackEntriesBefore); entries below released_below are then gone.
struct NameTable {
  std::uint8_t* pool = nullptr;      // the records, in host byte order
  std::size_t pool_bytes = 0;        // bytes of the pool mapping
  std::uint32_t* marks = nullptr;    // pool offset of record k * kGroupSize, for each k
  std::size_t mark_bytes = 0;        // bytes of the marks mapping
  std::uint32_t* tails = nullptr;    // per entry: kClaimsOwnName, an alias tail, or kNoDosName
  std::size_t tail_bytes = 0;        // bytes of the tails mapping
  std::uint32_t count = 0;           // entries
  bool all_lower_short = false;      // every host name is a lower-case 8.3 name (AssignDosNames)
  std::uint32_t released_below = 0;  // entries below this one are given back: none, when 0
  std::size_t pool_returned = 0;     // bytes from the start of each mapping given back
  std::size_t mark_returned = 0;
  std::size_t tail_returned = 0;
};

// Records per mark: finding entry i steps over at most kGroupSize - 1 records from its mark.
inline constexpr std::uint32_t kGroupSize = 16;

// Where the walk over a table stands: an entry and the pool offset of its record.
struct TableCursor {
  std::uint32_t entry = 0;   // entry number, up to count (the end)
  std::uint32_t offset = 0;  // pool offset of its record
};

inline constexpr std::uint32_t kNoDosName = 0;               // no alias left: not listed
inline constexpr std::uint32_t kClaimsOwnName = 0xFFFFFFFF;  // the name shows as it is
inline constexpr std::uint32_t kLastAliasTail = 9999999;     // "~9999999" fills all 8 bytes

// Reads a host directory into a table, every entry VisitListedEntries gives with its kind; false
// (with nothing held) when it cannot be read, or a read fails part way.
bool ReadNameTable(const std::string& host_directory, NameTable& table);
// Frees what the table holds; harmless on an empty table.
void FreeNameTable(NameTable& table);
// The layout of an entry's record: its length byte, its kind byte, then the host name's bytes.
inline constexpr std::size_t kRecordHeader = 2;  // length byte, kind byte

// The host name of the record at a pool offset.
inline std::string_view NameOfRecord(const std::uint8_t* pool, std::size_t offset) {
  return {reinterpret_cast<const char*>(pool + offset + kRecordHeader), pool[offset]};
}

// The pool offset of the record after the one at a pool offset.
inline std::size_t NextRecordOffset(const std::uint8_t* pool, std::size_t offset) {
  return offset + kRecordHeader + pool[offset];
}

// The walk's position at entry i (at most count), found from the entry's mark.
TableCursor CursorAt(const NameTable& table, std::uint32_t i);
// Moves the walk on to the next entry. The readers of the walk are inline: a search runs them
// for every entry.
inline void StepCursor(const NameTable& table, TableCursor& cursor) {
  cursor.offset = static_cast<std::uint32_t>(NextRecordOffset(table.pool, cursor.offset));
  ++cursor.entry;
}
// The host name of the entry under the cursor; it stays valid as long as the table does.
inline std::string_view HostNameUnder(const NameTable& table, const TableCursor& cursor) {
  return NameOfRecord(table.pool, cursor.offset);
}
// The kind of the entry under the cursor.
inline EntryKind KindUnder(const NameTable& table, const TableCursor& cursor) {
  return static_cast<EntryKind>(table.pool[cursor.offset + 1]);
}
// The DOS name of the entry under the cursor in fixed form; false when the entry has none.
bool DosNameUnder(const NameTable& table, const TableCursor& cursor, Name11& name);
// Gives the memory of the entries before entry i back to the system, in whole pages and only
// once enough has been passed to be worth it, so that a walk from the start holds less and
// less; raises released_below to the first entry still readable (at most i).
void GiveBackEntriesBefore(NameTable& table, std::uint32_t i);
// Pool bytes a walk passes between two calls of GiveBackEntriesBefore that can give anything.
inline constexpr std::size_t kGiveBackStep = std::size_t{256} << 10;
// True when a walk standing at a pool offset has passed enough to give some back.
inline bool WorthGivingBack(const NameTable& table, std::size_t offset) {
  return offset >= table.pool_returned + kGiveBackStep;
}

// How the sort splits its work, for tests that make it split small inputs: a run of more than
// local_limit records is split by names sampled from it into buckets of about bucket_target
// records, and a bucket of more than local_limit is split again.
struct SortLimits {
  std::uint32_t local_limit = 32768;   // records sorted as one block, at most
  std::uint32_t bucket_target = 4096;  // records per bucket aimed at when splitting
};
// Sets the limits (tests only); the defaults when called with SortLimits{}.
void SetSortLimits(const SortLimits& limits);

// The DOS names a directory holding exactly these host names shows, in host byte order;
// the same numbering as a real directory, without the file system.
std::vector<std::string> DosNamesForHostNames(std::vector<std::string> host_names);

// Bytes the name tables hold now and at most since the last reset (for the benchmark).
std::size_t NameTableBytesInUse();
std::size_t NameTablePeakBytes();
void ResetNameTablePeak();

}  // namespace dos::internal
