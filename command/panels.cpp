// The status line and the help window of dirpick.
#include "command/panels.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "console/console.h"
#include "dirpick/dirpick.h"
#include "dirpick/print_path.h"
#include "dos/code_page.h"

namespace command {
namespace {

// The text buffer the adapter shows.
std::uint8_t* VisibleCells() {
  return console::ScreenCells(console::AdapterSegment());
}

// The characters of a host name a narrow status line keeps before it drops the entry's time
// and size: an 8.3 name's length.
constexpr std::size_t kNameKeptOnNarrowLines = 12;

// A byte count with thousands separated by commas: 1,234,567.
std::string GroupedDigits(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Commas go in from the right, so the positions still to come do not shift: 1234567 has 7
  // digits, a comma at 4 gives 1234,567 and one at 1 gives 1,234,567. Three digits or fewer skip
  // the loop.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// A modification time in local time, "2026-12-24 21:04".
std::string LocalTime(std::int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// What a mode says an entry is.
std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "file";
  if (S_ISDIR(mode)) return "folder";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  return "special file";
}

// Puts the cursor on the first key named in the window of keys whose frame's top-left cell is
// (left, top), kept on the screen, so that a screen reader or a magnifier that follows the
// cursor starts there. The console's window becomes the whole screen for it, which the caller
// puts back.
void PutCursorOnFirstLine(int left, int top) {
  const int columns = console::ScreenColumns();
  const int rows = console::ScreenRows();
  console::SetWindowCorners({0, static_cast<std::uint16_t>(((rows - 1) << 8) | (columns - 1))});
  console::GotoCell(std::clamp(left + 3, 1, columns), std::clamp(top + 1, 1, rows));
}

}  // namespace

// A row off the screen, and the cells left or right of it, are left out (a window wider or
// higher than a small text mode shows its middle).
void PutRow(int x, int y, std::string_view bytes, std::uint8_t attr) {
  const int columns = console::ScreenColumns();
  if (y < 1 || y > console::ScreenRows()) return;
  std::uint8_t* cells = VisibleCells();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int column = x + static_cast<int>(i);
    if (column < 1) continue;
    if (column > columns) break;
    const int at = ((y - 1) * columns + (column - 1)) * 2;
    cells[at] = static_cast<std::uint8_t>(bytes[i]);
    cells[at + 1] = attr;
  }
}

// Facts are filled in as far as the lookups succeed; an early return leaves out size and time, and
// a failed lookup puts its reason in problem.
EntryFacts LookAt(const std::string& directory, const std::string& host_name) {
  EntryFacts facts;
  facts.host_name = host_name;
  if (host_name == "..") {
    facts.kind = "parent folder";
    return facts;
  }
  // The root already ends in a slash: "/" and "etc" give "/etc", not "//etc".
  const std::string path = directory == "/" ? "/" + host_name : directory + "/" + host_name;
  struct stat link_status;
  // lstat looks at the link itself, so a link whose target is missing still gets described.
  if (lstat(path.c_str(), &link_status) != 0) {
    facts.problem = std::strerror(errno);
    return facts;
  }
  struct stat status = link_status;
  if (S_ISLNK(link_status.st_mode)) {
    // readlink adds no terminating null, so the text is taken by the length returned. A failure
    // leaves the target empty.
    std::vector<char> target(4096);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n > 0) facts.target.assign(target.data(), static_cast<std::size_t>(n));
    // stat follows the link. From here on status describes the target, while link_status still
    // describes the link.
    if (stat(path.c_str(), &status) != 0) {
      facts.kind = "link";
      facts.problem = std::strerror(errno);
      return facts;
    }
    facts.kind = "link to " + KindOf(status.st_mode);
  } else {
    facts.kind = KindOf(status.st_mode);
  }
  facts.has_size = S_ISREG(status.st_mode);
  facts.size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  facts.has_time = true;
  // For a link the time is its own, although the size above is that of its target.
  facts.mtime = link_status.st_mtime;
  return facts;
}

std::string ToCodePage(std::string_view utf8) {
  std::string out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::uint8_t byte = bytes[i];
    if (byte < 0x80) {
      // Control bytes and DEL become '?', so a newline in a file name still takes just one cell.
      out += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
      ++i;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t used = dos::DecodeUtf8(bytes + i, utf8.size() - i, code_point);
    const std::uint8_t cp437 = used != 0 ? dos::Cp437CharacterOf(code_point) : 0;
    out += cp437 != 0 ? static_cast<char>(cp437) : '?';
    // A byte that does not decode is stepped over singly, which keeps the loop moving. Each pass
    // adds exactly one output byte, so the result's size is its width in cells.
    i += used != 0 ? used : 1;
  }
  return out;
}

