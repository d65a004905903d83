// The name table of one host directory read from the system: every entry but "." and ".." with
// its kind, put in host byte order and given its DOS name, walked, and freed again, in parts as
// it is walked or at once. The memory kept per entry is its record (a 2-byte header and the host
// name), a 32-bit tail and a sixteenth of a 32-bit mark; DOS names are worked out again on
// demand.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos_internal.h"
#include "dos/name_table_parts.h"
#include "dos/region.h"

namespace dos::internal {
namespace {

// Bytes of directory records asked of the system at a time.
constexpr std::size_t kReadBatchBytes = 64 * 1024;

// Finishes a table from its builder: order and names.
void FinishTable(TableBuilder& builder, NameTable& table) {
  SortIntoOrder(builder, table);
  AssignDosNames(table);
}

// The kind of a directory entry from its type, with a stat (following links) only where the
// type is a link or unknown; false for an entry that is not there (such as a dangling link).
bool KindOfEntry(int directory_fd, const dirent64& entry, EntryKind& kind) {
  switch (entry.d_type) {
    case DT_REG:
      kind = EntryKind::kFile;
      return true;
    case DT_DIR:
      kind = EntryKind::kDirectory;
      return true;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat status;
      if (fstatat(directory_fd, entry.d_name, &status, 0) != 0) return false;
      kind = S_ISREG(status.st_mode)   ? EntryKind::kFile
             : S_ISDIR(status.st_mode) ? EntryKind::kDirectory
                                       : EntryKind::kSpecial;
      return true;
    }
    default:
      kind = EntryKind::kSpecial;
      return true;
  }
}

}  // namespace

bool ReadNameTable(const std::string& host_directory, NameTable& table) {
  table = NameTable{};
  // Non-blocking, so that a FIFO given for a directory can never hold the open up.
  const int directory_fd =
      open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (directory_fd < 0) return false;
  // The records are read in large batches straight from the system and walked here, which
  // spares a library call per entry.
  const auto batch = std::make_unique<char[]>(kReadBatchBytes);
  TableBuilder builder;
  bool read_error = false;
  for (;;) {
    const ssize_t got = getdents64(directory_fd, batch.get(), kReadBatchBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read_error = got < 0;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(batch.get() + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      EntryKind kind;
      if (KindOfEntry(directory_fd, *entry, kind)) AddEntry(builder, name, kind);
    }
  }
  close(directory_fd);
  if (read_error) {
    // A listing cut short by a read error would pass for the whole directory.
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
