// Reading a host directory the way a listing takes it: entry by entry, in the order the system
// gives them, each with its kind, the records asked of the system in large batches; on a worker
// thread while a program watches listings. The walk over a batch is inline, as the name table
// runs it for every entry of a directory; the rare steps (a new batch, the stat of a link) are
// out of line. Private to dos/: only its listing
// (dos/listing.cpp) and the name table's reading (dos/name_table/name_table.cpp) include this
// header.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstring>
#include <functional>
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

// Calls visit(host_name, kind) for every entry of the last batch read that a listing holds, in
// the order the system gives them, until visit returns false: every entry but "." and "..",
// and but one that is not there once its link is followed, with its host name (1 to 255 bytes,
// valid during the call) and kind. False when visit stopped it. The walk keeps its place in
// locals, so that the visit of an entry costs no more than the entry's own work.
template <typename Visit>
bool VisitBatch(const DirectoryReader& reader, Visit visit) {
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
    if (!visit(std::string_view(name, length), kind)) return false;
  }
  return true;
}

// How the reading of a directory for a listing ended.
enum class ListingRead : std::uint8_t {
  kRead,        // every entry was visited, or the visit stopped the reading
  kCannotOpen,  // the directory could not be opened
  kCutShort,    // a read failed, or the listing watch gave the reading up
};

// A visit as the watched reading takes it.
using ListingVisit = std::function<bool(std::string_view host_name, EntryKind kind)>;

// True while a program watches slow listings (dos::SetListingWatch).
bool ListingWatched();

// ReadListing on a worker thread, for a watched listing: the calling thread visits the entries
// as the worker hands them over, and calls the watch meanwhile.
ListingRead ReadListingWatched(const std::string& host_directory, const ListingVisit& visit);

// Reads a host directory for a listing and calls visit(host_name, kind) for every entry it
// holds (as VisitBatch says), until visit returns false. Read where the caller stands, unless a
// program watches listings: the reading is then done on a worker thread, so that a folder that
// answers slowly or never can be watched and given up.
template <typename Visit>
ListingRead ReadListing(const std::string& host_directory, Visit visit) {
  if (ListingWatched()) return ReadListingWatched(host_directory, ListingVisit(visit));
  DirectoryReader reader;
  if (!OpenDirectoryReader(host_directory, reader)) return ListingRead::kCannotOpen;
  bool stopped = false;
  while (!stopped && ReadBatch(reader))
    stopped = !VisitBatch(reader, visit);
  const bool failed = !stopped && reader.failed;
  CloseDirectoryReader(reader);
  return failed ? ListingRead::kCutShort : ListingRead::kRead;
}

}  // namespace dos::internal
