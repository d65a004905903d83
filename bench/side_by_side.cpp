// Whole-process figures, side by side in one run: the driver and the command against `ls -U`
// and a plain readdir + sort of the same directories, printed as Markdown tables with the goal
// each figure is held to. Every program is started the same way, in an 80x25 pseudo-terminal
// under TERM=xterm-256color (a terminfo entry with bce), and timed until what a person waits
// for: `ls -U >/dev/null` and /bin/true until they end, the driver and the command until the
// bar's right pointer (U+25C4) comes through, that is until the first listing is on screen.
// /bin/true measures the cost of starting a program that way, which the times are given net of.
// Runs of the programs alternate, so that all of them see the same machine, and the tables
// show medians. The table measures and never judges: it ends with status 0 whether the goals
// are met or not.
//
// Usage: side_by_side [--quick] [--table FILE] DRIVER COMMAND
//   --quick         leaves out the directories of 1,000,000 entries
//   --table FILE    writes the tables to FILE as well as to standard output
//
// The program runs itself as `side_by_side --readdir-sort DIR` for the memory floor, so that the
// floor is measured in a fresh process too.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_dirs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kBarMarker = "\xe2\x97\x84";  // U+25C4, right of the name under the bar
constexpr const char* kTerminalType = "xterm-256color";
constexpr const char* kReaddirSortFlag = "--readdir-sort";
constexpr auto kRunLimit = std::chrono::seconds(120);  // for any one program to do its part
constexpr int kQuietMs = 250;  // output resting this long: a frame has been sent whole
constexpr int kProbeRuns = 3;  // runs of the memory and byte probes, median taken
constexpr int kKeyRuns = 7;    // runs of the keys in the largest folder, and its memory
constexpr int kColdRuns = 5;   // runs with the page cache dropped before each program
constexpr int kCommandRuns =
    21;  // runs of the command's figures: a few ms over a shared machine's noise
constexpr std::int64_t kStatEntries = 10000;      // the directory the stat calls are counted in
constexpr std::int64_t kCommandEntries = 100000;  // the folder the command is timed on
// The two kinds of names every size is measured with, in the order the tables list them.
constexpr bench::NameKind kNameKinds[] = {bench::NameKind::kPlain, bench::NameKind::kSharedBasis};

// Goals the figures are held to.
constexpr double kListingGoal = 1.1;       // driver to `ls -U`, warm and cold
constexpr double kSharedGoal = 1.5;        // shared-basis names to plain ones
constexpr double kFlatGoal = 1.5;          // cost per entry, largest size to 10,000
constexpr double kBytesPerEntryGoal = 40;  // RSS growth at 1,000,000 entries
constexpr std::int64_t kMemoryGoalEntries = 1000000;
constexpr std::size_t kFirstFrameGoal = 2600;  // bytes of the first frame
constexpr std::size_t kBarMoveGoal = 64;       // bytes of one bar move
constexpr double kCommandGoal = 1.2;           // the command to `ls -U`
constexpr double kCellBytesGoal = 1.2;         // bytes per cell of the command's first frame
constexpr double kKeyGoalMs = 20;              // the command's answer to a key, over the driver's
// The keys timed in the largest folder, in this order: a type-ahead jump over nine tenths of
// the names (its text is worked out from the folder's size; see JumpText), one step, and a page.
// Each is timed from the key sent to the last byte of its whole answer (the bar, the window, the
// command's status line), however many frames that takes; the jump, whose letters each move the
// bar, is timed to its last byte after the bar is drawn on the entry it was typed for.
struct TimedKey {
  const char* name;   // as the table writes it
  const char* bytes;  // what the terminal sends; empty: the type-ahead jump
};
constexpr TimedKey kTimedKeys[] = {
    {"type-ahead over nine tenths of the names", ""},  // first: the bar starts on the first name
    {"Right", "\x1b[C"},
    {"PgDn", "\x1b[6~"},
};

// What the renderer sends for the bar moved onto a plain folder's entry i from another place on
// the screen: its DOS name and the bar's right pointer, in one run of cells.
std::string BarOn(std::int64_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "F%07lld.TXT", static_cast<long long>(i));
  return std::string(name) + kBarMarker;
}

// The programs measured and this program itself.
struct Programs {
  std::string driver;   // absolute path of dirpick-driver
  std::string command;  // absolute path of dirpick
  std::string self;     // absolute path of this program
};

// A program running in a pseudo-terminal of its own.
struct PtyRun {
  pid_t pid = -1;
  int master = -1;          // the terminal's master side, read for the program's output
  Clock::time_point start;  // just before the program was started
  std::size_t bytes = 0;    // output read from the master so far
};

// One line of the warm first-listing table: medians in seconds, the harness included.
struct ListingTimes {
  double ls_s = -1;      // `ls -U >/dev/null`
  double driver_s = -1;  // the driver to its first listing; -1 when it never got there
};

// What the probes of one directory found: medians of kProbeRuns.
struct Probe {
  long driver_hwm_kib = -1;  // the driver's VmHWM when its bar came
  long floor_hwm_kib = -1;   // VmHWM of a readdir + sort in a fresh process
  long frame_bytes = -1;     // the driver's output up to and including its first frame
  long move_bytes = -1;      // the driver's output for one Right
};

// The cold-cache runs of one size: medians in seconds, the harness included.
struct ColdTimes {
  std::int64_t entries = 0;  // of the plain directory timed
  double harness_s = -1;     // /bin/true
  double ls_s = -1;          // `ls -U >/dev/null`
  double driver_s = -1;      // the driver to its first listing
};

// Everything the run measured, for the tables.
struct Figures {
  bool quick = false;                                // the directories of 1,000,000 left out
  std::vector<std::int64_t> sizes;                   // entries of the directories measured
  std::map<std::int64_t, int> runs;                  // timed runs per size
  std::map<std::int64_t, double> harness_by_size_s;  // /bin/true, median per size
  std::map<std::pair<std::int64_t, bench::NameKind>, ListingTimes> listing;  // per directory
  std::map<std::pair<std::int64_t, bench::NameKind>, Probe> probes;          // per directory
  Probe baseline;                              // the same probes in a folder of one file
  long stat_calls_one = -1;                    // in the folder of one file; -1: not counted
  std::map<bench::NameKind, long> stat_calls;  // in the folders of kStatEntries; -1: not counted
  std::string stat_note;          // why the stat calls were not counted, when they were not
  std::vector<ColdTimes> cold;    // one per size timed with a cold cache
  std::string cold_note;          // why there is no cold row, when there is none
  double command_harness_s = -1;  // /bin/true, median of the command's runs
  double command_ls_s = -1;       // `ls -U` of the command's folder, harness included
  double command_first_s = -1;    // the command to its first frame, harness included
  double command_enter_s = -1;    // from Enter in the parent to the bar in the folder
  std::int64_t key_entries = 0;   // the plain folder the keys and the command's memory are timed in
  std::map<std::string, double> driver_key_s;   // per key of kTimedKeys: to its answer, median
  std::map<std::string, double> command_key_s;  // the same for the command
  double small_harness_s = -1;                  // /bin/true, median of the small folder's runs
  double small_ls_s = -1;     // `ls -U` of a folder of three files inside the key folder
  double small_first_s = -1;  // the command's first frame there, harness included
  double small_alone_s = -1;  // the same in a folder of three files not inside a large one
  // The command in its two views on two terminal sizes (kScreenCases), in the folder of
  // kCommandEntries plain entries: medians, harness included, and bytes.
  double screen_harness_s = -1;
  double screen_ls_s = -1;
  std::vector<double> screen_first_s;               // to the first frame, per case
  std::vector<double> screen_frame_bytes;           // everything up to the first frame at rest
  std::vector<double> screen_move_bytes;            // one Right, until the output rests
  long command_baseline_kib = -1;                   // the command's VmHWM in the folder of one file
  std::map<bench::NameKind, long> command_hwm_kib;  // its VmHWM at the bar in the key folders
  long command_long_baseline_kib = -1;              // the same with -l
  std::map<bench::NameKind, long> command_long_hwm_kib;  // the same with -l
};

