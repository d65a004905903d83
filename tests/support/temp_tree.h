// Test support: temporary directories under $TMPDIR (or /tmp) filled from a table of host entries
// (files, read-only files, directories, FIFOs, sockets and symbolic links), and removed again
// with everything in them, however deep or large.
//
// It needs nothing but the C library, so that tools can use it as well as tests; every failure
// comes back as a false result with the reason in *error.
//
// Typical use:
//   test_support::TempTree tree;
//   std::string error;
//   if (!tree.Create("dirpick-",
//                    {{"readme.txt"}, {"sub", test_support::TreeEntryKind::kDirectory},
//                     {"link", test_support::TreeEntryKind::kLink, "readme.txt"}},
//                    &error)) { ... }
//   ... tree.Path() ...   // removed when tree goes
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

// What an entry of a temporary tree is on the disk.
enum class TreeEntryKind {
  kFile,          // an empty regular file
  kReadOnlyFile,  // an empty regular file with mode 0444
  kDirectory,     // an empty directory with mode 0755
  kFifo,          // a named pipe
  kSocket,        // a bound Unix socket (its path relative to the tree below 108 bytes)
  kLink,          // a symbolic link to target
};

// One entry of a tree; name is a path relative to the tree's directory (its parent directories
// come earlier in the table), target is what a link points to.
struct HostEntry {
  HostEntry(std::string name_,  // NOLINT: a file by name
            TreeEntryKind kind_ = TreeEntryKind::kFile, std::string target_ = {})
      : name(std::move(name_)), kind(kind_), target(std::move(target_)) {}
  HostEntry(const char* name_) : HostEntry(std::string(name_)) {}  // NOLINT: a file by name
  std::string name;
  TreeEntryKind kind;
  std::string target;
};

// Makes a new directory $TMPDIR/<prefix>XXXXXX (/tmp when TMPDIR is unset or empty), mode 0700,
// and gives its canonical path in *path. False, with the reason in *error, when it cannot.
bool MakeTempDirectory(std::string_view prefix, std::string* path, std::string* error = nullptr);

// Removes a directory and everything below it, at any depth (it works through descriptors, never
// through paths longer than one name) and whatever the directory's own mode. True when nothing
// is left.
bool RemoveTree(const std::string& path);

// A temporary directory built from a table of entries; removed with everything in it when the
// object goes (or on Remove).
class TempTree {
 public:
  TempTree() = default;
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // Makes the directory (see MakeTempDirectory) and the entries, in table order. On failure
  // the directory is left as far as it got, and Path() names it.
  bool Create(std::string_view prefix, const std::vector<HostEntry>& entries = {},
              std::string* error = nullptr);
  // Creates one more entry; false (with the reason) when the host refuses it.
  bool Add(const HostEntry& entry, std::string* error = nullptr);
  // Removes everything in the directory but the directory itself; false when something stays.
  bool Clear();
  // Removes the directory and everything in it; Path() is empty after.
  void Remove();

  // The canonical path of the directory; empty before Create and after Remove.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int dir_fd_ = -1;  // the directory, open for the *at calls; -1 when there is none
};

}  // namespace test_support
