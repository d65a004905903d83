// What dirpick draws besides the picker: the status line under the window and the help window.
// Both write the screen's cells directly, as a DOS program writes video memory, so that they
// move neither the console's cursor nor its window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace command {

// The screen row of the status line, the screen's last: the picker's window never reaches it.
inline constexpr int kStatusRow = console::kScreenRows;

// What the status line tells of one entry.
struct EntryFacts {
  std::string host_name;   // the host's own name ("..": the parent folder)
  std::string kind;        // "file", "folder", "link to file", "FIFO", ...
  std::string target;      // where a link points; empty otherwise
  bool has_size = false;   // a file, or a link to one
  std::uint64_t size = 0;  // bytes
  bool has_time = false;
  std::int64_t mtime = 0;  // seconds since the epoch
  std::string problem;     // why the entry could not be looked at; empty when it could
};

// Looks at the host entry behind a listed name (one lstat, and a stat and readlink for a link).
EntryFacts LookAt(const std::string& directory, const std::string& host_name);

// The status line's text for an entry, a screen's width of code page 437 bytes: the host name
// quoted as ls shows it, what it is, its size and its modification time.
std::string StatusText(const EntryFacts& facts);

// Writes a status line (code page 437 bytes, cut or filled to the screen's width) in an
// attribute.
void DrawStatusLine(std::string_view text, std::uint8_t attr);

// Turns UTF-8 text into code page 437 bytes for the screen: characters the code page lacks, and
// control characters, become '?'.
std::string ToCodePage(std::string_view utf8);

// Shows the window of keys over the screen until a key is pressed (that key does nothing
// else), then puts every cell back.
void ShowHelpWindow(std::uint8_t frame_attr, std::uint8_t title_attr, bool choose_directory,
                    bool mouse);

}  // namespace command
