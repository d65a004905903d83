// The name table of one host directory read from the system: every entry but "." and ".." with
// its kind, put in host byte order and given its DOS name, walked, and freed again, in parts as
// it is walked or at once. The memory kept per entry is its record (a 2-byte header and the host
// name), a 32-bit tail and a sixteenth of a 32-bit mark; DOS names are worked out again on
// demand.
#include <algorithm>
#include <string>
#include <vector>

#include "dos/dos_internal.h"
#include "dos/listing.h"
#include "dos/name_table/name_table.h"
#include "dos/name_table/name_table_internal.h"
#include "dos/name_table/region.h"

namespace dos::internal {
namespace {

// Finishes a table from its builder: order and names.
void FinishTable(TableBuilder& builder, NameTable& table) {
  SortIntoOrder(builder, table);
  AssignDosNames(table);
}

}  // namespace

bool ReadNameTable(const std::string& host_directory, NameTable& table) {
  table = NameTable{};
  TableBuilder builder;
  const ListingRead read =
      ReadListing(host_directory, [&builder](std::string_view name, EntryKind kind) {
        AddEntry(builder, name, kind);
        return true;
      });
  if (read != ListingRead::kRead) {
    AbandonBuilder(builder);
    return false;
  }
  FinishTable(builder, table);
  return true;
}

void FreeNameTable(NameTable& table) {
  UnmapFixedRegion(table.pool, table.pool_bytes, table.pool_returned);
  UnmapFixedRegion(table.marks, table.mark_bytes, table.mark_returned);
  UnmapFixedRegion(table.tails, table.tail_bytes, table.tail_returned);
  table = NameTable{};
}

TableCursor CursorAt(const NameTable& table, std::uint32_t i) {
  if (i >= table.count) return {table.count, 0};
  return {i, RecordOffsetOf(table, i)};
}

void GiveBackEntriesBefore(NameTable& table, std::uint32_t i) {
  // Entry i is found from the mark of its group by stepping over the records before it, so
  // the whole group stays.
  const std::uint32_t group = std::min(i, table.count) / kGroupSize;
  if (group == 0) return;
  const std::size_t pool_end = table.marks[group];
  if (pool_end < table.pool_returned + kGiveBackStep) return;
  const std::uint32_t kept = group * kGroupSize;
  table.pool_returned += ReturnFixedPages(table.pool, table.pool_returned, pool_end);
  table.mark_returned += ReturnFixedPages(table.marks, table.mark_returned, std::size_t{group} * 4);
  table.tail_returned += ReturnFixedPages(table.tails, table.tail_returned, std::size_t{kept} * 4);
  table.released_below = kept;
}

std::vector<std::string> DosNamesForHostNames(std::vector<std::string> host_names) {
  TableBuilder builder;
  for (const std::string& name : host_names)
    AddEntry(builder, name, EntryKind::kFile);
  NameTable table;
  FinishTable(builder, table);
  std::vector<std::string> names;
  for (TableCursor at = CursorAt(table, 0); at.entry < table.count; StepCursor(table, at)) {
    Name11 name;
    names.push_back(DosNameUnder(table, at, name) ? DisplayFormOf(name) : std::string());
  }
  FreeNameTable(table);
  return names;
}

// The name tables are the only users of counted regions, so their bytes are the regions'.
std::size_t NameTableBytesInUse() {
  return RegionBytesInUse();
}
std::size_t NameTablePeakBytes() {
  return RegionPeakBytes();
}
void ResetNameTablePeak() {
  ResetRegionPeak();
}

}  // namespace dos::internal
