// What dirpick draws besides the picker: the status line under the window, the help window and
// the window of a slow listing.
// Both write the screen's cells directly, as a DOS program writes video memory, so that they
// move neither the console's cursor nor its window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "dirpick/dirpick.h"

namespace command {

// The lowest row the status line takes, the screen's last: the picker's window never reaches it.
inline constexpr int kStatusRow = console::kScreenRows;

// The screen row of the status line of a window: the row right under it, so that the line
// stays beside a small window (the screen's last row for the default window).
constexpr int StatusRowOf(const dirpick::PickerOptions& window) {
  return window.Row + window.Rows;
}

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

// A line the status line shows once in place of the facts of the entry under the bar: what
// failed, on which host entry and why, "cannot read 'x': Permission denied".
struct Note {
  std::string what;       // "cannot read"; empty: no note
  std::string host_name;  // the entry's host name; empty: the note names none
  std::string reason;     // why, such as "Permission denied"; empty: none given
};

// The status line's text of a note, width code page 437 bytes: the host name quoted as ls
// shows it and cut first, so that what failed and why always show.
std::string NoteText(const Note& note, std::size_t width);

// Looks at the host entry behind a listed name (one lstat, and a stat and readlink for a link).
EntryFacts LookAt(const std::string& directory, const std::string& host_name);

// The status line's text for an entry, width code page 437 bytes (a screen's width unless
// less is given): the host name quoted as ls shows it, what it is, its size and its
// modification time.
std::string StatusText(const EntryFacts& facts,
                       std::size_t width = static_cast<std::size_t>(console::kScreenColumns));

// The hint at the right end of the status line, which tells a new user where the keys are:
// Ctrl-G or F1 for the window of keys (Ctrl-G where the terminal takes F1 for its own help),
// and with --directory F2, which picks the folder shown. Without --directory it fits the
// narrowest screen, 20 cells, beside what the entry is.
std::string KeysHint(bool choose_directory);

// What the status line tells of the marks of --multiple, before the hint of the keys:
// " 3 marked, 1,234 bytes ".
std::string MarksText(std::size_t count, std::uint64_t bytes);

// Writes a status line on a screen row: text (code page 437 bytes) in attr, cut or filled so
// that the hint, in hint_attr, ends at the screen's right edge.
void DrawStatusLine(int row, std::string_view text, std::uint8_t attr, std::string_view hint = {},
                    std::uint8_t hint_attr = 0);

// Writes code page 437 bytes into one row of the screen from column x (1-based), in one
// attribute, cut at the screen's edges.
void PutRow(int x, int y, std::string_view bytes, std::uint8_t attr);

// Turns UTF-8 text into code page 437 bytes for the screen: characters the code page lacks, and
// control characters, become '?'.
std::string ToCodePage(std::string_view utf8);

// The small window that tells how far the listing of a slow folder has come, over the place of
// the picker's window, and the screen cells it covers, put back when it goes.
struct ReadingWindow {
  bool shown = false;                                       // it is on the screen
  std::array<std::uint8_t, console::kScreenBytes> saved{};  // the screen before it came
};

// Shows, or brings up to date, the reading window of a picker window's place: "Reading the
// folder: 12,345 entries so far. Esc cancels." in the window's frame and colours.
void ShowReadingWindow(ReadingWindow& reading, const dirpick::PickerOptions& window,
                       std::uint64_t entries);

// Puts back the cells the reading window covered; nothing when it is not shown.
void HideReadingWindow(ReadingWindow& reading);

// Shows the window of keys over the screen until a key is pressed (that key does nothing
// else), then puts every cell back. Its lines are those of the mode: picking a file, or with
// choose_directory a folder, or with save a name to save under; with mouse the mouse's, with
// long_names those of the long-name view, and with multiple those of the marks. With cursor the
// cursor stands on the start of its first line meanwhile (the console's window the whole
// screen), and the console's window is put back after.
void ShowHelpWindow(std::uint8_t frame_attr, std::uint8_t title_attr, bool choose_directory,
                    bool mouse, bool long_names, bool multiple, bool cursor, bool save = false);

}  // namespace command
