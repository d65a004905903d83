// Whole-process timing: how long a person waits for the picker's first listing in a huge
// directory, next to `ls -U >/dev/null` on the same directory, both started the same way in
// an 80x25 pseudo-terminal and timed side by side in one run. Prints both medians and their
// ratio.
//
// Usage: first_listing DRIVER [ENTRIES [RUNS]]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_dirs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts argv in a new 80x25 pseudo-terminal inside dir; returns the child and the master.
pid_t StartInPty(const std::vector<std::string>& argv, const std::string& dir, bool stdout_null,
                 int* master) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (stdout_null) {
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, STDOUT_FILENO);
    }
    setenv("TERM", "xterm-256color", 1);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Time from start until the driver has drawn its bar (the first listing is then on screen).
double TimeDriver(const std::string& driver, const std::string& dir) {
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = StartInPty({driver}, dir, false, &master);
  // The bar's right pointer, U+25C4, in UTF-8.
  const std::string marker = "\xe2\x97\x84";
  std::string seen;
  double seconds = -1;
  const auto limit = start + std::chrono::seconds(60);
  while (Clock::now() < limit) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find(marker) != std::string::npos) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    if (seen.size() > 4 * marker.size()) seen.erase(0, seen.size() - 4 * marker.size());
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return seconds;
}

// Time from start until `ls -U` has listed the directory to /dev/null and ended.
double TimeLs(const std::string& dir) {
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = StartInPty({"/bin/ls", "-U"}, dir, true, &master);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(master);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DRIVER [ENTRIES [RUNS]]\n", argv[0]);
    return 2;
  }
  const std::string driver = fs::absolute(argv[1]).string();
  const std::size_t entries = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 11;
  const std::string dir = bench::BenchDirectory(static_cast<std::int64_t>(entries));

  // One warm-up of each, so both read a cached directory.
  TimeLs(dir);
  TimeDriver(driver, dir);
  std::vector<double> ls_times, driver_times;
  for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine
    ls_times.push_back(TimeLs(dir));
    const double t = TimeDriver(driver, dir);
    if (t < 0) {
      std::fprintf(stderr, "the driver drew no listing within 60 s\n");
      return 1;
    }
    driver_times.push_back(t);
  }
  const double ls_median = Median(ls_times);
  const double driver_median = Median(driver_times);
  std::printf("first listing, %zu entries, median of %d runs in an 80x25 pseudo-terminal\n",
              entries, runs);
  std::printf("  ls -U >/dev/null      %8.4f s\n", ls_median);
  std::printf("  dirpick-driver        %8.4f s\n", driver_median);
  std::printf("  ratio driver / ls     %8.2f (goal: at most 1.20)\n", driver_median / ls_median);
  return 0;
}
