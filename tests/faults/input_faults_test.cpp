// The real driver on odd and hostile directories: names with control bytes and invalid UTF-8,
// very long names, case twins, entries that are no ordinary files, directories it cannot list,
// a directory of a million entries, and an entry arena that runs out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

// The names shown in a picker window whose frame spans the given rows of the screen, in order.
std::vector<std::string> NamesInWindow(const test_support::PtySession& term, int top, int bottom) {
  std::vector<std::string> names;
  for (int row = top + 1; row < bottom; ++row) {
    std::string text = term.RowText(row);
    for (const char* glyph : {"\u2551", "\u25ba", "\u25c4"}) {
      for (std::size_t at; (at = text.find(glyph)) != std::string::npos;)
        text.replace(at, std::string_view(glyph).size(), " ");
    }
    std::istringstream words(text);
    for (std::string word; words >> word;)
      names.push_back(word);
  }
  return names;
}

using InputFaults = DriverFixture;

// Every host name below is one the program must show safely or leave out: only the ordinary
// files appear, each once, and no byte of a name reaches the terminal as a control function.
TEST_F(InputFaults, OddNamesAreListedSafelyAndOthersLeftOut) {
  const std::vector<HostEntry> entries = {
      {"plain.txt"},
      {"\x1b[2J\x1b]0;title\x07.txt"},  // erase display, set title
      {"\x1b"
       "c"},  // full reset
      {"\x9b"
       "31m.csi"},  // an 8-bit CSI
      {"\xc2\x9b"
       "1;1H"},  // a C1 CSI in UTF-8
      {"tab\tnl\ncr\r"},
      {"del\x7f.x"},
      {"bad\xff\xfe.txt"},  // invalid UTF-8
      {"half\xc3"},         // a cut-off UTF-8 sequence
      {std::string(251, 'n') + ".txt"},
      {"Twin.txt"},
      {"TWIN.TXT"},
      {"link.txt", TreeEntryKind::kLink, "plain.txt"},
      {".hidden"},
      {"subdir", TreeEntryKind::kDirectory},
      {"fifo", TreeEntryKind::kFifo},
      {"sock", TreeEntryKind::kSocket},
      {"dangling", TreeEntryKind::kLink, "no-such-target"},
      {"fifolink", TreeEntryKind::kLink, "fifo"},
  };
  constexpr std::size_t kOrdinaryFiles = 13;  // plain.txt to link.txt
  FixtureDir dir(entries);
  Start(DriverRun(dir.Path()));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());

  const std::vector<std::string> names = NamesInWindow(term_, 0, 23);
  const std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(names.size(), kOrdinaryFiles) << term_.ScreenText();
  EXPECT_EQ(distinct.size(), names.size()) << "each name once\n" << term_.ScreenText();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* shown : {"PLAIN.TXT", "LINK.TXT"}) {
    EXPECT_TRUE(distinct.count(shown)) << shown << "\n" << term_.ScreenText();
  }
  for (const std::string& name : names) {
    for (const char* left_out : {"HIDDEN", "SUBDIR", "FIFO", "SOCK", "DANGLI"}) {
      EXPECT_NE(name.rfind(left_out, 0), 0u) << name << "\n" << term_.ScreenText();
    }
  }
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.rfind("TWIN", 0) == 0; }),
            2)
      << "case twins get two names\n"
      << term_.ScreenText();
  // The frame is intact: nothing moved the cursor, cleared or scrolled.
  EXPECT_EQ(term_.CellAt(0, 79).text, "\u2557");
  EXPECT_EQ(term_.CellAt(23, 0).text, "\u255a");
  EXPECT_EQ(term_.CellAt(23, 79).text, "\u255d");
  EXPECT_EQ(term_.RowText(24), "");

  // Walk the bar over every name, pick the last one and see it in the report.
  for (std::size_t i = 1; i < names.size(); ++i)
    ASSERT_TRUE(term_.Send(xterm::kRight));
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
  EXPECT_EQ(term_.RowText(1), "filname = " + names.back());
  ASSERT_TRUE(term_.Signal(SIGINT));
  ExpectHandedBack();

  std::string why;
  EXPECT_TRUE(OnlyRendererControls(term_.Output(), &why)) << why;
}

// A directory the program may not read, and a current directory deleted under it, list
// nothing: the pick reports -1 with an empty name and draws no window.
TEST_F(InputFaults, UnreadableAndDeletedDirectoriesReportMinusOne) {
  {
    SCOPED_TRACE("unreadable");
    FixtureDir dir({"readme.txt"});
    ASSERT_EQ(chmod(dir.Path().c_str(), 0311), 0);  // may enter, may not list
    test_support::LaunchOptions run = DriverRun(dir.Path());
    if (geteuid() == 0) {
      // The superuser reads any directory: run as an ordinary user instead.
      run.argv.insert(run.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                         "--clear-groups", "--"});
    }
    test_support::PtySession term;
    std::string error;
    ASSERT_TRUE(term.Start(run, &error)) << error;
    ASSERT_TRUE(term.WaitForText(kDriverPrompt, kLimit)) << term.ScreenText();
    EXPECT_EQ(term.RowText(0), "IRetVal = -1");
    EXPECT_EQ(term.RowText(1), "filname =");
    EXPECT_EQ(term.Output().find("\u2554"), std::string::npos) << "a window was drawn";
  }
  {
    SCOPED_TRACE("deleted");
    auto dir = std::make_unique<FixtureDir>(std::vector<HostEntry>{"readme.txt"});
    Start(DriverRun(dir->Path()));
    ASSERT_NO_FATAL_FAILURE(WaitForPicker());
    ASSERT_TRUE(term_.Send(xterm::kEsc));
    ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
    dir.reset();  // the driver's current directory is gone
    const std::size_t seen = term_.Output().size();
    ASSERT_TRUE(term_.Send("x"));
    ASSERT_TRUE(term_.WaitUntil([&] { return term_.RowText(0) == "IRetVal = -1"; }, kLimit))
        << term_.ScreenText();
    EXPECT_EQ(term_.RowText(1), "filname =");
    EXPECT_EQ(term_.Output().find("\u2554", seen), std::string::npos) << "a window was drawn";
  }
}