// The details go on the right; the name is cut first when the line is too long, so that a
// long alias never hides what it stands for entirely.
std::string StatusText(const EntryFacts& facts, std::size_t width) {
  // The details from the most telling: what the entry is, then its size, then its time. On a
  // line too narrow for all of them and the first characters of the name, the time goes first,
  // then the size, so that a narrow screen still names the entry.
  std::vector<std::string> parts;
  std::string kind = facts.kind;
  if (!facts.target.empty()) kind += " " + dirpick::QuoteHostName(facts.target);
  if (!facts.problem.empty()) kind += (kind.empty() ? "" : ": ") + facts.problem;
  parts.push_back(kind);
  if (facts.has_size) {
    parts.push_back(GroupedDigits(facts.size) + (facts.size == 1 ? " byte" : " bytes"));
  }
  if (facts.has_time) parts.push_back(LocalTime(facts.mtime));
  std::string name = ToCodePage(dirpick::QuoteHostName(facts.host_name));
  const std::size_t inside = width > 2 ? width - 2 : 0;  // a blank at either end
  const std::size_t name_kept = std::min<std::size_t>(name.size(), kNameKeptOnNarrowLines);
  std::string right;
  for (std::size_t count = parts.size(); count > 0; --count) {
    right.clear();
    for (std::size_t i = 0; i < count; ++i)
      right += (i > 0 && !right.empty() ? "  " : "") + parts[i];
    right = ToCodePage(right);
    if (count == 1 || right.size() + 2 + name_kept <= inside) break;
  }
  if (right.size() + 2 + name.size() > inside) {
    const std::size_t room = inside > right.size() + 5 ? inside - right.size() - 5 : 0;
    name = name.substr(0, room) + "...";
  }
  std::string line = " " + name;
  line.append(width - std::min(line.size() + right.size() + 1, width), ' ');
  line += right;
  line.resize(width, ' ');
  return line;
}

std::string NoteText(const Note& note, std::size_t width) {
  const std::string what = " " + ToCodePage(note.what);
  const std::string reason = note.reason.empty() ? "" : ": " + ToCodePage(note.reason);
  std::string name =
      note.host_name.empty() ? "" : " " + ToCodePage(dirpick::QuoteHostName(note.host_name));
  const std::size_t room = width > what.size() + reason.size() + 1
                               ? width - what.size() - reason.size() - 1  // a blank at the end
                               : 0;
  if (name.size() > room) name = name.substr(0, room > 3 ? room - 3 : 0) + "...";
  std::string line = what + name + reason;
  line.resize(width, ' ');
  return line;
}

std::string KeysHint(bool choose_directory) {
  return choose_directory ? " F2 picks this folder  ^G/F1 keys " : " ^G/F1 keys ";
}

std::string MarksText(std::size_t count, std::uint64_t bytes) {
  return " " + GroupedDigits(count) + " marked, " + GroupedDigits(bytes) +
         (bytes == 1 ? " byte " : " bytes ");
}

void DrawStatusLine(int row, std::string_view text, std::uint8_t attr, std::string_view hint,
                    std::uint8_t hint_attr) {
  const auto width = static_cast<std::size_t>(console::ScreenColumns());
  const std::size_t room = width - std::min(hint.size(), width);
  std::string line(text.substr(0, room));
  line.resize(room, ' ');
  PutRow(1, row, line, attr);
  PutRow(static_cast<int>(room) + 1, row, hint.substr(0, width - room), hint_attr);
}