// A name kind as the tables write it.
const char* KindName(bench::NameKind kind) {
  return kind == bench::NameKind::kPlain ? "plain" : "shared basis";
}

// The median of a list of figures, or -1 when one of them is missing (a run that failed).
double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  for (const double v : values)
    if (v < 0) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds left until a deadline, at least 0 and at most a second.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1000));
}

// Seconds from a point in time until now.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The size of a pseudo-terminal the programs run in.
struct PtySize {
  unsigned short rows = 25;
  unsigned short columns = 80;
};

// Starts argv in a new pseudo-terminal of the given size (80x25 unless told) inside dir, its
// standard output sent to /dev/null when asked; the run's pid is -1 when it could not be
// started. The terminal type is fixed and no colour choice of the caller's environment (NO_COLOR,
// COLORTERM) reaches the program, so that every run sends the same bytes; colorterm, when given,
// is the COLORTERM the program sees.
PtyRun StartInPty(const std::vector<std::string>& argv, const std::string& dir, bool stdout_null,
                  PtySize pty = {}, const char* colorterm = nullptr) {
  PtyRun run;
  winsize size{};
  size.ws_row = pty.rows;
  size.ws_col = pty.columns;
  run.start = Clock::now();
  run.pid = forkpty(&run.master, nullptr, nullptr, &size);
  if (run.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (stdout_null) {
      const int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) _exit(127);
    }
    setenv("TERM", kTerminalType, 1);
    unsetenv("NO_COLOR");
    unsetenv("COLORTERM");
    if (colorterm != nullptr) setenv("COLORTERM", colorterm, 1);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return run;
}

// Ends a run: the program is killed if it still runs, and its terminal closed.
void StopRun(PtyRun& run) {
  if (run.pid > 0) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
  }
  if (run.master >= 0) close(run.master);
  run.pid = -1;
  run.master = -1;
}

// Reads the program's output until the text appears in what comes from now on; false when the
// program ends or the deadline passes first. The text may arrive split over several reads.
bool ReadUntil(PtyRun& run, const std::string& text, Clock::time_point deadline) {
  std::string window;
  char buffer[65536];
  while (Clock::now() < deadline) {
    pollfd p{run.master, POLLIN, 0};
    const int ready = poll(&p, 1, MillisecondsUntil(deadline));
    if (ready <= 0) continue;
    const ssize_t n = read(run.master, buffer, sizeof buffer);
    if (n <= 0) return false;
    run.bytes += static_cast<std::size_t>(n);
    window.append(buffer, static_cast<std::size_t>(n));
    if (window.find(text) != std::string::npos) return true;
    if (window.size() >= text.size()) window.erase(0, window.size() - (text.size() - 1));
  }
  return false;
}

// Reads the program's output until none has come for kQuietMs, the program ends or the
// deadline passes; true only in the first case, when the output has come to rest.
bool ReadUntilQuiet(PtyRun& run, Clock::time_point deadline) {
  char buffer[65536];
  while (Clock::now() < deadline) {
    pollfd p{run.master, POLLIN, 0};
    const int ready = poll(&p, 1, kQuietMs);
    if (ready == 0) return true;
    if (ready < 0) continue;
    const ssize_t n = read(run.master, buffer, sizeof buffer);
    if (n <= 0) return false;
    run.bytes += static_cast<std::size_t>(n);
  }
  return false;
}

// Reads the program's output, as ReadUntilQuiet does, until it has come to rest; the seconds
// from a point in time to the last byte read before the rest, or -1 when it did not come to
// rest. No byte at all counts as the given seconds so far (-1: none).
double SecondsToRest(PtyRun& run, Clock::time_point from, Clock::time_point deadline,
                     double seconds = -1) {
  char buffer[65536];
  while (Clock::now() < deadline) {
    pollfd p{run.master, POLLIN, 0};
    const int ready = poll(&p, 1, kQuietMs);
    if (ready == 0) return seconds;
    if (ready < 0) continue;
    const ssize_t n = read(run.master, buffer, sizeof buffer);
    if (n <= 0) return -1;
    run.bytes += static_cast<std::size_t>(n);
    seconds = SecondsSince(from);
  }
  return -1;
}

// Waits for the run's program to end, reading its output meanwhile so that it never blocks on a
// full terminal; false when the deadline passes first (StopRun then kills it).
bool WaitForEnd(PtyRun& run, Clock::time_point deadline) {
  const int process_fd = static_cast<int>(syscall(SYS_pidfd_open, run.pid, 0));
  bool ended = false;
  char buffer[4096];
  while (!ended && Clock::now() < deadline) {
    pollfd p[2] = {{process_fd, POLLIN, 0}, {run.master, POLLIN, 0}};
    const int ready = process_fd >= 0 ? poll(p, 2, MillisecondsUntil(deadline))
                                      : poll(p + 1, 1, 1);  // no pidfd: look every millisecond
    if (ready > 0 && (p[1].revents & POLLIN) != 0) {
      if (read(run.master, buffer, sizeof buffer) > 0) continue;
    }
    if (process_fd >= 0) {
      ended = (p[0].revents & POLLIN) != 0;
    } else {
      ended = waitpid(run.pid, nullptr, WNOHANG) == run.pid;
      if (ended) run.pid = -1;
    }
  }
  if (process_fd >= 0) close(process_fd);
  if (ended && run.pid > 0) {
    waitpid(run.pid, nullptr, 0);
    run.pid = -1;
  }
  return ended;
}

// Seconds from start until a program that lists nothing on the terminal has ended (/bin/true,
// `ls -U >/dev/null`); -1 when it did not end within the limit.
double SecondsToEnd(const std::vector<std::string>& argv, const std::string& dir) {
  PtyRun run = StartInPty(argv, dir, true);
  if (run.pid < 0) return -1;
  const bool ended = WaitForEnd(run, run.start + kRunLimit);
  const double seconds = SecondsSince(run.start);
  StopRun(run);
  return ended ? seconds : -1;
}

// Seconds from start until the program has drawn its bar; -1 when it did not within the limit.
double SecondsToBar(const std::string& program, const std::string& dir) {
  PtyRun run = StartInPty({program}, dir, false);
  if (run.pid < 0) return -1;
  const bool drawn = ReadUntil(run, kBarMarker, run.start + kRunLimit);
  const double seconds = SecondsSince(run.start);
  StopRun(run);
  return drawn ? seconds : -1;
}

// The peak resident set (VmHWM) of a running process in KiB; -1 when it cannot be read.
long PeakRssKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The peak resident set of a program run with argv in dir when its bar first comes, in KiB; -1
// when the bar did not come within the limit.
long PeakRssAtBar(const std::vector<std::string>& argv, const std::string& dir) {
  PtyRun run = StartInPty(argv, dir, false);
  if (run.pid < 0) return -1;
  const long hwm_kib = ReadUntil(run, kBarMarker, run.start + kRunLimit) ? PeakRssKib(run.pid) : -1;
  StopRun(run);
  return hwm_kib;
}

