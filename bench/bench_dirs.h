// The benchmarks' large directories and the floor they are measured against.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {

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

// The directory of count empty files "f0000001.txt".. (lower-case 8.3-style names, as a DOS
// user's files look on the host), created in shuffled order once under /tmp and reused by
// later runs while it still holds exactly count entries.
inline std::string BenchDirectory(std::int64_t count) {
  const std::string dir = "/tmp/dirpick_bench_" + std::to_string(count);
  if (CountEntries(dir) == count) return dir;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::vector<std::int64_t> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), std::int64_t{1});
  std::shuffle(order.begin(), order.end(), std::mt19937_64(20240601));
  char name[64];
  for (std::int64_t n : order) {
    std::snprintf(name, sizeof name, "%s/f%07lld.txt", dir.c_str(), static_cast<long long>(n));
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
