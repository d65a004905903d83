// The benchmarks' large directories: where they go and that they are removed again, by a
// benchmark program run on its own (at exit and on the signals that stop it) and by
// bench/run.sh for a whole run, which stub programs stand in for here.
#include "bench/bench_dirs.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 10s;  // for any child to report or to end

// Waits for a child to end within the limit, killing it at the limit; returns its wait status,
// or -1 when it had to be killed.
int WaitWithLimit(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0) return -1;
    std::this_thread::sleep_for(5ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Reads one line from a pipe within the limit; empty when none came.
std::string ReadLine(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

// The names in a directory that start with a prefix.
std::vector<std::string> NamesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// A scratch directory of the test's own that stands in for $TMPDIR.
class BenchDirsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(scratch_tree_.Create("bench-dirs-test.", {}, &error)) << error;
    scratch_ = scratch_tree_.Path();
  }
  void TearDown() override {
    for (const pid_t group : groups_) {
      kill(-group, SIGKILL);  // whatever a failed case left running
      waitpid(group, nullptr, WNOHANG);
    }
  }

  // A child standing in for a benchmark program: it makes the benchmark directory of count
  // files with the environment given, writes its path on a line, and exits once released
  // (unless a signal stops it first).
  struct Maker {
    pid_t pid = -1;
    int release_fd = -1;  // closing it lets the child exit
    std::string dir;      // what it made

    void Release() {
      if (release_fd >= 0) close(release_fd);
      release_fd = -1;
    }
  };
  Maker StartMaker(std::int64_t count, const std::string& work) {
    Maker maker;
    int report[2], release[2];
    if (pipe(report) != 0) return maker;
    if (pipe(release) != 0) {
      close(report[0]);
      close(report[1]);
      return maker;
    }
    maker.pid = fork();
    if (maker.pid == 0) {
      close(report[0]);
      close(release[1]);
      setenv("TMPDIR", scratch_.c_str(), 1);
      if (work.empty()) {
        unsetenv(bench::kWorkVariable);
      } else {
        setenv(bench::kWorkVariable, work.c_str(), 1);
      }
      for (const int s : {SIGINT, SIGTERM, SIGHUP})
        signal(s, SIG_DFL);
      alarm(30);  // the parent gave up on it
      const std::string made = bench::BenchDirectory(count) + "\n";
      if (write(report[1], made.data(), made.size()) < 0) _exit(3);
      char byte = 0;
      while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
      }
      std::exit(0);
    }
    close(report[1]);
    close(release[0]);
    maker.release_fd = release[1];
    maker.dir = ReadLine(report[0]);
    close(report[0]);
    return maker;
  }

  test_support::TempTree scratch_tree_;  // removed after TearDown has stopped what ran in it
  fs::path scratch_;
  std::vector<pid_t> groups_;  // process groups of the scripts started
};

