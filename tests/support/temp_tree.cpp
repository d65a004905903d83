// Temporary directories built from a table of host entries; see temp_tree.h.
#include "tests/support/temp_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test_support {
namespace {

// Puts what failed and the system's reason for it (from errno) in *error; returns false.
bool Failed(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what + ": " + std::strerror(errno);
  return false;
}

// A host name as a failure message can show it: bytes that are no printable ASCII as \xHH.
std::string Printable(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Binds a Unix socket at name below the directory dir_fd. The address holds the name relative
// to that directory, since the whole path may be longer than an address can hold; the process
// goes there for the bind and straight back.
int BindSocketAt(int dir_fd, const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  name.copy(address.sun_path, name.size());
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int here_fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int rc = -1;
  if (socket_fd >= 0 && here_fd >= 0 && fchdir(dir_fd) == 0) {
    rc = bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bind_errno = errno;
    if (fchdir(here_fd) != 0) rc = -1;
    if (rc != 0) errno = bind_errno;
  }
  const int saved_errno = errno;
  if (here_fd >= 0) close(here_fd);
  if (socket_fd >= 0) close(socket_fd);
  errno = saved_errno;
  return rc;
}

// Removes everything below the directory dir_fd, unlinking the files in the order the directory
// lists them (several times quicker for a huge directory than looking at each entry first) and
// then each subdirectory by descriptor, so neither depth nor a subdirectory's mode stops it.
bool RemoveContents(int dir_fd) {
  const int list_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return false;
  DIR* listing = fdopendir(list_fd);
  if (listing == nullptr) {
    close(list_fd);
    return false;
  }
  bool removed_all = true;
  std::vector<std::string> subdirectories;
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (entry->d_type != DT_DIR && unlinkat(dir_fd, name, 0) == 0) continue;
    if (entry->d_type == DT_DIR || errno == EISDIR) {
      subdirectories.emplace_back(name);
    } else {
      removed_all = false;
    }
  }
  closedir(listing);
  for (const std::string& name : subdirectories) {
    // A directory that cannot be opened is reported through removed_all below.
    [[maybe_unused]] const int made_open = fchmodat(dir_fd, name.c_str(), S_IRWXU, 0);
    const int child_fd =
        openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child_fd >= 0) {
      removed_all = RemoveContents(child_fd) && removed_all;
      close(child_fd);
    }
    if (unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0) removed_all = false;
  }
  return removed_all;
}

}  // namespace

bool MakeTempDirectory(std::string_view prefix, std::string* path, std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + std::string(prefix);
  templ += "XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) return Failed(error, "cannot make " + templ);
  char* canonical = realpath(templ.c_str(), nullptr);
  if (canonical == nullptr) {
    Failed(error, "cannot resolve " + templ);
    rmdir(templ.c_str());
    return false;
  }
  *path = canonical;
  std::free(canonical);
  return true;
}

bool RemoveTree(const std::string& path) {
  if (path.empty()) return true;
  chmod(path.c_str(), S_IRWXU);  // it may have been made unreadable
  const int dir_fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return errno == ENOENT;
  const bool emptied = RemoveContents(dir_fd);
  close(dir_fd);
  return rmdir(path.c_str()) == 0 && emptied;
}

TempTree::~TempTree() {
  Remove();
}

bool TempTree::Create(std::string_view prefix, const std::vector<HostEntry>& entries,
                      std::string* error) {
  if (!path_.empty()) {
    errno = EEXIST;
    return Failed(error, "the tree is made already at " + path_);
  }
  if (!MakeTempDirectory(prefix, &path_, error)) return false;
  dir_fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return Failed(error, "cannot open " + path_);
  for (const HostEntry& entry : entries) {
    if (!Add(entry, error)) return false;
  }
  return true;
}

bool TempTree::Add(const HostEntry& entry, std::string* error) {
  if (dir_fd_ < 0) {
    errno = EBADF;
    return Failed(error, "no tree to hold " + Printable(entry.name));
  }
  const char* name = entry.name.c_str();
  int rc = -1;
  switch (entry.kind) {
    case TreeEntryKind::kFile:
    case TreeEntryKind::kReadOnlyFile: {
      const int fd = openat(dir_fd_, name, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) break;
      rc = entry.kind == TreeEntryKind::kReadOnlyFile ? fchmod(fd, 0444) : 0;
      if (close(fd) != 0) rc = -1;
      break;
    }
    case TreeEntryKind::kDirectory:
      rc = mkdirat(dir_fd_, name, 0755);
      break;
    case TreeEntryKind::kFifo:
      rc = mkfifoat(dir_fd_, name, 0644);
      break;
    case TreeEntryKind::kSocket:
      rc = BindSocketAt(dir_fd_, entry.name);
      break;
    case TreeEntryKind::kLink:
      rc = symlinkat(entry.target.c_str(), dir_fd_, name);
      break;
  }
  if (rc != 0) return Failed(error, "cannot create " + Printable(entry.name) + " in " + path_);
  return true;
}

bool TempTree::Clear() {
  return dir_fd_ >= 0 && RemoveContents(dir_fd_);
}

void TempTree::Remove() {
  if (dir_fd_ >= 0) {
    close(dir_fd_);
    dir_fd_ = -1;
  }
  RemoveTree(path_);
  path_.clear();
}

}  // namespace test_support