// A current directory whose path is longer than the system's path limit is still a directory
// the program can list through ".": its files must appear like any others.
TEST_F(InputFaults, DirectoryDeeperThanThePathLimitIsListed) {
  FixtureDir root;
  const std::string part(200, 'd');
  constexpr int kDepth = 22;  // over 4400 bytes of path
  int dir_fd = open(root.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < kDepth && dir_fd >= 0; ++level) {
    const int parent = dir_fd;
    dir_fd = mkdirat(parent, part.c_str(), 0755) == 0
                 ? openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                 : -1;
    close(parent);
  }
  ASSERT_GE(dir_fd, 0);
  for (const char* name : {"readme.txt", "autoexec.bat"}) {
    const int fd = openat(dir_fd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  close(dir_fd);

  test_support::LaunchOptions run = DriverRun(root.Path());
  run.argv = {"/bin/bash",
              "-c",
              "for i in $(seq \"$2\"); do cd \"$1\" || exit 126; done; exec \"$0\"",
              DIRPICK_DRIVER_PATH,
              part,
              std::to_string(kDepth)};
  Start(run);
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
  EXPECT_EQ(term_.RowText(1), "filname = AUTOEXEC.BAT");
  term_.Kill();
}

// Makes count empty files named F0000000, F0000001, ... in dir. Hard links to a few files keep
// it quick: a new name costs a directory entry but no inode.
bool MakeNumberedFiles(const std::string& dir, int count) {
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  constexpr int kNamesPerInode = 60000;  // below every file system's link limit
  char name[16];
  char source[16];
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    std::snprintf(name, sizeof name, "F%07d", i);
    if (i % kNamesPerInode == 0) {
      std::memcpy(source, name, sizeof name);
      const int fd = openat(dir_fd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ok = fd >= 0 && close(fd) == 0;
    } else {
      ok = linkat(dir_fd, source, dir_fd, name, 0) == 0;
    }
  }
  close(dir_fd);
  return ok;
}

// A million entries: the first page opens with the first name under the bar, and PgDn moves
// the bar one page on (five columns of 22 rows), to the 111th name.
TEST_F(InputFaults, MillionEntryDirectoryOpensAndPagesDown) {
  FixtureDir dir;
  ASSERT_TRUE(MakeNumberedFiles(dir.Path(), 1'000'000));
  Start(DriverRun(dir.Path()));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker(60s));
  EXPECT_EQ(term_.RowText(1).rfind("\u2551 \u25baF0000000\u25c4", 0), 0u) << term_.RowText(1);
  EXPECT_NE(term_.RowText(22).find("F0000109"), std::string::npos) << term_.ScreenText();
  ASSERT_TRUE(term_.Send(xterm::kPgDn));
  ASSERT_TRUE(term_.WaitForText("\u25baF0000110\u25c4", kLimit)) << term_.ScreenText();
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt(30s));
  EXPECT_EQ(term_.RowText(1), "filname = F0000110");
  term_.Kill();
}

// An entry arena that cannot grow is run-time error 203. The list is read before the window
// opens, so the screen and the cursor stay as the driver left them: its report of the first
// pass, no window, the cursor never hidden.
TEST_F(InputFaults, ExhaustedArenaIsRunTimeError203WithTheCallersScreen) {
  FixtureDir dir({{"readme.txt"}, {"autoexec.bat"}, {"config.sys"}});
  Start(DriverRunWithFaults(dir.Path(), {"DIRPICK_FAULT_RESERVE_LIMIT=65536"}));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Send(xterm::kEsc));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt());
  // 64 KiB hold about two thousand nodes: the second pass will not fit.
  for (int i = 0; i < 4000; ++i) {
    ASSERT_TRUE(dir.Add({"f" + std::to_string(i) + ".txt"}));
  }
  const std::size_t seen = term_.Output().size();
  ASSERT_TRUE(term_.Send("x"));
  ExpectHandedBack();
  EXPECT_TRUE(term_.Exit().exited);
  EXPECT_EQ(term_.Exit().code, 203);
  EXPECT_EQ(term_.RowText(0), "IRetVal = 0");
  EXPECT_EQ(term_.RowText(1), "filname =");
  EXPECT_EQ(term_.RowText(2), kDriverPrompt);
  EXPECT_EQ(term_.RowText(3).rfind("Runtime error 203 at ", 0), 0u) << term_.ScreenText();
  const std::string after = term_.Output().substr(seen);
  EXPECT_EQ(after.find("\u2554"), std::string::npos) << "a window was drawn";
  EXPECT_EQ(after.find("\x1b[?25l"), std::string::npos) << "the cursor was hidden";
}

}  // namespace
}  // namespace faults
