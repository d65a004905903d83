// DOS paths on the host file system. A path's directory parts are looked up by their DOS names
// from the process's current directory (or from the root, C:\ being host "/"), one name table
// read for each; ".." goes up, "." stays, and the drive may only be C:. The search resolves
// its mask here, and a picked name is turned back into the host path it stands for.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace dos {
namespace {

using internal::EntryKind;

// A host directory as the path resolution builds it: components below the root, or below
// the current directory when its absolute path is too long to work with.
struct HostDirectory {
  bool from_current = false;       // the components start at "." rather than at "/"
  std::vector<std::string> parts;  // host names, and ".." above the current directory
};

// The host path of a directory: absolute, or relative to the current directory.
std::string PathOfDirectory(const HostDirectory& directory) {
  std::string path = directory.from_current ? "." : "";
  for (const std::string& part : directory.parts)
    path += "/" + part;
  return path.empty() ? "/" : path;
}

// Goes up one directory; false above the root.
bool GoUp(HostDirectory& directory) {
  if (!directory.parts.empty() && directory.parts.back() != "..") {
    directory.parts.pop_back();
    return true;
  }
  if (!directory.from_current || internal::IsRootDirectory(PathOfDirectory(directory))) {
    return false;
  }
  directory.parts.emplace_back("..");
  return true;
}

// The host name of the subdirectory whose DOS name is the given directory part; kDosOk, or
// kDosPathNotFound when the part is malformed, has a wildcard or names no directory (a file of
// that name is a file used as a directory).
std::uint8_t LookUpDirectory(const std::string& directory, std::string_view part,
                             std::string& host_name) {
  EntryKind kind = EntryKind::kFile;
  const bool found = internal::FindByDosName(directory, part, host_name, kind);
  return found && kind == EntryKind::kDirectory ? kDosOk : kDosPathNotFound;
}

}  // namespace

namespace internal {

bool IsRootDirectory(const std::string& path) {
  if (path == "/") return true;
  if (path.front() == '/') return false;
  struct stat here, root;
  return stat(path.c_str(), &here) == 0 && stat("/", &root) == 0 && here.st_dev == root.st_dev &&
         here.st_ino == root.st_ino;
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::uint8_t ResolveDosPath(const char* dos_path, bool last_too, std::string& directory,
                            std::string& last) {
  if (dos_path == nullptr) return kDosFileNotFound;
  // A path is a short string of the run time: longer ones are cut to 255 bytes.
  std::string_view path(dos_path, strnlen(dos_path, 255));
  if (path.size() >= 2 && path[1] == ':') {
    if (DosUpper(static_cast<std::uint8_t>(path[0])) != 'C') return kDosPathNotFound;
    path.remove_prefix(2);
  }
  if (path.empty()) return kDosFileNotFound;
  HostDirectory host;
  if (path.front() != '\\' && path.front() != '/') {
    // A current directory deeper than the system's path limit is still reachable as ".".
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
      host.parts = SplitHostPath(cwd);
    } else if (errno == ENAMETOOLONG || errno == ERANGE) {
      host.from_current = true;
    } else {
      return kDosPathNotFound;
    }
  }
  for (;;) {
    const std::size_t separator = std::min(path.find_first_of("\\/"), path.size());
    const std::string_view part = path.substr(0, separator);
    const bool is_last = separator == path.size();
    if (is_last && !last_too) {
      last.assign(part);
      break;
    }
    path.remove_prefix(std::min(separator + 1, path.size()));
    if (part == "..") {
      if (!GoUp(host)) return kDosPathNotFound;
    } else if (!part.empty() && part != ".") {
      std::string host_name;
      const std::uint8_t status = LookUpDirectory(PathOfDirectory(host), part, host_name);
      if (status != kDosOk) return status;
      host.parts.push_back(std::move(host_name));
    }
    if (is_last) {
      last.clear();
      break;
    }
  }
  directory = PathOfDirectory(host);
  return kDosOk;
}

}  // namespace internal

std::vector<std::string> SplitHostPath(std::string_view path) {
  std::vector<std::string> names;
  for (std::size_t start = 0; start < path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string HostPathForDosPath(const char* dos_path) {
  std::string directory;
  std::string last;
  if (internal::ResolveDosPath(dos_path, false, directory, last) != kDosOk) return {};
  if (last.empty()) return directory;
  if (last == "." || last == "..") {
    return internal::ResolveDosPath(dos_path, true, directory, last) == kDosOk ? directory
                                                                               : std::string();
  }
  std::string host_name;
  EntryKind kind = EntryKind::kFile;
  if (!internal::FindByDosName(directory, last, host_name, kind)) return {};
  return internal::JoinHostPath(directory, host_name);
}

}  // namespace dos