// The readdir + sort floor, run as a process of its own: every name of the directory read into
// a vector of strings and sorted with std::sort, then its own peak resident set (KiB) printed.
int RunReaddirSort(const char* dir) {
  DIR* d = opendir(dir);
  if (d == nullptr) {
    std::perror(dir);
    return 1;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  std::printf("%ld %zu\n", PeakRssKib(getpid()), names.size());
  return 0;
}

// Runs the readdir + sort floor on a directory in a fresh process; its peak resident set in KiB,
// or -1 when it failed.
long ReaddirSortPeakKib(const Programs& programs, const std::string& dir) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(programs.self.c_str(), programs.self.c_str(), kReaddirSortFlag, dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

// One probe of the driver: its peak resident set when the bar comes, the bytes it has sent once
// that first frame is complete (the output at rest), and the bytes a Right sends.
Probe ProbeDriverOnce(const Programs& programs, const std::string& dir) {
  Probe probe;
  PtyRun run = StartInPty({programs.driver}, dir, false);
  if (run.pid < 0) return probe;
  const auto deadline = run.start + kRunLimit;
  if (ReadUntil(run, kBarMarker, deadline)) {
    probe.driver_hwm_kib = PeakRssKib(run.pid);
    if (ReadUntilQuiet(run, deadline)) {
      probe.frame_bytes = static_cast<long>(run.bytes);
      const std::size_t before = run.bytes;
      if (write(run.master, "\x1b[C", 3) == 3 && ReadUntilQuiet(run, deadline))
        probe.move_bytes = static_cast<long>(run.bytes - before);
    }
  }
  StopRun(run);
  return probe;
}

// The probes of one directory, kProbeRuns of each, alternating; medians.
Probe ProbeDirectory(const Programs& programs, const std::string& dir) {
  std::vector<double> driver_hwm, floor_hwm, frame, move;
  for (int i = 0; i < kProbeRuns; ++i) {
    const Probe p = ProbeDriverOnce(programs, dir);
    driver_hwm.push_back(static_cast<double>(p.driver_hwm_kib));
    frame.push_back(static_cast<double>(p.frame_bytes));
    move.push_back(static_cast<double>(p.move_bytes));
    floor_hwm.push_back(static_cast<double>(ReaddirSortPeakKib(programs, dir)));
  }
  Probe probe;
  probe.driver_hwm_kib = static_cast<long>(Median(driver_hwm));
  probe.floor_hwm_kib = static_cast<long>(Median(floor_hwm));
  probe.frame_bytes = static_cast<long>(Median(frame));
  probe.move_bytes = static_cast<long>(Median(move));
  return probe;
}

// The full path of a program found on PATH; empty when there is none.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Counts the driver's stat-family system calls (stat, lstat, fstat, newfstatat, statx) until its
// first listing, under strace -f -c; the break key then ends it so that strace writes its
// summary. -1 when the count could not be made.
long StatCallsToFirstListing(const std::string& strace, const Programs& programs,
                             const std::string& dir) {
  const std::string summary = bench::WorkDirectory() + "/side_by_side_strace.txt";
  std::remove(summary.c_str());
  PtyRun run = StartInPty(
      {strace, "-f", "-c", "-o", summary, "-e", "trace=%%stat", programs.driver}, dir, false);
  if (run.pid < 0) return -1;
  const auto deadline = run.start + kRunLimit;
  const bool drawn = ReadUntil(run, kBarMarker, deadline);
  const bool ended = drawn && write(run.master, "\x03", 1) == 1 && WaitForEnd(run, deadline);
  StopRun(run);
  if (!ended) return -1;
  // The summary's last line reads "100.00 SECONDS USECS CALLS [ERRORS] total".
  std::ifstream in(summary);
  std::string line;
  long calls = 0;  // strace writes no table at all when there were no calls
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
      w.push_back(word);
    if (w.size() >= 5 && w.back() == "total") calls = std::strtol(w[3].c_str(), nullptr, 10);
  }
  return calls;
}

// Drops the page cache, the dentries and the inodes, so that the next program reads the
// directory and its own files from the disk; false when this process may not.
bool DropPageCache() {
  sync();
  const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool dropped = write(fd, "3\n", 2) == 2;
  close(fd);
  return dropped;
}

// Seconds from Enter on the folder in the parent to the bar in the folder: the command is started
// in the parent, the folder's first letters are typed, and once the screen is at rest Enter
// goes in. The folder's listing draws the bar anew because its first name is longer than the
// folder's, so the bar's right end moves.
double SecondsIntoFolder(const Programs& programs, const std::string& parent,
                         const std::string& typed) {
  PtyRun run = StartInPty({programs.command}, parent, false);
  if (run.pid < 0) return -1;
  const auto deadline = run.start + kRunLimit;
  double seconds = -1;
  if (ReadUntil(run, kBarMarker, deadline) && ReadUntilQuiet(run, deadline) &&
      write(run.master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size()) &&
      ReadUntilQuiet(run, deadline)) {
    const auto enter = Clock::now();
    if (write(run.master, "\r", 1) == 1 && ReadUntil(run, kBarMarker, deadline))
      seconds = SecondsSince(enter);
  }
  StopRun(run);
  return seconds;
}

// The timed runs for a size: more where a run is short and the machine's noise larger. At
// 1,000 entries a run is shorter than starting a program in a pseudo-terminal, whose noise the
// net times carry, so it takes the most.
int RunsFor(std::int64_t entries) {
  return entries <= 1000 ? 61 : entries <= 10000 ? 31 : entries <= 100000 ? 11 : 9;
}

// Writes progress to standard error, where it stays out of the tables.
void Progress(const std::string& text) {
  std::fprintf(stderr, "side_by_side: %s\n", text.c_str());
}

// The warm first-listing runs of one size: /bin/true, then `ls -U` and the driver on the plain
// and on the shared-basis directory, in turn, after one untimed run of each.
void TimeListings(const Programs& programs, std::int64_t entries, Figures& figures) {
  const std::string plain = bench::BenchDirectory(entries, bench::NameKind::kPlain);
  const std::string shared = bench::BenchDirectory(entries, bench::NameKind::kSharedBasis);
  const std::vector<std::string> ls = {"/bin/ls", "-U"};
  const std::vector<std::string> harness = {"/bin/true"};
  for (const std::string& dir : {plain, shared}) {
    SecondsToEnd(ls, dir);
    SecondsToBar(programs.driver, dir);
  }
  const int runs = RunsFor(entries);
  std::vector<double> harness_s, ls_plain_s, driver_plain_s, ls_shared_s, driver_shared_s;
  for (int i = 0; i < runs; ++i) {
    harness_s.push_back(SecondsToEnd(harness, plain));
    ls_plain_s.push_back(SecondsToEnd(ls, plain));
    driver_plain_s.push_back(SecondsToBar(programs.driver, plain));
    ls_shared_s.push_back(SecondsToEnd(ls, shared));
    driver_shared_s.push_back(SecondsToBar(programs.driver, shared));
  }
  figures.runs[entries] = runs;
  figures.harness_by_size_s[entries] = Median(harness_s);
  figures.listing[{entries, bench::NameKind::kPlain}] = {Median(ls_plain_s),
                                                         Median(driver_plain_s)};
  figures.listing[{entries, bench::NameKind::kSharedBasis}] = {Median(ls_shared_s),
                                                               Median(driver_shared_s)};
}

// The cold-cache runs of the plain directory of one size: the page cache dropped before every
// program; false when it cannot be dropped.
bool TimeCold(const Programs& programs, std::int64_t entries, Figures& figures) {
  const std::string dir = bench::BenchDirectory(entries, bench::NameKind::kPlain);
  std::vector<double> harness_s, ls_s, driver_s;
  for (int i = 0; i < kColdRuns; ++i) {
    if (!DropPageCache()) return false;
    harness_s.push_back(SecondsToEnd({"/bin/true"}, dir));
    DropPageCache();
    ls_s.push_back(SecondsToEnd({"/bin/ls", "-U"}, dir));
    DropPageCache();
    driver_s.push_back(SecondsToBar(programs.driver, dir));
  }
  figures.cold.push_back({entries, Median(harness_s), Median(ls_s), Median(driver_s)});
  return true;
}

// The command's two figures on the plain folder of kCommandEntries, which for the while moves
// into a parent of its own as "big" (a rename, so nothing is copied): its first frame when
// started in the folder, and going into the folder from the parent.
void TimeCommand(const Programs& programs, Figures& figures) {
  const std::string folder = bench::BenchDirectory(kCommandEntries, bench::NameKind::kPlain);
  const std::string parent = bench::WorkDirectory() + "/side_by_side_walk";
  const std::string inside = parent + "/big";
  mkdir(parent.c_str(), 0755);
  if (rename(folder.c_str(), inside.c_str()) != 0) {
    std::perror(inside.c_str());
    return;
  }
  const std::vector<std::string> ls = {"/bin/ls", "-U"};
  SecondsToEnd(ls, inside);
  SecondsToBar(programs.command, inside);
  SecondsIntoFolder(programs, parent, "bi");
  std::vector<double> harness_s, ls_s, first_s, enter_s;
  for (int i = 0; i < kCommandRuns; ++i) {
    harness_s.push_back(SecondsToEnd({"/bin/true"}, inside));
    ls_s.push_back(SecondsToEnd(ls, inside));
    first_s.push_back(SecondsToBar(programs.command, inside));
    enter_s.push_back(SecondsIntoFolder(programs, parent, "bi"));
  }
  if (rename(inside.c_str(), folder.c_str()) != 0) std::perror(folder.c_str());
  figures.command_harness_s = Median(harness_s);
  figures.command_ls_s = Median(ls_s);
  figures.command_first_s = Median(first_s);
  figures.command_enter_s = Median(enter_s);
}

// The command's views on the terminal sizes the table shows: today's 80x25 and a large
// terminal the command fills.
struct ScreenCase {
  const char* view;  // as the table writes it
  const char* flag;  // the command's option for the view; empty for none
  PtySize size;
  const char* colorterm = nullptr;  // COLORTERM as the terminal sets it; none when null
};
constexpr ScreenCase kScreenCases[] = {
    {"8.3 names", "", {25, 80}},
    {"8.3 names", "", {60, 200}},
    {"long names (`-l`)", "-l", {25, 80}},
    {"long names (`-l`)", "-l", {60, 200}},
    {"8.3 names, exact colours (`COLORTERM=truecolor`)", "", {25, 80}, "truecolor"},
    {"8.3 names, exact colours (`COLORTERM=truecolor`)", "", {60, 200}, "truecolor"},
};

// The command line of a case.
std::vector<std::string> ArgvOf(const Programs& programs, const ScreenCase& c) {
  std::vector<std::string> argv = {programs.command};
  if (*c.flag != '\0') argv.emplace_back(c.flag);
  return argv;
}

// One run of the command for a case: the seconds to its first frame, harness included, as
// SecondsToBar times it (the program ended as soon as the bar shows, so that runs follow each
// other without the waits a byte count needs); -1 when it did not come.
double SecondsToScreen(const Programs& programs, const std::string& dir, const ScreenCase& c) {
  PtyRun run = StartInPty(ArgvOf(programs, c), dir, false, c.size, c.colorterm);
  if (run.pid < 0) return -1;
  const bool drawn = ReadUntil(run, kBarMarker, run.start + kRunLimit);
  const double seconds = SecondsSince(run.start);
  StopRun(run);
  return drawn ? seconds : -1;
}

// One run of the command for a case: the bytes up to its first frame at rest, and those of one
// Right; -1 for what did not come.
void ProbeScreenBytes(const Programs& programs, const std::string& dir, const ScreenCase& c,
                      double& frame_bytes, double& move_bytes) {
  frame_bytes = move_bytes = -1;
  PtyRun run = StartInPty(ArgvOf(programs, c), dir, false, c.size, c.colorterm);
  if (run.pid < 0) return;
  const auto deadline = run.start + kRunLimit;
  if (ReadUntil(run, kBarMarker, deadline) && ReadUntilQuiet(run, deadline)) {
    frame_bytes = static_cast<double>(run.bytes);
    const std::size_t before = run.bytes;
    if (write(run.master, "\x1b[C", 3) == 3 && ReadUntilQuiet(run, deadline))
      move_bytes = static_cast<double>(run.bytes - before);
  }
  StopRun(run);
}

// The command's first frame in both views on both sizes, against `ls -U` of the same folder,
// interleaved; then the bytes of each case.
void TimeScreens(const Programs& programs, Figures& figures) {
  const std::string folder = bench::BenchDirectory(kCommandEntries, bench::NameKind::kPlain);
  const std::size_t cases = std::size(kScreenCases);
  std::vector<std::vector<double>> first(cases), frame(cases), move(cases);
  std::vector<double> harness_s, ls_s;
  for (int i = 0; i < kCommandRuns; ++i) {
    harness_s.push_back(SecondsToEnd({"/bin/true"}, folder));
    ls_s.push_back(SecondsToEnd({"/bin/ls", "-U"}, folder));
    for (std::size_t k = 0; k < cases; ++k)
      first[k].push_back(SecondsToScreen(programs, folder, kScreenCases[k]));
  }
  for (std::size_t k = 0; k < cases; ++k) {
    for (int i = 0; i < kProbeRuns; ++i) {
      double frame_bytes = -1, move_bytes = -1;
      ProbeScreenBytes(programs, folder, kScreenCases[k], frame_bytes, move_bytes);
      frame[k].push_back(frame_bytes);
      move[k].push_back(move_bytes);
    }
  }
  figures.screen_harness_s = Median(harness_s);
  figures.screen_ls_s = Median(ls_s);
  for (std::size_t k = 0; k < cases; ++k) {
    figures.screen_first_s.push_back(Median(first[k]));
    figures.screen_frame_bytes.push_back(Median(frame[k]));
    figures.screen_move_bytes.push_back(Median(move[k]));
  }
}

// The text typed to jump over nine tenths of a plain folder of entries names f0000000.txt ..:
// the first letters of the name nine tenths of the way down, up to its first 9 ("f09" for
// 1,000,000 entries), so that the bar walks there from the first name.
std::string JumpText(std::int64_t entries) {
  char name[32];
  std::snprintf(name, sizeof name, "f%07lld", static_cast<long long>(entries / 10 * 9));
  const std::string text = name;
  return text.substr(0, text.find('9') + 1);
}

// One run of a program in a folder: its VmHWM when the bar first comes, and, when key_s is
// given (a plain folder of entries names), for each key of kTimedKeys in turn the seconds from
// sending it (the screen at rest) to the last byte of its answer.
void TimeKeysOnce(const std::string& program, const std::string& dir, std::int64_t entries,
                  long& hwm_kib, std::map<std::string, std::vector<double>>* key_s) {
  PtyRun run = StartInPty({program}, dir, false);
  if (run.pid < 0) return;
  const auto deadline = run.start + kRunLimit;
  if (ReadUntil(run, kBarMarker, deadline)) {
    hwm_kib = PeakRssKib(run.pid);
    bool at_rest = key_s != nullptr && ReadUntilQuiet(run, deadline);
    for (const TimedKey& key : kTimedKeys) {
      if (key_s == nullptr) break;
      const bool jump = *key.bytes == '\0';
      const std::string bytes = jump ? JumpText(entries) : key.bytes;
      double seconds = -1;
      if (at_rest) {
        const auto sent = Clock::now();
        if (write(run.master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
          if (!jump) {
            seconds = SecondsToRest(run, sent, deadline);
          } else if (ReadUntil(run, BarOn(entries / 10 * 9), deadline)) {
            seconds = SecondsToRest(run, sent, deadline, SecondsSince(sent));
          }
        }
        at_rest = seconds >= 0;
      }
      if (key_s != nullptr) (*key_s)[key.name].push_back(seconds);
    }
  }
  StopRun(run);
}

// The keys in the plain folder of the largest size, the driver and the command in turn, and the
// command's peak memory there, in the shared-basis folder of that size and in the folder of one
// file; medians of kKeyRuns.
void TimeKeysAndCommandMemory(const Programs& programs, Figures& figures) {
  const std::int64_t n = figures.sizes.back();
  figures.key_entries = n;
  const std::string plain = bench::BenchDirectory(n, bench::NameKind::kPlain);
  std::map<std::string, std::vector<double>> driver_s, command_s;
  std::vector<double> plain_kib, shared_kib, one_kib, long_plain_kib, long_shared_kib, long_one_kib;
  const std::string shared = bench::BenchDirectory(n, bench::NameKind::kSharedBasis);
  const std::string one = bench::BenchDirectory(1);
  for (int i = 0; i < kKeyRuns; ++i) {
    long unused = -1, hwm = -1;
    TimeKeysOnce(programs.driver, plain, n, unused, &driver_s);
    TimeKeysOnce(programs.command, plain, n, hwm, &command_s);
    plain_kib.push_back(static_cast<double>(hwm));
    hwm = -1;
    TimeKeysOnce(programs.command, bench::BenchDirectory(n, bench::NameKind::kSharedBasis), n, hwm,
                 nullptr);
    shared_kib.push_back(static_cast<double>(hwm));
    hwm = -1;
    TimeKeysOnce(programs.command, bench::BenchDirectory(1), 1, hwm, nullptr);
    one_kib.push_back(static_cast<double>(hwm));
    // The long-name view holds the host names that are not their DOS name in lower case.
    const std::vector<std::string> long_view = {programs.command, "-l"};
    long_plain_kib.push_back(static_cast<double>(PeakRssAtBar(long_view, plain)));
    long_shared_kib.push_back(static_cast<double>(PeakRssAtBar(long_view, shared)));
    long_one_kib.push_back(static_cast<double>(PeakRssAtBar(long_view, one)));
  }
  for (const TimedKey& key : kTimedKeys) {
    figures.driver_key_s[key.name] = Median(driver_s[key.name]);
    figures.command_key_s[key.name] = Median(command_s[key.name]);
  }
  // A small folder inside the large one, and the same alone in the work directory: the folders
  // above the one shown must cost nothing.
  const std::string small = plain + "/zz_small";
  const std::string alone = bench::WorkDirectory() + "/side_by_side_small";
  for (const std::string& folder : {small, alone}) {
    mkdir(folder.c_str(), 0755);
    for (const char* name : {"/a.txt", "/b.txt", "/c.txt"})
      std::ofstream(folder + name).put('\n');
  }
  std::vector<double> harness_s, ls_s, first_s, alone_s;
  for (int i = 0; i < kCommandRuns; ++i) {
    harness_s.push_back(SecondsToEnd({"/bin/true"}, small));
    ls_s.push_back(SecondsToEnd({"/bin/ls", "-U"}, small));
    first_s.push_back(SecondsToBar(programs.command, small));
    alone_s.push_back(SecondsToBar(programs.command, alone));
  }
  for (const std::string& folder : {small, alone}) {
    for (const char* name : {"/a.txt", "/b.txt", "/c.txt"})
      unlink((folder + name).c_str());
    rmdir(folder.c_str());
  }
  figures.small_harness_s = Median(harness_s);
  figures.small_ls_s = Median(ls_s);
  figures.small_first_s = Median(first_s);
  figures.small_alone_s = Median(alone_s);
  figures.command_hwm_kib[bench::NameKind::kPlain] = static_cast<long>(Median(plain_kib));
  figures.command_hwm_kib[bench::NameKind::kSharedBasis] = static_cast<long>(Median(shared_kib));
  figures.command_baseline_kib = static_cast<long>(Median(one_kib));
  figures.command_long_hwm_kib[bench::NameKind::kPlain] = static_cast<long>(Median(long_plain_kib));
  figures.command_long_hwm_kib[bench::NameKind::kSharedBasis] =
      static_cast<long>(Median(long_shared_kib));
  figures.command_long_baseline_kib = static_cast<long>(Median(long_one_kib));
}

// --- The tables ---

// A count with thousands separators: 1,000,000.
std::string Count(std::int64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// A time in milliseconds with three significant digits; a dash when it is missing.
std::string Ms(double seconds) {
  if (seconds < 0) return "—";
  const double ms = seconds * 1e3;
  char text[32];
  std::snprintf(text, sizeof text, ms < 10 ? "%.2f ms" : ms < 100 ? "%.1f ms" : "%.0f ms", ms);
  return text;
}

// A ratio as 1.07x; a dash when a part is missing or the divisor is not above zero.
std::string Ratio(double a, double b) {
  if (a < 0 || b <= 0) return "—";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", a / b);
  return text;
}

// A figure with one decimal; a dash when it is missing.
std::string Decimal(double value, const char* unit) {
  if (value < 0) return "—";
  char text[48];
  std::snprintf(text, sizeof text, "%.1f%s", value, unit);
  return text;
}

// "met" or "not met"; "—" when the figure is missing.
std::string Verdict(bool known, bool met) {
  return !known ? "—" : met ? "met" : "**not met**";
}

// The time net of the harness; -1 when either is missing. A net time below zero (noise on a
// program quicker than starting one) counts as zero.
double Net(double seconds, double harness_s) {
  if (seconds < 0 || harness_s < 0) return -1;
  return std::max(0.0, seconds - harness_s);
}

// Growth of the peak resident set over the one-file folder's, in bytes per entry; -1 when missing.
double BytesPerEntry(long hwm_kib, long baseline_kib, std::int64_t entries) {
  if (hwm_kib < 0 || baseline_kib < 0) return -1;
  return static_cast<double>(hwm_kib - baseline_kib) * 1024.0 / static_cast<double>(entries);
}

// Bytes per entry of a peak's growth; "at most 0" when the peak came out no higher than the
// baseline's (at small sizes the growth is below the page-sized noise), a dash when unknown.
std::string Growth(long hwm_kib, long baseline_kib, std::int64_t entries) {
  const double bytes_per_entry = BytesPerEntry(hwm_kib, baseline_kib, entries);
  if (hwm_kib >= 0 && baseline_kib >= 0 && bytes_per_entry <= 0) return "at most 0";
  return Decimal(bytes_per_entry, "");
}

// The first line of a file that starts with a key, the key and blanks and colon cut off.
std::string FieldOf(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t at = colon + 1;
    while (at < line.size() && line[at] == ' ')
      ++at;
    return line.substr(at);
  }
  return "";
}

// The type of the file system a path is on, from the mount table (the longest mount point that
// holds it).
std::string FileSystemOf(const std::string& path) {
  std::error_code ignored;
  const std::string real = fs::canonical(path, ignored).string();
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, type, rest, best_type = "?";
  std::size_t best_length = 0;
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    const bool holds =
        real == point || point == "/" ||
        (real.rfind(point, 0) == 0 && real.size() > point.size() && real[point.size()] == '/');
    if (holds && point.size() >= best_length) {
      best_length = point.size();
      best_type = type;
    }
  }
  return best_type;
}

// The machine the figures come from, in one line.
std::string MachineLine() {
  utsname host{};
  uname(&host);
  const std::string cpu = FieldOf("/proc/cpuinfo", "model name");
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const std::string memory = FieldOf("/proc/meminfo", "MemTotal");
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
  double load[1] = {-1};
  getloadavg(load, 1);
  char text[512];
  std::snprintf(text, sizeof text,
                "%s, %ld cores, %.1f GiB, Linux %s, %s, load average %.1f at the start, %s",
                cpu.empty() ? "unknown processor" : cpu.c_str(), cores,
                static_cast<double>(std::strtol(memory.c_str(), nullptr, 10)) / (1024.0 * 1024.0),
                host.release, FileSystemOf(bench::WorkDirectory()).c_str(), load[0], date);
  return text;
}

// Writes the table of the warm first listings: the driver against `ls -U`, per size and kind.
void PrintWarmListings(std::FILE* out, const Figures& f) {
  std::fprintf(out, "First listing, warm cache:\n\n");
  std::fprintf(out,
               "| entries | names | runs | `/bin/true` | `ls -U` | driver | driver / `ls -U` | "
               "goal: at most %.1fx |\n",
               kListingGoal);
  std::fprintf(out, "|--:|---|--:|--:|--:|--:|--:|---|\n");
  for (const std::int64_t n : f.sizes) {
    for (const bench::NameKind kind : kNameKinds) {
      const ListingTimes& t = f.listing.at({n, kind});
      const double harness_s = f.harness_by_size_s.at(n);
      const double ls_net = Net(t.ls_s, harness_s), driver_net = Net(t.driver_s, harness_s);
      const bool known = ls_net > 0 && driver_net >= 0;
      // Shared-basis names are held to the plain ones instead, in the table after this one.
      const std::string verdict =
          kind != bench::NameKind::kPlain
              ? "(against plain names, below)"
              : Verdict(known, known && driver_net <= kListingGoal * ls_net);
      std::fprintf(out, "| %s | %s | %d | %s | %s | %s | %s | %s |\n", Count(n).c_str(),
                   KindName(kind), f.runs.at(n), Ms(harness_s).c_str(), Ms(ls_net).c_str(),
                   Ms(driver_net).c_str(), Ratio(driver_net, ls_net).c_str(), verdict.c_str());
    }
  }
}

// Writes the table of shared-basis names against plain ones, per entry, and the line on how
// flat the cost per entry stays from 10,000 entries to the largest size.
void PrintSharedBasis(std::FILE* out, const Figures& f) {
  std::fprintf(out,
               "\nShared-basis names against plain ones (the driver's net time to the first "
               "listing):\n\n");
  std::fprintf(out,
               "| entries | plain, per entry | shared basis, per entry | shared / plain | goal: at "
               "most %.1fx |\n",
               kSharedGoal);
  std::fprintf(out, "|--:|--:|--:|--:|---|\n");
  double shared_at_10000 = -1, shared_at_largest = -1;
  for (const std::int64_t n : f.sizes) {
    const double harness_s = f.harness_by_size_s.at(n);
    const double plain = Net(f.listing.at({n, bench::NameKind::kPlain}).driver_s, harness_s);
    const double shared = Net(f.listing.at({n, bench::NameKind::kSharedBasis}).driver_s, harness_s);
    const auto per_entry = [n](double s) {
      return s < 0 ? std::string("—") : Decimal(s * 1e9 / static_cast<double>(n), " ns");
    };
    const bool known = plain > 0 && shared >= 0;
    std::fprintf(out, "| %s | %s | %s | %s | %s |\n", Count(n).c_str(), per_entry(plain).c_str(),
                 per_entry(shared).c_str(), Ratio(shared, plain).c_str(),
                 Verdict(known, known && shared <= kSharedGoal * plain).c_str());
    if (n == 10000) shared_at_10000 = shared < 0 ? -1 : shared / static_cast<double>(n);
    if (n == f.sizes.back()) shared_at_largest = shared < 0 ? -1 : shared / static_cast<double>(n);
  }
  const bool flat_known = shared_at_10000 > 0 && shared_at_largest >= 0;
  std::fprintf(
      out,
      "\nFlat cost per entry for shared-basis names: %s at %s entries against 10,000 "
      "(goal: at most %.1fx): %s.\n",
      Ratio(shared_at_largest, shared_at_10000).c_str(), Count(f.sizes.back()).c_str(), kFlatGoal,
      Verdict(flat_known, flat_known && shared_at_largest <= kFlatGoal * shared_at_10000).c_str());
}

// Writes the table of the cold first listings, or why there is none.
void PrintColdListings(std::FILE* out, const Figures& f) {
  std::fprintf(out,
               "\nFirst listing, cold cache (the page cache, dentries and inodes dropped before "
               "each program, plain names, %d runs):\n\n",
               kColdRuns);
  if (f.cold.empty()) {
    std::fprintf(out, "Not measured: %s.\n", f.cold_note.c_str());
    return;
  }
  std::fprintf(out,
               "| entries | `/bin/true` | `ls -U` | driver | driver / `ls -U` | goal: at most "
               "%.1fx |\n",
               kListingGoal);
  std::fprintf(out, "|--:|--:|--:|--:|--:|---|\n");
  for (const ColdTimes& c : f.cold) {
    const double ls_net = Net(c.ls_s, c.harness_s), driver_net = Net(c.driver_s, c.harness_s);
    const bool known = ls_net > 0 && driver_net >= 0;
    std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", Count(c.entries).c_str(),
                 Ms(c.harness_s).c_str(), Ms(ls_net).c_str(), Ms(driver_net).c_str(),
                 Ratio(driver_net, ls_net).c_str(),
                 Verdict(known, known && driver_net <= kListingGoal * ls_net).c_str());
  }
}