// The window is drawn with single lines, 72 cells wide, in the middle of the screen.
void ShowHelpWindow(std::uint8_t frame_attr, std::uint8_t title_attr, bool choose_directory,
                    bool mouse, bool long_names, bool multiple, bool cursor, bool save) {
  std::vector<std::string> lines = {
      "Left Right Up Down   move the bar",
      "PgUp PgDn            a page up or down",
  };
  if (save) {
    lines.push_back("characters           type the name (Backspace takes one off);");
    lines.push_back("                     in the list: jump to a name starting with them");
    lines.push_back("Tab                  the keys go to the list, and back to the name");
    lines.push_back("Enter                save in the folder shown under the name typed;");
    lines.push_back("                     in the list: open a folder, or save over a file");
    lines.push_back("F2                   save under the name, wherever the bar stands");
  } else {
    lines.push_back(long_names
                        ? "letters, digits, ' ' jump to the first name that starts with them"
                        : "letters, digits      jump to the first name that starts with them");
    lines.push_back("Backspace            take the last letter typed back");
  }
  if (long_names)
    lines.push_back("-l, --long           names as the folder has them; folders end in /");
  if (choose_directory) {
    lines.push_back("Enter                open the folder under the bar (.. goes up)");
    lines.push_back("F2                   pick the folder shown, the one the title names");
  } else if (!save) {
    lines.push_back("Enter                pick the file, or open the folder (.. goes up)");
  }
  if (multiple) {
    lines.push_back("Ins, Tab             mark or unmark the entry, and move on");
    lines.push_back(choose_directory ? "F2 with marks        pick every marked folder"
                                     : "Enter with marks     pick every marked entry");
  }
  if (mouse) {
    lines.push_back("click                put the bar on a name");
    lines.push_back(choose_directory ? "double-click         open the folder"
                    : save ? "double-click         take the file's name, or open the folder"
                           : "double-click         pick it, or open the folder");
    lines.push_back("wheel                move the bar a row");
  }
  lines.push_back("Esc, Ctrl-C          cancel (nothing is printed)");
  lines.push_back("F1, Ctrl-G           this window");
  const int width = 72;
  const int height = static_cast<int>(lines.size()) + 4;
  const int left = (console::ScreenColumns() - width) / 2 + 1;
  const int top = std::max(1, (console::ScreenRows() - height) / 2 + 1);

  std::uint8_t* cells = VisibleCells();
  const int columns = console::ScreenColumns();
  const int rows = console::ScreenRows();
  const std::vector<std::uint8_t> saved(cells, cells + console::ScreenBytes());

  // The picker's single lines, which every terminal font has.
  const dirpick::FrameSet& frame = *dirpick::FrameCharsOf(dirpick::FrameSingle);
  const auto glyph = [](std::uint8_t ch) { return std::string(1, static_cast<char>(ch)); };
  const std::string horizontal(width - 2, static_cast<char>(frame.Horizontal));
  PutRow(left, top, glyph(frame.TopLeft) + horizontal + glyph(frame.TopRight), frame_attr);
  const std::string title = save               ? " Keys of dirpick --save: save a file "
                            : choose_directory ? " Keys of dirpick -d: pick a folder "
                                               : " Keys of dirpick: pick a file ";
  PutRow(left + (width - static_cast<int>(title.size())) / 2, top, title, title_attr);
  for (int row = 1; row < height - 1; ++row) {
    std::string text;
    const int line = row - 1;
    if (line < static_cast<int>(lines.size())) text = "  " + lines[line];
    if (row == height - 2) text = std::string((width - 2 - 22) / 2, ' ') + "Press any key to go on";
    text.resize(width - 2, ' ');
    PutRow(left, top + row, glyph(frame.Vertical) + text + glyph(frame.Vertical), frame_attr);
  }
  PutRow(left, top + height - 1, glyph(frame.BottomLeft) + horizontal + glyph(frame.BottomRight),
         frame_attr);

  // An extended key arrives as 0 and its scan code: both are taken, so the key does nothing.
  // A new size of the screen closes the window too; the picker then lays its screen out anew
  // from what it saved, as the cells kept here no longer match.
  const console::Corners corners = console::WindowCorners();
  if (cursor) PutCursorOnFirstLine(left, top);
  if (console::GetKey() == 0) static_cast<void>(console::GetKey());
  if (console::ScreenColumns() == columns && console::ScreenRows() == rows) {
    std::copy(saved.begin(), saved.end(), cells);
    console::SetWindowCorners(corners);
  }
}

// The window is one line of text in the frame of the picker's window (single lines when it has
// none), at the window's top-left cell (moved up to stay on the screen), as wide as the text
// needs.
void ShowReadingWindow(ReadingWindow& reading, const dirpick::PickerOptions& window,
                       std::uint64_t entries) {
  std::uint8_t* cells = VisibleCells();
  if (!reading.shown) {
    std::copy_n(cells, reading.saved.size(), reading.saved.begin());
    reading.shown = true;
  }
  const dirpick::FrameSet* frame = dirpick::FrameCharsOf(window.FrameStyle);
  if (frame == nullptr) frame = dirpick::FrameCharsOf(dirpick::FrameSingle);
  const std::string text =
      " Reading the folder: " + GroupedDigits(entries) + " entries so far. Esc cancels. ";
  const auto attr = static_cast<std::uint8_t>(window.NormalAttr);
  const auto glyph = [](std::uint8_t ch) { return std::string(1, static_cast<char>(ch)); };
  const std::string horizontal(text.size(), static_cast<char>(frame->Horizontal));
  const int top = std::clamp<int>(window.Row, 1, console::ScreenRows() - 2);
  PutRow(window.Col, top, glyph(frame->TopLeft) + horizontal + glyph(frame->TopRight), attr);
  PutRow(window.Col, top + 1, glyph(frame->Vertical) + text + glyph(frame->Vertical), attr);
  PutRow(window.Col, top + 2, glyph(frame->BottomLeft) + horizontal + glyph(frame->BottomRight),
         attr);
}

void HideReadingWindow(ReadingWindow& reading) {
  if (!reading.shown) return;
  std::copy(reading.saved.begin(), reading.saved.end(), VisibleCells());
  reading.shown = false;
}

}  // namespace command
