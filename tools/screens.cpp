// Renders the dirpick command and the driver's five passes, as the programs themselves draw
// them, into SVG pictures for the README. The real walk of the command and the real driver run on
// a scripted console in sample directories; at chosen key waits the emulated screen is written
// out cell by cell.
//
// Usage: dirpick-screens OUTPUT_DIR
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "command/browse.h"
#include "command/request.h"
#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "dos/code_page.h"
#include "driver/driver.h"
#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;

// Host names of the sample directory: short DOS names, a few long names that get aliases.
const char* const kSampleNames[] = {
    "autoexec.bat",      "command.com",
    "config.sys",        "readme.txt",
    "install.exe",       "setup.ini",
    "games.bat",         "letter.doc",
    "budget.xls",        "notes.txt",
    "report.doc",        "invoice.txt",
    "paint.exe",         "music.mid",
    "photo.bmp",         "chart.wk1",
    "backup.zip",        "drivers.txt",
    "mouse.com",         "keyb.com",
    "edit.com",          "help.txt",
    "memo.txt",          "todo.txt",
    "zebra.dat",         "Quarterly report 2026.txt",
    "meeting-notes.txt", "archive.tar.gz",
};

// The sixteen colours of the PC's text modes.
constexpr const char* kPalette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;

// Appends the glyph of byte b, escaped for XML.
void AppendXmlGlyph(std::uint8_t b, std::string& out) {
  const char32_t cp = dos::kCp437ToUnicode[b];
  if (cp == U'&')
    out += "&amp;";
  else if (cp == U'<')
    out += "&lt;";
  else if (cp == U'>')
    out += "&gt;";
  else
    dos::AppendGlyphUtf8(b, out);
}

// The whole screen of the text mode in force as an SVG picture: a rectangle per run of one
// background colour and a text element per glyph at its own cell, so that every font keeps the
// grid.
std::string ScreenToSvg(const std::uint8_t* cells) {
  const int columns = console::ScreenColumns();
  const int rows = console::ScreenRows();
  const int width = columns * kCellWidth;
  const int height = rows * kCellHeight;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) +
                    "\" font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"15\">\n";
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* row = cells + y * columns * 2;
    for (int x = 0; x < columns;) {
      const int bg = (row[x * 2 + 1] >> 4) & 0x07;
      int end = x;
      while (end < columns && ((row[end * 2 + 1] >> 4) & 0x07) == bg)
        ++end;
      svg += "<rect x=\"" + std::to_string(x * kCellWidth) + "\" y=\"" +
             std::to_string(y * kCellHeight) + "\" width=\"" +
             std::to_string((end - x) * kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
             "\" fill=\"" + kPalette[bg] + "\"/>\n";
      x = end;
    }
    for (int x = 0; x < columns; ++x) {
      const std::uint8_t ch = row[x * 2];
      if (ch == ' ' || ch == 0 || ch == 0xFF) continue;
      std::string glyph;
      AppendXmlGlyph(ch, glyph);
      svg += "<text x=\"" + std::to_string(x * kCellWidth) + "\" y=\"" +
             std::to_string(y * kCellHeight + 14) + "\" fill=\"" + kPalette[row[x * 2 + 1] & 0x0F] +
             "\">" + glyph + "</text>\n";
    }
  }
  svg += "</svg>\n";
  return svg;
}

// Makes the temporary tree of the entries, or ends the program with the reason.
void CreateOrExit(test_support::TempTree& tree,
                  const std::vector<test_support::HostEntry>& entries) {
  std::string error;
  if (!tree.Create("dirpick-screens-", entries, &error)) {
    std::fprintf(stderr, "dirpick-screens: %s\n", error.c_str());
    std::exit(1);
  }
}

// Writes a picture of the screen into out_dir each time the keys read so far reach a mark of
// pictures; both must outlive the run.
void TakePicturesAtMarks(const fs::path& out_dir,
                         const std::map<std::size_t, std::string>& pictures) {
  console::SetKeyWaitHook([&out_dir, &pictures] {
    const auto it = pictures.find(console::KeysRead());
    if (it == pictures.end()) return;
    std::ofstream(out_dir / it->second)
        << ScreenToSvg(console::ScreenCells(console::kColorSegment));
    std::printf("wrote %s\n", (out_dir / it->second).c_str());
  });
}

// Makes the sample directory and enters it. It goes when the program ends: the driver ends it
// with exit(), which destroys the tree.
void EnterSampleDirectory() {
  static test_support::TempTree sample;
  CreateOrExit(sample, {std::begin(kSampleNames), std::end(kSampleNames)});
  if (chdir(sample.Path().c_str()) != 0) std::exit(1);
}