// Writes the table of the peak memory's growth per entry, the driver against readdir + sort.
void PrintMemory(std::FILE* out, const Figures& f) {
  std::fprintf(out,
               "\nPeak RSS growth at the first frame (VmHWM when the bar appears, less that of the "
               "same program in a folder of one file), against every name read with readdir into "
               "a vector of strings and sorted with std::sort in a fresh process, measured the "
               "same way; medians of %d runs:\n\n",
               kProbeRuns);
  std::fprintf(out,
               "| entries | names | driver, bytes per entry | readdir + sort, bytes per entry | "
               "driver / readdir + sort | goal: at most %.0f bytes per entry at %s |\n",
               kBytesPerEntryGoal, Count(kMemoryGoalEntries).c_str());
  std::fprintf(out, "|--:|---|--:|--:|--:|---|\n");
  for (const std::int64_t n : f.sizes) {
    for (const bench::NameKind kind : kNameKinds) {
      const Probe& p = f.probes.at({n, kind});
      const double driver = BytesPerEntry(p.driver_hwm_kib, f.baseline.driver_hwm_kib, n);
      const double floor = BytesPerEntry(p.floor_hwm_kib, f.baseline.floor_hwm_kib, n);
      std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", Count(n).c_str(), KindName(kind),
                   Growth(p.driver_hwm_kib, f.baseline.driver_hwm_kib, n).c_str(),
                   Growth(p.floor_hwm_kib, f.baseline.floor_hwm_kib, n).c_str(),
                   Ratio(driver, floor).c_str(),
                   n != kMemoryGoalEntries
                       ? ""
                       : Verdict(driver >= 0, driver >= 0 && driver <= kBytesPerEntryGoal).c_str());
    }
  }
}

