// ReadEntries over large real directories, against the floor of a plain readdir pass over the
// same directory, with the peak memory per entry of one read measured in a fresh process.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_dirs.h"
#include "dirpick/entry_list.h"
#include "dos/dos.h"

namespace {

constexpr const char* kPeakChildFlag = "--read-entries-peak-child";

// Reads every entry of the current directory into the list and releases it again; returns
// the count and the arena bytes the list took. The arena keeps its default capacity, which
// holds far more than the largest directory here.
std::int64_t ReadOnce(std::size_t* arena_bytes) {
  const dos::ArenaMark mark = dos::MarkEntryArena();
  const std::size_t before = dos::EntryArenaInUse();
  dirpick::EntryNode* head = nullptr;
  const dirpick::EntryCount count = dirpick::ReadEntries("*.*", 0, head);
  benchmark::DoNotOptimize(head);
  if (arena_bytes != nullptr) *arena_bytes = dos::EntryArenaInUse() - before;
  dos::ReleaseEntryArena(mark);
  return count;
}

// Peak resident set size of this process so far, in bytes.
std::int64_t PeakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

// The fresh process: one ReadEntries of the directory, then its peak RSS growth and the arena
// bytes on standard output.
int PeakChild(const char* dir) {
  alarm(300);
  if (chdir(dir) != 0) return 1;
  const std::int64_t before = PeakRssBytes();
  std::size_t arena_bytes = 0;
  const std::int64_t listed = ReadOnce(&arena_bytes);
  const std::int64_t growth = PeakRssBytes() - before;
  std::printf("%lld %lld %zu\n", static_cast<long long>(listed), static_cast<long long>(growth),
              arena_bytes);
  return 0;
}

struct PeakFigures {
  double rss_growth_per_entry = -1;
  double arena_per_entry = -1;
};

// Runs PeakChild in a fresh copy of this program and reads its figures back.
PeakFigures MeasurePeak(const std::string& dir, std::int64_t count) {
  PeakFigures figures;
  int fds[2];
  if (pipe(fds) != 0) return figures;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "read_entries_bench", kPeakChildFlag, dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[128] = {};
  std::size_t used = 0;
  ssize_t got = 0;
  while (used + 1 < sizeof buffer &&
         (got = read(fds[0], buffer + used, sizeof buffer - 1 - used)) > 0) {
    used += static_cast<std::size_t>(got);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long read_count = 0, growth = 0;
  std::size_t arena = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      std::sscanf(buffer, "%lld %lld %zu", &read_count, &growth, &arena) == 3 &&
      read_count == count) {
    figures.rss_growth_per_entry = static_cast<double>(growth) / static_cast<double>(count);
    figures.arena_per_entry = static_cast<double>(arena) / static_cast<double>(count);
  }
  return figures;
}

// Seconds taken by the directory search alone over the current directory, without any list.
double SearchOnlySeconds(std::int64_t* found) {
  const auto start = std::chrono::steady_clock::now();
  dos::SearchRec rec;
  std::int64_t count = 0;
  if (dos::FindFirst("*.*", 0, rec) == dos::kDosOk) {
    do {
      benchmark::DoNotOptimize(rec.Name[0]);
      ++count;
    } while (dos::FindNext(rec) == dos::kDosOk);
  }
  dos::FindClose(rec);
  *found = count;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ReadEntries of the whole directory of the kind of names per iteration, with the floor, the
// ratio to it, and the time of the directory search alone, so that the list's own share shows.
void ReadEntriesOf(benchmark::State& state, bench::NameKind kind) {
  const std::int64_t count = state.range(0);
  const std::string dir = bench::BenchDirectory(count, kind);
  const std::filesystem::path saved_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  double floor_s = 1e30;
  for (int i = 0; i < 3; ++i)
    floor_s = std::min(floor_s, bench::ReaddirFloorSeconds(dir));

  double search_s = 1e30;
  for (int i = 0; i < 3; ++i) {
    std::int64_t found = 0;
    search_s = std::min(search_s, SearchOnlySeconds(&found));
    if (found != count) state.SkipWithError("the search did not report every file");
  }

  double best_s = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t listed = ReadOnce(nullptr);
    best_s = std::min(
        best_s, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (listed != count) {
      state.SkipWithError("ReadEntries did not list every file");
      break;
    }
  }
  std::filesystem::current_path(saved_cwd);

  state.counters["floor_ms"] = floor_s * 1e3;
  state.counters["best_ms"] = best_s * 1e3;
  state.counters["ratio_to_floor"] = best_s / floor_s;
  state.counters["search_only_ms"] = search_s * 1e3;
  state.counters["search_ratio_to_floor"] = search_s / floor_s;
  state.counters["ns_per_entry"] = best_s * 1e9 / static_cast<double>(count);
  if (count >= 1000000) {
    const PeakFigures peak = MeasurePeak(dir, count);
    state.counters["peak_rss_B_per_entry"] = peak.rss_growth_per_entry;
    state.counters["arena_B_per_entry"] = peak.arena_per_entry;
  }
}

// Plain 8.3-style names, which claim themselves.
void BM_ReadEntries(benchmark::State& state) {
  ReadEntriesOf(state, bench::NameKind::kPlain);
}
// Long names that all need an alias of one basis.
void BM_ReadEntriesSharedBasis(benchmark::State& state) {
  ReadEntriesOf(state, bench::NameKind::kSharedBasis);
}

BENCHMARK(BM_ReadEntries)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
// A million entries take close to a second a read; three reads give the best a chance.
BENCHMARK(BM_ReadEntries)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadEntriesSharedBasis)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadEntriesSharedBasis)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor on its own: one opendir/readdir pass over the same directory.
void BM_ReaddirFloor(benchmark::State& state) {
  const std::string dir = bench::BenchDirectory(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::ReaddirFloorSeconds(dir));
}
BENCHMARK(BM_ReaddirFloor)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kPeakChildFlag) == 0) {
    return PeakChild(argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
