// The benchmarks' large directories and the floor they are measured against.
//
// The directories go into one work directory. bench/run.sh makes it for a whole run (under
// $TMPDIR, or /tmp), names it in DIRPICK_BENCH_WORK so that every program of the run shares the
// directories it makes, and removes it at the end. A program run on its own makes a work
// directory of its own there and removes it when it ends, also on Ctrl-C, SIGTERM or SIGHUP.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {

// The environment variable that names a work directory owned by the caller.
inline constexpr const char* kWorkVariable = "DIRPICK_BENCH_WORK";

// Entries of a directory by one readdir pass, "." and ".." left out; -1 when it is missing.
inline std::int64_t CountEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return -1;
  std::int64_t count = 0;
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++count;
  }
  closedir(d);
  return count;
}

// The layout of one record that the getdents64 system call returns.
struct DirentRecord {
  std::uint64_t inode;
  std::int64_t next_offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// Removes everything inside the open directory, in the order the directory itself gives its
// entries (much quicker for a million entries than any other order), directories below it
// first emptied the same way. It uses only system calls and a buffer on the stack, so that a
// signal handler may run it. Passes repeat until one finds nothing left, since entries removed
// while the directory is being read may make the read skip others.
inline void RemoveContents(int dir_fd) {
  alignas(8) char buffer[32768];
  for (bool removed = true; removed;) {
    removed = false;
    if (lseek(dir_fd, 0, SEEK_SET) != 0) return;
    long got = 0;
    while ((got = syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer)) > 0) {
      for (long at = 0; at < got;) {
        const auto* record = reinterpret_cast<const DirentRecord*>(buffer + at);
        at += record->length;
        const char* name = record->name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (record->type != DT_DIR && unlinkat(dir_fd, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (record->type != DT_DIR && errno != EISDIR) continue;  // a file that stays
        const int sub_fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub_fd < 0) continue;
        RemoveContents(sub_fd);
        close(sub_fd);
        if (unlinkat(dir_fd, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
  }
}

// Removes a directory and everything in it (see RemoveContents); nothing when it is missing.
inline void RemoveTree(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  RemoveContents(fd);
  close(fd);
  rmdir(path);
}

namespace detail {

// The work directory a program made for itself, and the process that made it (a child forked
// before it starts another program must not remove it).
struct OwnWork {
  char path[PATH_MAX] = {};
  pid_t owner = -1;
  volatile sig_atomic_t made = 0;  // 1 once path names a directory to remove at the end
};
inline OwnWork own_work;

// Removes the program's own work directory, once, in the process that made it.
inline void RemoveOwnWork() {
  if (own_work.made == 0 || getpid() != own_work.owner) return;
  own_work.made = 0;
  RemoveTree(own_work.path);
}

// Removes the work directory and then ends the program by the signal that came.
inline void RemoveOwnWorkAndDie(int signal_number) {
  RemoveOwnWork();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace detail

// The work directory: the caller's when DIRPICK_BENCH_WORK names one, otherwise one the program
// makes on first use under $TMPDIR (or /tmp) and removes at exit or on Ctrl-C, SIGTERM or
// SIGHUP. The program ends with a message when it cannot make one.
inline const std::string& WorkDirectory() {
  static const std::string work = [] {
    const char* given = std::getenv(kWorkVariable);
    if (given != nullptr && *given != '\0') return std::string(given);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dirpick_bench.XXXXXX";
    if (pattern.size() >= sizeof detail::own_work.path || mkdtemp(pattern.data()) == nullptr) {
      std::perror(pattern.c_str());
      std::exit(1);
    }
    pattern.copy(detail::own_work.path, pattern.size());
    detail::own_work.owner = getpid();
    detail::own_work.made = 1;
    std::atexit(&detail::RemoveOwnWork);
    // A signal the program was started with ignored (as under nohup) stays ignored.
    struct sigaction action {};
    action.sa_handler = &detail::RemoveOwnWorkAndDie;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
      sigaddset(&action.sa_mask, s);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction before {};
      if (sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
        sigaction(s, &action, nullptr);
    }
    return pattern;
  }();
  return work;
}

// The kinds of names the large directories hold.
enum class NameKind {
  kPlain,        // "f0000001.txt": lower-case 8.3-style names, as a DOS user's files look
  kSharedBasis,  // "longfilename_0000001.txt": long names that all need an alias of one basis,
                 // LONGFI~n.TXT
};

// The directory of count empty files of the kind of names, created in shuffled order in the work
// directory, or reused when an earlier program of the same run made it.
inline std::string BenchDirectory(std::int64_t count, NameKind kind = NameKind::kPlain) {
  const char* const format =
      kind == NameKind::kPlain ? "%s/f%07lld.txt" : "%s/longfilename_%07lld.txt";
  const std::string dir =
      WorkDirectory() + (kind == NameKind::kPlain ? "/dirpick_bench_" : "/dirpick_bench_shared_") +
      std::to_string(count);
  if (CountEntries(dir) == count) return dir;
  RemoveTree(dir.c_str());
  if (mkdir(dir.c_str(), 0755) != 0) {
    std::perror(dir.c_str());
    std::exit(1);
  }
  std::vector<std::int64_t> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), std::int64_t{1});
  std::shuffle(order.begin(), order.end(), std::mt19937_64(20240601));
  char name[PATH_MAX];
  for (std::int64_t n : order) {
    std::snprintf(name, sizeof name, format, dir.c_str(), static_cast<long long>(n));
    const int fd = open(name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(name);
      std::exit(1);
    }
    close(fd);
  }
  return dir;
}

// Where the floor pass leaves what it read, so that the pass is not optimised away.
inline volatile std::size_t floor_sink = 0;

// Seconds taken by one plain opendir/readdir pass that looks at every name: the floor.
inline double ReaddirFloorSeconds(const std::string& dir) {
  const auto start = std::chrono::steady_clock::now();
  DIR* d = opendir(dir.c_str());
  std::size_t bytes = 0;
  while (const dirent* e = readdir(d))
    bytes += std::strlen(e->d_name);
  closedir(d);
  floor_sink = bytes;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