// Writes the table of the bytes the driver sends for its first frame and for one bar move.
void PrintTerminalBytes(std::FILE* out, const Figures& f) {
  std::fprintf(out,
               "\nBytes the driver sends to the terminal: everything up to and including its first "
               "frame (until the output rests after the bar appears), and one bar move (Right, "
               "until the output rests); medians of %d runs:\n\n",
               kProbeRuns);
  std::fprintf(out,
               "| entries | names | first frame | goal: at most %s | bar move | goal: at most %zu "
               "|\n",
               Count(static_cast<std::int64_t>(kFirstFrameGoal)).c_str(), kBarMoveGoal);
  std::fprintf(out, "|--:|---|--:|---|--:|---|\n");
  for (const std::int64_t n : f.sizes) {
    for (const bench::NameKind kind : kNameKinds) {
      const Probe& p = f.probes.at({n, kind});
      std::fprintf(
          out, "| %s | %s | %s | %s | %s | %s |\n", Count(n).c_str(), KindName(kind),
          p.frame_bytes < 0 ? "—" : Count(p.frame_bytes).c_str(),
          Verdict(p.frame_bytes >= 0,
                  p.frame_bytes >= 0 && static_cast<std::size_t>(p.frame_bytes) <= kFirstFrameGoal)
              .c_str(),
          p.move_bytes < 0 ? "—" : Count(p.move_bytes).c_str(),
          Verdict(p.move_bytes >= 0,
                  p.move_bytes >= 0 && static_cast<std::size_t>(p.move_bytes) <= kBarMoveGoal)
              .c_str());
    }
  }
}

