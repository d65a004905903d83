// The directory search over large real directories of empty files with 8.3-like names,
// against the floor of a plain readdir pass over the same directory; the peak memory of the
// name table per entry is reported beside the times.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_dirs.h"
#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace {

// The benchmark's directories and what the passes measured.
struct BenchState {
  std::map<std::int64_t, std::string> dirs;       // entry count -> directory
  std::map<std::int64_t, double> floor_seconds;   // mean of the readdir passes
  std::map<std::int64_t, double> find_seconds;    // mean of the find first / next passes
  std::map<std::int64_t, double> peak_per_entry;  // name table bytes at most, per entry
};

BenchState results;

// The directory of count empty files "f0000001.txt" and on, made on first use.
const std::string& DirectoryOf(std::int64_t count) {
  auto found = results.dirs.find(count);
  if (found != results.dirs.end()) return found->second;
  return results.dirs[count] = bench::BenchDirectory(count);
}

// The floor on its own.
void BM_ReaddirFloor(benchmark::State& state) {
  const std::string& dir = DirectoryOf(state.range(0));
  for (auto _ : state)
    bench::ReaddirFloorSeconds(dir);
}

// One find first / find next pass with "*.*" and attribute 0 over the same directory.
void BM_FindPass(benchmark::State& state) {
  const std::string& dir = DirectoryOf(state.range(0));
  char old_cwd[PATH_MAX];
  if (getcwd(old_cwd, sizeof old_cwd) == nullptr || chdir(dir.c_str()) != 0) {
    state.SkipWithError("cannot enter the directory");
    return;
  }
  dos::internal::ResetNameTablePeak();
  const std::size_t base = dos::internal::NameTableBytesInUse();
  // A floor pass runs (untimed) beside every find pass, so that the ratio compares passes
  // made under the same load of the machine.
  double total = 0;
  double floor_total = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    floor_total += bench::ReaddirFloorSeconds(dir);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    dos::SearchRec rec;
    found = 0;
    for (std::uint8_t status = dos::FindFirst("*.*", 0, rec); status == dos::kDosOk;
         status = dos::FindNext(rec)) {
      benchmark::DoNotOptimize(rec.Name[0]);
      ++found;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (chdir(old_cwd) != 0) std::perror("chdir");
  if (found != state.range(0)) state.SkipWithError("the search did not list every entry");
  const double per_entry =
      static_cast<double>(dos::internal::NameTablePeakBytes() - base) / static_cast<double>(found);
  const auto iterations = static_cast<double>(state.iterations());
  results.find_seconds[state.range(0)] = total / iterations;
  results.floor_seconds[state.range(0)] = floor_total / iterations;
  results.peak_per_entry[state.range(0)] = per_entry;
  state.counters["floor_ms"] = floor_total / iterations * 1e3;
  state.counters["ratio"] = total / floor_total;
  state.counters["table_peak_bytes_per_entry"] = per_entry;
}

BENCHMARK(BM_ReaddirFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaddirFloor)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPass)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%10s %12s %12s %8s %22s\n", "entries", "readdir ms", "find ms", "ratio",
              "table bytes per entry");
  for (const auto& [count, find] : results.find_seconds) {
    const auto floor = results.floor_seconds.find(count);
    if (floor == results.floor_seconds.end()) continue;
    std::printf("%10lld %12.2f %12.2f %8.2f %22.1f\n", static_cast<long long>(count),
                floor->second * 1e3, find * 1e3, find / floor->second,
                results.peak_per_entry[count]);
  }
  return 0;
}
