// The name table of one host directory read from the system: every entry but "." and ".." with
// its kind, put in host byte order and given its DOS name, and the table freed again. The
// memory kept per entry is a 12-byte key, a 2-byte record header with the name bytes past the
// 8th, and a 32-bit tail; DOS names are worked out again on demand.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dos/dos_internal.h"
#include "dos/name_table_parts.h"
#include "dos/region.h"

namespace dos::internal {
namespace {

// Finishes a table from its builder: order and names.
void FinishTable(TableBuilder& builder, NameTable& table) {
  SortIntoOrder(builder, table);
  AssignDosNames(table);
}

// The kind of a directory entry from its type, with a stat (following links) only where the
// type is a link or unknown; false for an entry that is not there (such as a dangling link).
bool KindOfEntry(int directory_fd, const dirent& entry, EntryKind& kind) {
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
  DIR* directory = opendir(host_directory.c_str());
  if (directory == nullptr) return false;
  const int directory_fd = dirfd(directory);
  TableBuilder builder;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(directory);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    EntryKind kind;
    if (KindOfEntry(directory_fd, *entry, kind)) AddEntry(builder, name, kind);
  }
  const bool read_error = errno != 0;
  closedir(directory);
  if (read_error) {
    // A listing cut short by a read error would pass for the whole directory.
    AbandonBuilder(builder);
    return false;
  }
  FinishTable(builder, table);
  return true;
}

void FreeNameTable(NameTable& table) {
  UnmapFixedRegion(table.keys, table.key_bytes);
  UnmapFixedRegion(table.pool, table.pool_bytes);
  UnmapFixedRegion(table.tails, table.tail_bytes);
  table = NameTable{};
}

std::vector<std::string> DosNamesForHostNames(std::vector<std::string> host_names) {
  TableBuilder builder;
  for (const std::string& name : host_names)
    AddEntry(builder, name, EntryKind::kFile);
  NameTable table;
  FinishTable(builder, table);
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    Name11 name;
    names.push_back(DosNameAt(table, i, name) ? DisplayFormOf(name) : std::string());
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
