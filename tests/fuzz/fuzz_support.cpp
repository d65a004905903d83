// The scratch directory of the fuzz checks: one per process, emptied and refilled per case.
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace fuzz_check {
namespace {

// The scratch directory's state: the tree once made.
struct ScratchState {
  test_support::TempTree tree;  // made on first use, removed at exit
};

ScratchState scratch;

// Makes the scratch directory on first use; aborts when the host gives none, since no case
// can run without it.
void EnsureScratchDirectory() {
  if (!scratch.tree.Path().empty()) return;
  std::string error;
  if (!scratch.tree.Create("dirpick_fuzz_", {}, &error)) {
    std::fprintf(stderr, "dirpick fuzz: %s\n", error.c_str());
    std::abort();
  }
}

}  // namespace

bool IsHostName(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::vector<HostEntry> FillScratchDirectory(const std::vector<HostEntry>& entries) {
  EnsureScratchDirectory();
  scratch.tree.Clear();
  if (chdir(scratch.tree.Path().c_str()) != 0) {
    std::perror("dirpick fuzz: chdir");
    std::abort();
  }
  std::vector<HostEntry> created;
  std::set<std::string> seen;
  for (const HostEntry& entry : entries) {
    if (!IsHostName(entry.name) || !seen.insert(entry.name).second) continue;
    if (scratch.tree.Add(entry)) created.push_back(entry);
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