// Writes the table of the driver's stat-family calls to its first listing, or why there is none.
void PrintStatCalls(std::FILE* out, const Figures& f) {
  std::fprintf(out,
               "\nStat-family system calls (stat, lstat, fstat, newfstatat, statx) of the driver "
               "until its first listing, counted with `strace -f -c`:\n\n");
  if (!f.stat_note.empty()) {
    std::fprintf(out, "Not counted: %s.\n", f.stat_note.c_str());
    return;
  }
  std::fprintf(out,
               "| entries | names | calls | calls in a folder of one file | more per entry | "
               "goal: none per entry |\n");
  std::fprintf(out, "|--:|---|--:|--:|--:|---|\n");
  for (const bench::NameKind kind : kNameKinds) {
    const long calls = f.stat_calls.at(kind);
    const bool known = calls >= 0 && f.stat_calls_one >= 0;
    const double more =
        known ? static_cast<double>(calls - f.stat_calls_one) / static_cast<double>(kStatEntries)
              : -1;
    char more_text[32] = "—";
    if (known) std::snprintf(more_text, sizeof more_text, "%.4f", more);
    // Fewer than one call more per thousand entries: a fixed cost, not one per entry.
    std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", Count(kStatEntries).c_str(),
                 KindName(kind), calls < 0 ? "—" : Count(calls).c_str(),
                 f.stat_calls_one < 0 ? "—" : Count(f.stat_calls_one).c_str(), more_text,
                 Verdict(known, known && more < 0.001).c_str());
  }
}