TEST_F(BenchDirsTest, AProgramOnItsOwnRemovesItsWorkDirectoryHoweverItEnds) {
  for (const int signal_number : {0, SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number == 0 ? "normal exit" : strsignal(signal_number));
    Maker maker = StartMaker(25, "");
    ASSERT_GT(maker.pid, 0);
    const std::string dir = maker.dir;
    if (dir.empty()) maker.Release();
    ASSERT_FALSE(dir.empty()) << "the child reported no directory";
    // The directory lies in a work directory of its own under $TMPDIR, and holds the files.
    const fs::path work = fs::path(dir).parent_path();
    EXPECT_EQ(work.parent_path(), scratch_);
    EXPECT_EQ(work.filename().string().rfind("dirpick_bench.", 0), 0u) << work;
    EXPECT_EQ(bench::CountEntries(dir), 25);
    if (signal_number != 0) kill(maker.pid, signal_number);
    maker.Release();
    const int status = WaitWithLimit(maker.pid);
    ASSERT_NE(status, -1) << "the child did not end";
    if (signal_number == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      // It still ends by the signal, as a program stopped that way should.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    }
    EXPECT_FALSE(fs::exists(work)) << work;
  }
}

TEST_F(BenchDirsTest, ProgramsOfOneRunShareTheCallersWorkDirectoryAndLeaveIt) {
  const fs::path work = scratch_ / "run";
  fs::create_directory(work);
  Maker first = StartMaker(20, work.string());
  first.Release();
  ASSERT_NE(WaitWithLimit(first.pid), -1);
  struct stat made {};
  ASSERT_EQ(stat(first.dir.c_str(), &made), 0) << first.dir;
  Maker second = StartMaker(20, work.string());
  second.Release();
  ASSERT_NE(WaitWithLimit(second.pid), -1);
  EXPECT_EQ(second.dir, first.dir);
  struct stat reused {};
  ASSERT_EQ(stat(second.dir.c_str(), &reused), 0);
  EXPECT_EQ(reused.st_ino, made.st_ino) << "the second program made the directory again";
  EXPECT_EQ(bench::CountEntries(second.dir), 20);
  EXPECT_TRUE(NamesStartingWith(scratch_, "dirpick_bench.").empty()) << "no work of its own";
}

TEST_F(BenchDirsTest, RemoveTreeRemovesEverythingInsideButNothingALinkPointsAt) {
  const fs::path tree = scratch_ / "tree";
  const fs::path outside = scratch_ / "outside";
  fs::create_directories(tree / "a" / "b");
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "x";
  for (int i = 0; i < 3000; ++i)
    std::ofstream(tree / ("f" + std::to_string(i)));
  std::ofstream(tree / "a" / "b" / "deep.txt") << "y";
  ASSERT_EQ(mkfifo((tree / "a" / "fifo").c_str(), 0644), 0);
  fs::create_directory_symlink(outside, tree / "link");
  fs::create_symlink(outside / "keep.txt", tree / "a" / "file_link");

  bench::RemoveTree(tree.c_str());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  bench::RemoveTree((scratch_ / "missing").c_str());  // nothing there: nothing happens
}

// bench/run.sh against a build directory of stub programs: a benchmark that notes its process
// and what it made in the work directory, says what it was given and then runs for a while, and
// a side_by_side stub.
class RunScriptTest : public BenchDirsTest {
 protected:
  void SetUp() override {
    BenchDirsTest::SetUp();
    fs::create_directories(scratch_ / "build" / "bench");
    WriteProgram(scratch_ / "build" / "bench" / "stub_bench",
                 "echo $$ > \"" + (scratch_ / "bench.pid").string() +
                     "\"\n"
                     "touch \"$DIRPICK_BENCH_WORK/made\"\n"
                     "echo bench \"$@\"\n"
                     "exec sleep \"${STUB_SECONDS:-0}\"\n");
    WriteProgram(scratch_ / "build" / "bench" / "side_by_side", "echo side by side \"$@\"\n");
  }

  static void WriteProgram(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }

  // Starts the script in a process group of its own, with its output in a file.
  pid_t StartScript(const std::string& stub_seconds, const std::string& quick = "") {
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      for (const int s : {SIGINT, SIGTERM, SIGHUP})
        signal(s, SIG_DFL);
      setenv("TMPDIR", scratch_.c_str(), 1);
      setenv("STUB_SECONDS", stub_seconds.c_str(), 1);
      setenv("DIRPICK_BENCH_QUICK", quick.c_str(), 1);
      unsetenv(bench::kWorkVariable);
      const std::string out = (scratch_ / "out.txt").string();
      if (!freopen(out.c_str(), "w", stdout)) _exit(126);
      const std::string build = (scratch_ / "build").string();
      execl(BENCH_RUN_SCRIPT, BENCH_RUN_SCRIPT, build.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) {
      setpgid(pid, pid);
      groups_.push_back(pid);
    }
    return pid;
  }

  // Waits until the stub benchmark has started and made its file; returns its process.
  pid_t WaitForStub() {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(scratch_ / "bench.pid");
      pid_t pid = -1;
      const std::vector<std::string> works = NamesStartingWith(scratch_, "dirpick_bench.");
      if (in >> pid && works.size() == 1 && fs::exists(scratch_ / works[0] / "made")) return pid;
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }

  // True once the process is gone (or only a zombie of it is left).
  static bool Gone(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
      std::string ignored, state;
      if (!(stat_file >> ignored)) return true;
      std::getline(stat_file, ignored, ')');
      if (stat_file >> state && state == "Z") return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::string Output() const {
    std::ifstream in(scratch_ / "out.txt");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(RunScriptTest, ARunRemovesItsWorkDirectoryAtTheEnd) {
  // DIRPICK_BENCH_QUICK asks every program to leave out the directories of 1,000,000 entries.
  struct Case {
    const char* quick;
    const char* bench_arguments;
    const char* table_arguments;
  };
  const Case cases[] = {
      {"", "", ""},
      {"0", "", ""},
      {"1", " --benchmark_filter=-/1000000", " --quick"},
  };
  const std::string build = (scratch_ / "build").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("DIRPICK_BENCH_QUICK=") + c.quick);
    fs::remove(scratch_ / "bench.pid");
    const pid_t script = StartScript("0", c.quick);
    ASSERT_GT(script, 0);
    const int status = WaitWithLimit(script);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Output();
    EXPECT_EQ(Output(), "== stub_bench\nbench --benchmark_counters_tabular=true" +
                            std::string(c.bench_arguments) + "\n== side_by_side\nside by side" +
                            c.table_arguments + " --table " + build + "/bench/side_by_side.md " +
                            build + "/dirpick-driver " + build + "/bin/dirpick\n");
    EXPECT_TRUE(fs::exists(scratch_ / "bench.pid")) << "the stub did not run";
    EXPECT_TRUE(NamesStartingWith(scratch_, "dirpick_bench.").empty());
  }
}

TEST_F(RunScriptTest, AStoppedRunStopsItsBenchmarkAndRemovesItsWorkDirectory) {
  struct Case {
    const char* name;
    int signal_number;
    bool whole_group;  // as Ctrl-C sends it, to every process of the terminal's job
    int exit_code;
  };
  const Case cases[] = {
      {"Ctrl-C", SIGINT, true, 130},
      {"SIGTERM", SIGTERM, false, 143},
      {"SIGHUP", SIGHUP, false, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(scratch_ / "bench.pid");
    const pid_t script = StartScript("60");
    ASSERT_GT(script, 0);
    const pid_t stub = WaitForStub();
    ASSERT_GT(stub, 0) << "the stub benchmark did not start";
    kill(c.whole_group ? -script : script, c.signal_number);
    const int status = WaitWithLimit(script);
    ASSERT_NE(status, -1) << "the script did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code) << status;
    EXPECT_TRUE(Gone(stub)) << "the benchmark still runs";
    if (!Gone(stub)) kill(stub, SIGKILL);
    EXPECT_TRUE(NamesStartingWith(scratch_, "dirpick_bench.").empty());
  }
}

}  // namespace
