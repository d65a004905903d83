// What a search lists of a host directory: the directory read entry by entry with each entry's
// kind, for the name table, and the quick question whether a search would find anything at all,
// which stops at the first entry it would list.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace dos {
namespace {

using internal::DirectoryReader;
using internal::EntryKind;

// Bytes of directory records asked of the system at a time.
constexpr std::size_t kReadBatchBytes = 64 * 1024;

// The kind of an entry whose type the directory does not give (a link, or unknown), from a
// stat that follows links; false for an entry that is not there (such as a dangling link). Out
// of line, so that the entries that have a type, nearly all, do not pay for its stack.
__attribute__((noinline)) bool KindByStat(int directory_fd, const char* name, EntryKind& kind) {
  struct stat status;
  if (fstatat(directory_fd, name, &status, 0) != 0) return false;
  kind = S_ISREG(status.st_mode)   ? EntryKind::kFile
         : S_ISDIR(status.st_mode) ? EntryKind::kDirectory
                                   : EntryKind::kSpecial;
  return true;
}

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

// Reads the next batch of records into the reader; false at the end of the directory or when
// the read fails (noted in the reader). Out of line, as it runs once for hundreds of entries.
__attribute__((noinline)) bool ReadBatch(DirectoryReader& reader) {
  for (;;) {
    const ssize_t got = getdents64(reader.fd, reader.batch.get(), kReadBatchBytes);
    if (got < 0 && errno == EINTR) continue;
    reader.batch_bytes = got > 0 ? static_cast<std::size_t>(got) : 0;
    reader.at = 0;
    reader.failed = got < 0;
    return got > 0;
  }
}

}  // namespace

namespace internal {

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

bool ReadListedEntry(DirectoryReader& reader, std::string_view& host_name, EntryKind& kind) {
  for (;;) {
    if (reader.at >= reader.batch_bytes && !ReadBatch(reader)) return false;
    const auto* entry = reinterpret_cast<const dirent64*>(reader.batch.get() + reader.at);
    reader.at += entry->d_reclen;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // A name longer than a short string holds could not be shown, nor looked up again.
    const std::size_t length = std::strlen(name);
    if (length > 255 || !KindOfEntry(reader.fd, *entry, kind)) continue;
    host_name = {name, length};
    return true;
  }
}

bool CloseDirectoryReader(DirectoryReader& reader) {
  const bool whole = !reader.failed;
  if (reader.fd >= 0) close(reader.fd);
  reader = DirectoryReader{};
  return whole;
}

}  // namespace internal

std::uint8_t FindAnyEntry(const std::string& host_directory, std::uint8_t attr) {
  const std::uint8_t request = internal::RequestOf(attr);
  if (internal::AsksForLabelOnly(request)) return kDosNoMoreFiles;
  DirectoryReader reader;
  if (!internal::OpenDirectoryReader(host_directory, reader)) return kDosPathNotFound;
  bool found = false;
  std::string_view name;
  EntryKind kind;
  while (!found && internal::ReadListedEntry(reader, name, kind))
    found = internal::Admits(request, internal::ListingAttrOf(kind, name));
  const bool whole = internal::CloseDirectoryReader(reader);
  if (found) return kDosOk;
  return whole ? kDosNoMoreFiles : kDosPathNotFound;
}

}  // namespace dos
