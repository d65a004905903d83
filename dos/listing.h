// Reading a host directory the way a listing takes it: entry by entry, in the order the system
// gives them, each with its kind, the records asked of the system in large batches. The walk
// over a batch is inline, as the name table runs it for every entry of a directory; the rare
// steps (a new batch, the stat of a link) are out of line. Private to dos/: only its listing
// (dos/listing.cpp) and the name table's reading (dos/name_table/name_table.cpp) include this
// header.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dos/dos_internal.h"

namespace dos::internal {

// A host directory being read entry by entry.
struct DirectoryReader {
  int fd = -1;                    // the directory, open for reading; -1 when closed
  std::unique_ptr<char[]> batch;  // the records of the last batch read
  std::size_t batch_bytes = 0;    // bytes of records in batch
  bool failed = false;            // a read failed: the listing is not whole
};

// Opens a host directory for reading; false when it cannot be opened (a FIFO given for a
// directory never holds the open up).
bool OpenDirectoryReader(const std::string& host_directory, DirectoryReader& reader);
// Closes the directory.
void CloseDirectoryReader(DirectoryReader& reader);
// Reads the next batch of records into the reader; false at the end of the directory or when
// the read fails (noted in the reader).
bool ReadBatch(DirectoryReader& reader);
// The kind of an entry whose type the directory does not give (a link, or unknown), from a
// stat that follows links; false for an entry that is not there (such as a dangling link).
bool KindByStat(int directory_fd, const char* name, EntryKind& kind);

// The kind of a directory entry from its type, with a stat only where the type is a link or
// unknown; false for an entry that is not there.
inline bool KindOfEntry(int directory_fd, const dirent64& entry, EntryKind& kind) {
  switch (entry.d_type) {
    case DT_REG:
      kind = EntryKind::kFile;
      return true;
    case DT_DIR:
      kind = EntryKind::kDirectory;
      return true;
    case DT_LNK:
    case DT_UNKNOWN:
      return KindByStat(directory_fd, entry.d_name, kind);
    default:
      kind = EntryKind::kSpecial;
      return true;
  }
}

// Calls visit(host_name, kind) for every entry of the directory that a listing holds, in the
// order the system gives them, until visit returns false: every entry but "." and "..", and
// but one that is not there once its link is followed, with its host name (1 to 255 bytes,
// valid during the call) and kind. False when a read failed, so that a listing cut short does
// not pass for the whole directory. The walk keeps its place in locals, so that the visit of
// an entry costs no more than the entry's own work.
template <typename Visit>
bool VisitListedEntries(DirectoryReader& reader, Visit visit) {
  while (ReadBatch(reader)) {
    const char* const batch = reader.batch.get();
    const std::size_t batch_bytes = reader.batch_bytes;
    for (std::size_t at = 0; at < batch_bytes;) {
      const auto* entry = reinterpret_cast<const dirent64*>(batch + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      // A name longer than a short string holds could not be shown, nor looked up again.
      const std::size_t length = std::strlen(name);
      EntryKind kind;
      if (length > 255 || !KindOfEntry(reader.fd, *entry, kind)) continue;
      if (!visit(std::string_view(name, length), kind)) return true;
    }
  }
  return !reader.failed;
}

}  // namespace dos::internal