// Writes the table of the command's two times against `ls -U` of its folder.
void PrintCommand(std::FILE* out, const Figures& f) {
  const double ls_net = Net(f.command_ls_s, f.command_harness_s);
  const double first_net = Net(f.command_first_s, f.command_harness_s);
  std::fprintf(out,
               "\nThe command `dirpick` on a folder of %s plain entries, against `ls -U` of it; "
               "medians of %d interleaved runs (`/bin/true` %s, `ls -U` %s net):\n\n",
               Count(kCommandEntries).c_str(), kCommandRuns, Ms(f.command_harness_s).c_str(),
               Ms(ls_net).c_str());
  std::fprintf(out, "| what | `dirpick` | `dirpick` / `ls -U` | goal: at most %.1fx |\n",
               kCommandGoal);
  std::fprintf(out, "|---|--:|--:|---|\n");
  const auto row = [&](const char* what, double seconds) {
    const bool known = ls_net > 0 && seconds >= 0;
    std::fprintf(out, "| %s | %s | %s | %s |\n", what, Ms(seconds).c_str(),
                 Ratio(seconds, ls_net).c_str(),
                 Verdict(known, known && seconds <= kCommandGoal * ls_net).c_str());
  };
  row("first frame, started in the folder (net)", first_net);
  row("into the folder from its parent (typed letters, then Enter to the bar)", f.command_enter_s);
}

// Writes the table of the command's views on the two terminal sizes.
void PrintScreens(std::FILE* out, const Figures& f) {
  const double ls_net = Net(f.screen_ls_s, f.screen_harness_s);
  std::fprintf(out,
               "\nThe command in its two views on two terminals (the window filling each), and "
               "in the exact VGA colours it draws where the terminal says it has 24-bit colour, in "
               "the folder of %s plain entries: the first frame net, against `ls -U` of the "
               "folder, medians of %d interleaved runs (`/bin/true` %s, `ls -U` %s net); the "
               "bytes up to the first frame at rest, and of one Right until the output "
               "rests, medians of %d runs:\n\n",
               Count(kCommandEntries).c_str(), kCommandRuns, Ms(f.screen_harness_s).c_str(),
               Ms(ls_net).c_str(), kProbeRuns);
  std::fprintf(out,
               "| view | terminal | first frame | / `ls -U` | goal: at most %.1fx | first frame, "
               "bytes per cell | goal: at most %.1f at 200x60 | bar move, bytes | goal: at "
               "most %zu |\n",
               kCommandGoal, kCellBytesGoal, kBarMoveGoal);
  std::fprintf(out, "|---|---|--:|--:|---|--:|---|--:|---|\n");
  for (std::size_t k = 0; k < std::size(kScreenCases) && k < f.screen_first_s.size(); ++k) {
    const ScreenCase& c = kScreenCases[k];
    const double first = Net(f.screen_first_s[k], f.screen_harness_s);
    const bool timed = ls_net > 0 && f.screen_first_s[k] >= 0;
    const double cells = static_cast<double>(c.size.rows) * c.size.columns;
    const double frame = f.screen_frame_bytes[k];
    const double move = f.screen_move_bytes[k];
    const bool large = c.size.columns == 200;
    char per_cell[32] = "—";
    if (frame >= 0) std::snprintf(per_cell, sizeof per_cell, "%.2f", frame / cells);
    std::fprintf(
        out, "| %s | %dx%d | %s | %s | %s | %s | %s | %s | %s |\n", c.view, c.size.columns,
        c.size.rows, timed ? Ms(first).c_str() : "—", Ratio(first, ls_net).c_str(),
        Verdict(timed, timed && first <= kCommandGoal * ls_net).c_str(), per_cell,
        large ? Verdict(frame >= 0, frame >= 0 && frame / cells <= kCellBytesGoal).c_str() : "",
        move >= 0 ? Count(static_cast<std::int64_t>(move)).c_str() : "—",
        Verdict(move >= 0, move >= 0 && move <= static_cast<double>(kBarMoveGoal)).c_str());
  }
  std::fprintf(out,
               "\nIn the exact colours each change of colour is a 24-bit SGR sequence of 31 to 37 "
               "bytes (`CSI 38;2;R;G;B;48;2;R;G;Bm`) where the palette's is 8 (`CSI 30;47m`); a "
               "bar move changes colour twice, the name that loses the bar and the one that "
               "gets it.\n");
}

