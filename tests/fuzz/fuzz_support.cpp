// The scratch directory of the fuzz checks: one per process, emptied and refilled per case.
#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace fuzz_check {
namespace {

// The scratch directory's state: its path once made.
struct ScratchState {
  std::string path;  // empty until first use
};

ScratchState scratch;

// Removes every entry of the scratch directory; its subdirectories are always empty.
void EmptyScratchDirectory() {
  DIR* dir = opendir(scratch.path.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  const int dir_fd = open(scratch.path.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd < 0) return;
  for (const std::string& name : names) {
    if (unlinkat(dir_fd, name.c_str(), 0) != 0) unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
  }
  close(dir_fd);
}

// Removes the scratch directory at process exit.
void RemoveScratchDirectory() {
  if (scratch.path.empty()) return;
  EmptyScratchDirectory();
  rmdir(scratch.path.c_str());
}

// Makes the scratch directory on first use; aborts when the host gives none, since no case
// can run without it.
void EnsureScratchDirectory() {
  if (!scratch.path.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string templ =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dirpick_fuzz_XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("dirpick fuzz: mkdtemp");
    std::abort();
  }
  scratch.path = templ;
  std::atexit(&RemoveScratchDirectory);
}

}  // namespace

bool IsHostName(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::vector<HostEntry> FillScratchDirectory(const std::vector<HostEntry>& entries) {
  EnsureScratchDirectory();
  EmptyScratchDirectory();
  if (chdir(scratch.path.c_str()) != 0) {
    std::perror("dirpick fuzz: chdir");
    std::abort();
  }
  std::vector<HostEntry> created;
  std::set<std::string> seen;
  for (const HostEntry& entry : entries) {
    if (!IsHostName(entry.name) || !seen.insert(entry.name).second) continue;
    bool made = false;
    if (entry.directory) {
      made = mkdir(entry.name.c_str(), 0755) == 0;
    } else {
      const int fd = open(entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      made = fd >= 0;
      if (fd >= 0) close(fd);
    }
    if (made) created.push_back(entry);
  }
  return created;
}

CurrentDirectoryGuard::CurrentDirectoryGuard() : saved_fd_(open(".", O_RDONLY | O_DIRECTORY)) {}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
  if (saved_fd_ < 0) return;
  if (fchdir(saved_fd_) != 0) std::perror("dirpick fuzz: fchdir");
  close(saved_fd_);
}

}  // namespace fuzz_check
