// The directory search over large real directories of empty files, with 8.3-like names or
// with long names that all share one alias basis, against the floor of a plain readdir pass
// over the same directory; the peak memory of the name table per entry is reported beside
// the times.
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
#include <utility>

#include "bench/bench_dirs.h"
#include "dos/dos.h"
#include "dos/name_table/name_table.h"

namespace {

// One directory of the benchmark: its kind of names and its entry count.
using DirKey = std::pair<bench::NameKind, std::int64_t>;

// The benchmark's directories and what the passes measured.
struct BenchState {
  std::map<DirKey, std::string> dirs;       // kind and entry count -> directory
  std::map<DirKey, double> floor_seconds;   // mean of the readdir passes
  std::map<DirKey, double> find_seconds;    // mean of the find first / next passes
  std::map<DirKey, double> peak_per_entry;  // name table bytes at most, per entry
};

BenchState results;

// The directory of count empty files of the kind of names, made on first use.
const std::string& DirectoryOf(bench::NameKind kind, std::int64_t count) {
  const DirKey key{kind, count};
  auto found = results.dirs.find(key);
  if (found != results.dirs.end()) return found->second;
  return results.dirs[key] = bench::BenchDirectory(count, kind);
}

// The floor on its own.
void BM_ReaddirFloor(benchmark::State& state) {
  const std::string& dir = DirectoryOf(bench::NameKind::kPlain, state.range(0));
  for (auto _ : state)
    bench::ReaddirFloorSeconds(dir);
}

// One find first / find next pass with "*.*" and attribute 0 over a directory of the kind of
// names.
void FindPassOver(benchmark::State& state, bench::NameKind kind) {
  const DirKey key{kind, state.range(0)};
  const std::string& dir = DirectoryOf(kind, state.range(0));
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
  results.find_seconds[key] = total / iterations;
  results.floor_seconds[key] = floor_total / iterations;
  results.peak_per_entry[key] = per_entry;
  state.counters["floor_ms"] = floor_total / iterations * 1e3;
  state.counters["ratio"] = total / floor_total;
  state.counters["table_peak_bytes_per_entry"] = per_entry;
  state.counters["ns_per_entry"] = total / iterations * 1e9 / static_cast<double>(found);
}

// Plain 8.3-style names, which claim themselves.
void BM_FindPass(benchmark::State& state) {
  FindPassOver(state, bench::NameKind::kPlain);
}
// Long names that all need an alias of one basis.
void BM_FindPassSharedBasis(benchmark::State& state) {
  FindPassOver(state, bench::NameKind::kSharedBasis);
}

BENCHMARK(BM_ReaddirFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaddirFloor)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPass)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPassSharedBasis)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPassSharedBasis)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-13s %10s %12s %12s %8s %12s %22s\n", "names", "entries", "readdir ms", "find ms",
              "ratio", "ns per entry", "table bytes per entry");
  for (const auto& [key, find] : results.find_seconds) {
    const auto floor = results.floor_seconds.find(key);
    if (floor == results.floor_seconds.end()) continue;
    const auto& [kind, count] = key;
    std::printf("%-13s %10lld %12.2f %12.2f %8.2f %12.1f %22.1f\n",
                kind == bench::NameKind::kPlain ? "plain" : "shared basis",
                static_cast<long long>(count), floor->second * 1e3, find * 1e3,
                find / floor->second, find * 1e9 / static_cast<double>(count),
                results.peak_per_entry[key]);
  }
  return 0;
}
