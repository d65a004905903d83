// Shared pieces of the fault tests: fixture directories built from a table of host entries,
// the real dirpick-driver started in a pseudo-terminal, and checks of what it hands back.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_vterm.h"
#include "tests/support/renderer_output.h"

namespace faults {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline constexpr auto kLimit = 10s;

// Key strings as an xterm sends them.
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kPgDn = "\x1b[6~";
inline constexpr const char* kCtrlZ = "\x1a";

// The bar's right pointer, drawn once a pick's first page is up.
inline constexpr const char* kBarGlyph = "\u25c4";
inline constexpr const char* kPrompt = "Hit a key to continue...";

// What a fixture entry is on the host.
enum class Kind { kFile, kDirectory, kFifo, kSocket, kLink };

// One host entry of a fixture directory; target is what a link points to.
struct HostEntry {
  HostEntry(std::string name_, Kind kind_ = Kind::kFile, std::string target_ = {})  // NOLINT
      : name(std::move(name_)), kind(kind_), target(std::move(target_)) {}
  HostEntry(const char* name_) : HostEntry(std::string(name_)) {}  // NOLINT: a file by name
  std::string name;
  Kind kind;
  std::string target;
};

// A temporary directory under /tmp holding the given entries; removed with everything in it.
class FixtureDir {
 public:
  explicit FixtureDir(const std::vector<HostEntry>& entries = {}) {
    std::string templ = (fs::temp_directory_path() / "dirpick-faults-XXXXXX").string();
    path_ = mkdtemp(templ.data());
    for (const HostEntry& entry : entries)
      Add(entry);
  }
  ~FixtureDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    UnlinkFilesInReadOrder();
    fs::remove_all(path_, ec);
  }
  FixtureDir(const FixtureDir&) = delete;
  FixtureDir& operator=(const FixtureDir&) = delete;

  // Creates one entry; false (with the reason in the test's log) when the host refuses it.
  bool Add(const HostEntry& entry) {
    const std::string full = path_ + "/" + entry.name;
    int rc = -1;
    switch (entry.kind) {
      case Kind::kFile:
        rc = Touch(full) ? 0 : -1;
        break;
      case Kind::kDirectory:
        rc = mkdir(full.c_str(), 0755);
        break;
      case Kind::kFifo:
        rc = mkfifo(full.c_str(), 0644);
        break;
      case Kind::kSocket: {
        // Bound with a path relative to the directory: the full one may be too long.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        entry.name.copy(address.sun_path, sizeof address.sun_path - 1);
        const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && here >= 0 && chdir(path_.c_str()) == 0) {
          rc = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
          if (fchdir(here) != 0) rc = -1;
        }
        if (here >= 0) close(here);
        if (fd >= 0) close(fd);
        break;
      }
      case Kind::kLink:
        rc = symlink(entry.target.c_str(), full.c_str());
        break;
    }
    if (rc != 0) ADD_FAILURE() << "cannot create fixture entry " << testing::PrintToString(full);
    return rc == 0;
  }

  const std::string& Path() const { return path_; }

  // Creates an empty file at a full path; false when it cannot.
  static bool Touch(const std::string& full) {
    const int fd = open(full.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return fd >= 0 && close(fd) == 0;
  }

 private:
  // Unlinks the directory's files in the order the directory lists them, which is several
  // times quicker for a huge directory than a removal that looks at each entry first; what
  // is left (subdirectories) goes with the recursive removal.
  void UnlinkFilesInReadOrder() {
    const int dir_fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    DIR* listing = fdopendir(dup(dir_fd));
    if (listing != nullptr) {
      while (const dirent* entry = readdir(listing)) {
        if (entry->d_type != DT_DIR) unlinkat(dir_fd, entry->d_name, 0);
      }
      closedir(listing);
    }
    close(dir_fd);
  }

  std::string path_;
};

// How to start the driver: in dir, with xterm keys, the UTF-8 locale and a short Esc delay.
inline pty_vterm::LaunchOptions DriverRun(const std::string& dir,
                                          const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> env = {"ESCDELAY=25", "LANG=C.UTF-8"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  pty_vterm::LaunchOptions run;
  run.argv = {DIRPICK_DRIVER_PATH};
  run.env = pty_vterm::BaseEnvironment("xterm-256color", env);
  run.working_directory = dir;
  return run;
}

// The same run with the fault shim loaded and the given fault variables set.
inline pty_vterm::LaunchOptions DriverRunWithFaults(const std::string& dir,
                                                    const std::vector<std::string>& faults) {
  std::vector<std::string> env = faults;
  env.push_back(std::string("LD_PRELOAD=") + FAULT_SHIM_PATH);
  // A sanitizer build wants its runtime first; the shim is not instrumented and may go first.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return DriverRun(dir, env);
}

// A test that runs the driver in a pseudo-terminal, with waits for its two states.
class DriverFixture : public testing::Test {
 protected:
  void Start(const pty_vterm::LaunchOptions& run) {
    std::string error;
    ASSERT_TRUE(term_.Start(run, &error)) << error;
  }
  // Waits for a pick's first page (the bar is drawn), then for the output to rest.
  void WaitForPicker(pty_vterm::Millis limit = kLimit) {
    ASSERT_TRUE(term_.WaitForText(kBarGlyph, limit)) << term_.ScreenText();
    term_.Settle(50ms, 2s);
  }
  // Waits for a report: no bar in view and the prompt shown.
  void WaitForPrompt(pty_vterm::Millis limit = kLimit) {
    ASSERT_TRUE(term_.WaitUntil(
        [&] {
          const std::string screen = term_.ScreenText();
          return screen.find(kBarGlyph) == std::string::npos &&
                 screen.find(kPrompt) != std::string::npos;
        },
        limit))
        << term_.ScreenText();
    term_.Settle(30ms, 2s);
  }
  // Waits for the end and checks the terminal was handed back: the modes as before, the cursor
  // shown, never the alternate screen, and default colours for whatever comes next.
  void ExpectHandedBack() {
    ASSERT_TRUE(term_.WaitForExit(kLimit)) << term_.ScreenText();
    EXPECT_TRUE(pty_vterm::SameTermios(term_.TermiosBefore(), term_.TermiosNow()))
        << "before: " << pty_vterm::DescribeTermios(term_.TermiosBefore())
        << "\nafter:  " << pty_vterm::DescribeTermios(term_.TermiosNow());
    EXPECT_TRUE(term_.CursorVisible());
    EXPECT_FALSE(term_.AltScreenUsed());
    // Replay everything on a fresh screen and write one more character: it must come out in
    // the terminal's default colours.
    pty_vterm::MemoryTerminal replay(term_.Rows(), term_.Columns());
    replay.Feed(term_.Output());
    const int row = replay.CursorRow();
    const int column = replay.CursorColumn();
    replay.Feed("X");
    const pty_vterm::Cell after = replay.CellAt(row, column);
    EXPECT_EQ(after.text, "X");
    EXPECT_EQ(after.fg, pty_vterm::Color::Default()) << pty_vterm::DescribeColor(after.fg);
    EXPECT_EQ(after.bg, pty_vterm::Color::Default()) << pty_vterm::DescribeColor(after.bg);
    EXPECT_FALSE(after.reverse || after.blink || after.bold || after.underline);
  }

  pty_vterm::PtySession term_;
};

using renderer_output::OnlyRendererControls;

}  // namespace faults
