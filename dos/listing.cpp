// What a search lists of a host directory: the directory read entry by entry with each entry's
// kind, for the name table, and the quick question whether a search would find anything at all,
// which stops at the first entry it would list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/listing.h"

namespace dos {
namespace {

using internal::DirectoryReader;
using internal::EntryKind;

// Bytes of directory records asked of the system at a time.
constexpr std::size_t kReadBatchBytes = 64 * 1024;

}  // namespace

namespace internal {

// Out of line, so that the entries that have a type, nearly all, do not pay for its stack.
__attribute__((noinline)) bool KindByStat(int directory_fd, const char* name, EntryKind& kind) {
  struct stat status;
  if (fstatat(directory_fd, name, &status, 0) != 0) return false;
  kind = S_ISREG(status.st_mode)   ? EntryKind::kFile
         : S_ISDIR(status.st_mode) ? EntryKind::kDirectory
                                   : EntryKind::kSpecial;
  return true;
}

// Out of line, as it runs once for hundreds of entries.
__attribute__((noinline)) bool ReadBatch(DirectoryReader& reader) {
  for (;;) {
    const ssize_t got = getdents64(reader.fd, reader.batch.get(), kReadBatchBytes);
    if (got < 0 && errno == EINTR) continue;
    reader.batch_bytes = got > 0 ? static_cast<std::size_t>(got) : 0;
    reader.failed = got < 0;
    return got > 0;
  }
}

bool OpenDirectoryReader(const std::string& host_directory, DirectoryReader& reader) {
  reader = DirectoryReader{};
  // Non-blocking, so that a FIFO given for a directory can never hold the open up.
  reader.fd = open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (reader.fd < 0) return false;
  // The records are read in large batches straight from the system and walked here, which
  // spares a library call per entry.
  reader.batch = std::make_unique<char[]>(kReadBatchBytes);
  return true;
}

void CloseDirectoryReader(DirectoryReader& reader) {
  if (reader.fd >= 0) close(reader.fd);
  reader = DirectoryReader{};
}

}  // namespace internal

std::uint8_t FindAnyEntry(const std::string& host_directory, std::uint8_t attr) {
  const std::uint8_t request = internal::RequestOf(attr);
  if (internal::AsksForLabelOnly(request)) return kDosNoMoreFiles;
  DirectoryReader reader;
  if (!internal::OpenDirectoryReader(host_directory, reader)) return kDosPathNotFound;
  bool found = false;
  const bool whole = internal::VisitListedEntries(
      reader, [request, &found](std::string_view name, EntryKind kind) {
        found = internal::Admits(request, internal::ListingAttrOf(kind, name));
        return !found;
      });
  internal::CloseDirectoryReader(reader);
  if (found) return kDosOk;
  return whole ? kDosNoMoreFiles : kDosPathNotFound;
}

}  // namespace dos