// Writes the table of the keys' answers, the command against the driver, and the command's
// memory per entry.
void PrintKeysAndCommandMemory(std::FILE* out, const Figures& f) {
  const std::int64_t n = f.key_entries;
  std::fprintf(out,
               "\nKeys in the folder of %s plain entries, in this order, from the key sent (the "
               "screen at rest) to the last byte of its answer; medians of %d runs:\n\n",
               Count(n).c_str(), kKeyRuns);
  std::fprintf(out,
               "| key | driver | `dirpick` | `dirpick` less driver | goal: at most %.0f ms |\n",
               kKeyGoalMs);
  std::fprintf(out, "|---|--:|--:|--:|---|\n");
  for (const TimedKey& key : kTimedKeys) {
    const double driver = f.driver_key_s.at(key.name);
    const double command = f.command_key_s.at(key.name);
    const bool known = driver >= 0 && command >= 0;
    const std::string typed = *key.bytes != '\0' ? "" : " (`" + JumpText(n) + "`)";
    std::fprintf(out, "| %s%s | %s | %s | %s | %s |\n", key.name, typed.c_str(), Ms(driver).c_str(),
                 Ms(command).c_str(), known ? Ms(std::max(0.0, command - driver)).c_str() : "—",
                 Verdict(known, known && (command - driver) * 1e3 <= kKeyGoalMs).c_str());
  }
  // A folder this small lists in less time than a program takes to start, whose noise the net
  // times would be all of: the times here are whole, the start included.
  const bool small_known = f.small_ls_s > 0 && f.small_first_s >= 0;
  std::fprintf(
      out,
      "\nA folder of 3 files inside that folder of %s entries: the command to its first frame "
      "%s, `ls -U` of it %s, %s (goal: at most %.1fx: %s); the same folder outside it %s, "
      "`/bin/true` %s; each time with the start of the program, medians of %d interleaved "
      "runs.\n",
      Count(n).c_str(), Ms(f.small_first_s).c_str(), Ms(f.small_ls_s).c_str(),
      Ratio(f.small_first_s, f.small_ls_s).c_str(), kCommandGoal,
      Verdict(small_known, small_known && f.small_first_s <= kCommandGoal * f.small_ls_s).c_str(),
      Ms(f.small_alone_s).c_str(), Ms(f.small_harness_s).c_str(), kCommandRuns);
  std::fprintf(out,
               "\nThe command's peak RSS growth at its first frame in the folders of %s entries, "
               "over its own in a folder of one file; medians of %d runs:\n\n",
               Count(n).c_str(), kKeyRuns);
  std::fprintf(out,
               "| names | `dirpick`, bytes per entry | goal: at most %.0f bytes per entry | "
               "`dirpick -l`, bytes per entry |\n",
               kBytesPerEntryGoal);
  std::fprintf(out, "|---|--:|---|--:|\n");
  for (const bench::NameKind kind : kNameKinds) {
    const long hwm = f.command_hwm_kib.at(kind);
    const double per_entry = BytesPerEntry(hwm, f.command_baseline_kib, n);
    std::fprintf(out, "| %s | %s | %s | %s |\n", KindName(kind),
                 Growth(hwm, f.command_baseline_kib, n).c_str(),
                 Verdict(per_entry >= 0, per_entry >= 0 && per_entry <= kBytesPerEntryGoal).c_str(),
                 Growth(f.command_long_hwm_kib.at(kind), f.command_long_baseline_kib, n).c_str());
  }
}

// Writes the whole report in Markdown: where and how it was measured, then every table.
void PrintTables(std::FILE* out, const Figures& f, const std::string& machine) {
  std::fprintf(out, "### Whole-process figures\n\n");
  std::fprintf(out, "Measured on %s.%s\n\n", machine.c_str(),
               f.quick ? " A quick run: the directories of 1,000,000 entries are left out." : "");
  std::fprintf(
      out,
      "Every program is started in an 80x25 pseudo-terminal (TERM=%s, whose terminfo entry has "
      "bce); times are medians of interleaved runs, net of the cost of starting a program that "
      "way (`/bin/true`, timed in the same runs): `ls -U >/dev/null` until it ends, the driver "
      "until its bar is on the screen.\n\n",
      kTerminalType);
  PrintWarmListings(out, f);
  PrintSharedBasis(out, f);
  PrintColdListings(out, f);
  PrintMemory(out, f);
  PrintTerminalBytes(out, f);
  PrintStatCalls(out, f);
  PrintCommand(out, f);
  PrintScreens(out, f);
  PrintKeysAndCommandMemory(out, f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kReaddirSortFlag) == 0) return RunReaddirSort(argv[2]);
  bool quick = false;
  std::string table_file;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--table") == 0 && i + 1 < argc) {
      table_file = argv[++i];
    } else {
      rest.emplace_back(argv[i]);
    }
  }
  if (rest.size() != 2) {
    std::fprintf(stderr, "usage: %s [--quick] [--table FILE] DRIVER COMMAND\n", argv[0]);
    return 2;
  }
  Programs programs;
  programs.driver = fs::absolute(rest[0]).string();
  programs.command = fs::absolute(rest[1]).string();
  programs.self = fs::canonical("/proc/self/exe").string();
  for (const std::string& p : {programs.driver, programs.command}) {
    if (access(p.c_str(), X_OK) != 0) {
      std::perror(p.c_str());
      return 2;
    }
  }
  const std::string machine = MachineLine();

  Figures figures;
  figures.quick = quick;
  figures.sizes = {1000, 10000, 100000};
  if (!quick) figures.sizes.push_back(1000000);
  for (const std::int64_t n : figures.sizes) {
    for (const bench::NameKind kind : kNameKinds) {
      Progress("directory of " + Count(n) + " entries, " + KindName(kind) + " names");
      bench::BenchDirectory(n, kind);
    }
  }
  for (const std::int64_t n : figures.sizes) {
    Progress("first listing, " + Count(n) + " entries");
    TimeListings(programs, n, figures);
  }

  Progress("memory and bytes");
  // The fixed costs are measured in a directory of one file.
  const std::string one = bench::BenchDirectory(1);
  figures.baseline = ProbeDirectory(programs, one);
  for (const std::int64_t n : figures.sizes) {
    for (const bench::NameKind kind : kNameKinds)
      figures.probes[{n, kind}] = ProbeDirectory(programs, bench::BenchDirectory(n, kind));
  }

  Progress("stat calls");
  const std::string strace = FindOnPath("strace");
  if (strace.empty()) {
    figures.stat_note = "strace is not installed (Debian's package strace)";
  } else {
    figures.stat_calls_one = StatCallsToFirstListing(strace, programs, one);
    for (const bench::NameKind kind : kNameKinds) {
      figures.stat_calls[kind] =
          StatCallsToFirstListing(strace, programs, bench::BenchDirectory(kStatEntries, kind));
    }
  }

  if (geteuid() != 0) {
    figures.cold_note = "dropping the page cache needs root";
  } else {
    for (const std::int64_t n : {std::int64_t{100000}, std::int64_t{1000000}}) {
      if (std::find(figures.sizes.begin(), figures.sizes.end(), n) == figures.sizes.end()) continue;
      Progress("cold cache, " + Count(n) + " entries");
      if (!TimeCold(programs, n, figures)) {
        figures.cold_note = "the page cache could not be dropped (/proc/sys/vm/drop_caches)";
        break;
      }
    }
  }

  Progress("the command");
  TimeCommand(programs, figures);
  Progress("the command's views on two terminal sizes");
  TimeScreens(programs, figures);
  Progress("keys and the command's memory, " + Count(figures.sizes.back()) + " entries");
  TimeKeysAndCommandMemory(programs, figures);

  PrintTables(stdout, figures, machine);
  if (!table_file.empty()) {
    std::FILE* out = std::fopen(table_file.c_str(), "w");
    if (out == nullptr) {
      std::perror(table_file.c_str());
      return 1;
    }
    PrintTables(out, figures, machine);
    std::fclose(out);
  }
  return 0;
}