// The dirpick command's sample folder: a project with folders, long names that get aliases and
// files of several sizes, all dated the same moment so that the pictures never change.
const test_support::HostEntry kProjectEntries[] = {
    {"docs", test_support::TreeEntryKind::kDirectory},
    {"src", test_support::TreeEntryKind::kDirectory},
    {"tests", test_support::TreeEntryKind::kDirectory},
    {"Makefile"},
    {"README.md"},
    {"LICENSE"},
    {"CHANGELOG.md"},
    {"Quarterly report 2026.pdf"},
    {"meeting-notes.txt"},
    {"setup.cfg"},
    {"build.sh"},
    {"photo-2026-12-24.jpg"},
    {"todo.txt"},
    {"notes", test_support::TreeEntryKind::kLink, "meeting-notes.txt"},
};
constexpr std::pair<const char*, off_t> kProjectSizes[] = {
    {"Makefile", 2'114},
    {"README.md", 13'783},
    {"LICENSE", 1'071},
    {"CHANGELOG.md", 3'350},
    {"Quarterly report 2026.pdf", 482'316},
    {"meeting-notes.txt", 912},
    {"setup.cfg", 388},
    {"build.sh", 1'207},
    {"photo-2026-12-24.jpg", 2'904'711},
    {"todo.txt", 166},
};

// Makes the sample project, its sizes and times fixed, once; its path.
const std::string& SampleProject() {
  static test_support::TempTree project;
  if (!project.Path().empty()) return project.Path();
  CreateOrExit(project, {std::begin(kProjectEntries), std::end(kProjectEntries)});
  // 24 December 2026, 09:30 UTC, shown in UTC.
  setenv("TZ", "UTC", 1);
  tzset();
  const timespec when[2] = {{1'798'104'600, 0}, {1'798'104'600, 0}};
  for (const auto& [name, size] : kProjectSizes) {
    const std::string path = project.Path() + "/" + name;
    if (truncate(path.c_str(), size) != 0) std::exit(1);
  }
  for (const test_support::HostEntry& entry : kProjectEntries) {
    utimensat(AT_FDCWD, (project.Path() + "/" + entry.name).c_str(), when, AT_SYMLINK_NOFOLLOW);
  }
  return project.Path();
}

// Runs the command's walk on the keys pushed, taking the pictures at their marks, and leaves
// the picker and the run time as the next walk or the driver needs them.
void WalkTakingPictures(const command::Request& request, const fs::path& out_dir,
                        const std::map<std::size_t, std::string>& pictures) {
  TakePicturesAtMarks(out_dir, pictures);
  command::Browse(request);
  console::SetKeyWaitHook({});
  dirpick::SetPickerExtensions({});
  dos::SetKeepLastListing(false);
}

// Runs the command's walk over the sample project on the scripted console, as on a terminal of
// the text mode's size, with these options; the bar goes on the report ("q"), the picture is
// taken, and with keys_too the window of keys is opened and taken as well.
void DrawCommandPicture(const fs::path& out_dir, std::vector<std::string> args, int columns,
                        int rows, const char* picture, const char* keys_picture = nullptr) {
  const std::string& project = SampleProject();
  console::StartScripted();
  console::SetTextMode(columns, rows);
  dirpick::InitDirpick();
  command::Request request;
  std::string parse_error;
  args.insert(args.end(), {"--title", "C:\\HOME\\ME\\PROJECT", project});
  if (!command::ParseCommandLine(args, request, parse_error)) {
    std::fprintf(stderr, "dirpick-screens: %s", parse_error.c_str());
    std::exit(1);
  }
  static std::map<std::size_t, std::string> pictures;
  pictures.clear();
  auto mark = [](const char* name) { pictures[console::KeysLeft()] = name; };
  // The bar on the report's alias; then the window of keys, which a key closes; then Esc.
  console::PushKeys("q");
  mark(picture);
  if (keys_picture != nullptr) {
    console::PushExtendedKey(console::kScanF1);
    mark(keys_picture);
    console::PushKeys("x");
  }
  console::PushKeys("\x1b");
  WalkTakingPictures(request, out_dir, pictures);
}

// Draws the command's pictures: the picker over the sample project with the status line on a
// long name and its window of keys on an 80x25 screen, the same folder in the long-name view,
// and both views on a 132x43 screen.
void DrawCommandPictures(const fs::path& out_dir) {
  DrawCommandPicture(out_dir, {}, 80, 25, "command.svg", "command-keys.svg");
  DrawCommandPicture(out_dir, {"-l"}, 80, 25, "command-long.svg");
  DrawCommandPicture(out_dir, {}, 132, 43, "command-132x43.svg");
  DrawCommandPicture(out_dir, {"-l"}, 132, 43, "command-132x43-long.svg");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  static const fs::path out_dir = fs::absolute(argv[1]);
  fs::create_directories(out_dir);
  DrawCommandPictures(out_dir);
  EnterSampleDirectory();

  console::StartScripted();
  dirpick::InitDirpick();

  // The key script of the five passes; a picture is taken when the key count read so far
  // reaches one of the marks.
  static std::map<std::size_t, std::string> pictures;
  // While the script is being built, KeysLeft() is the number of keys pushed so far.
  auto mark = [](const char* name) { pictures[console::KeysLeft()] = name; };
  // Pass 1: two steps right and one row down, then Enter.
  console::PushExtendedKey(console::kScanRight);
  console::PushExtendedKey(console::kScanRight);
  console::PushExtendedKey(console::kScanDown);
  mark("pass1.svg");
  console::PushKeys("\r");
  mark("report.svg");
  console::PushKeys("x");
  // Pass 2: type-ahead "RE".
  console::PushKeys("re");
  mark("pass2.svg");
  console::PushKeys("\x1b");
  console::PushKeys("x");
  // Pass 3: down two rows and one step right.
  console::PushExtendedKey(console::kScanDown);
  console::PushExtendedKey(console::kScanDown);
  console::PushExtendedKey(console::kScanRight);
  mark("pass3.svg");
  console::PushKeys("\x1b");
  console::PushKeys("x");
  // Pass 4: one page down.
  console::PushExtendedKey(console::kScanPgDn);
  mark("pass4.svg");
  console::PushKeys("\x1b");
  console::PushKeys("x");
  // Pass 5: type-ahead "M".
  console::PushKeys("m");
  mark("pass5.svg");
  console::PushKeys("\r");
  console::PushKeys("x");

  TakePicturesAtMarks(out_dir, pictures);
  driver::RunDriver();
}
