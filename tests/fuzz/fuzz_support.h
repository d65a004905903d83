// Shared pieces of the fuzz checks: a reader that turns raw fuzzer bytes into values without
// ever failing, and a scratch host directory that each case fills with its own entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace fuzz_check {

// Appends one failed check to a check's report.
inline void Fail(std::ostringstream& report, const std::string& what) {
  report << what << '\n';
}

// Reads values from the fuzzer's input; past the end every read gives zeros, so any input,
// however short, describes a complete case.
struct InputReader {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;  // next byte to read

  // The next byte, or 0 past the end.
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  // The next two bytes as a little-endian signed 16-bit value.
  std::int16_t Int16() {
    const std::uint16_t low = Byte();
    const std::uint16_t high = Byte();
    return static_cast<std::int16_t>(low | (high << 8));
  }
  // Up to length bytes, fewer when the input ends first.
  std::string Bytes(std::size_t length) {
    std::string out;
    while (out.size() < length && at < size)
      out.push_back(static_cast<char>(data[at++]));
    return out;
  }
  // True while unread bytes remain.
  bool More() const { return at < size; }
};

// An entry to create in the scratch directory: a single host name component, made as an empty
// regular file or an empty directory.
using test_support::HostEntry;
using test_support::TreeEntryKind;

// True for a name the host can hold as one directory entry.
bool IsHostName(const std::string& name);

// Empties the process's scratch directory (made on first use under $TMPDIR or /tmp and removed
// at exit), creates the entries whose names the host accepts and makes it the current
// directory. Returns the entries actually created, each name once, in the order given.
std::vector<HostEntry> FillScratchDirectory(const std::vector<HostEntry>& entries);

// Keeps the process's current directory and goes back to it when the scope ends, so a check
// run from a test program leaves the program where it was.
class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard();
  ~CurrentDirectoryGuard();
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

 private:
  int saved_fd_ = -1;  // descriptor of the directory to go back to, -1 when none
};

}  // namespace fuzz_check
