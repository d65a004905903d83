// slow_fs: a FUSE file system for tests of folders that answer slowly or never, the way a
// network or FUSE folder can. It holds one folder, its root, with files f0000000.txt,
// f0000001.txt, ... and answers every request at once, except the reading of the root folder:
// each part of it waits a while first, or, with --hang, never comes.
//
// Usage: slow_fs [--entries N] [--delay-ms D] [--hang] MOUNTPOINT
//   --entries N    files in the folder (default 2000)
//   --delay-ms D   milliseconds each part of the folder's reading waits (default 0)
//   --hang         the folder's reading never answers (until the reader gives up or is killed)
//
// It runs in the foreground until it is unmounted or ends on SIGTERM, which unmounts it.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the command line asked for.
struct SlowFs {
  long entries = 2000;  // files in the root folder
  long delay_ms = 0;    // the wait of each part of the folder's reading
  bool hang = false;    // the folder's reading never answers
};

SlowFs slow_fs;

// The name of file i.
std::string NameOf(long i) {
  char name[32];
  std::snprintf(name, sizeof name, "f%07ld.txt", i);
  return name;
}

// The file number a path names, or -1 for none.
long FileOf(const char* path) {
  if (path[0] != '/' || std::strlen(path) != 13 || path[1] != 'f') return -1;
  char* end = nullptr;
  const long i = std::strtol(path + 2, &end, 10);
  if (end != path + 9 || std::strcmp(end, ".txt") != 0 || i < 0 || i >= slow_fs.entries) return -1;
  return i;
}

// Waits ms milliseconds, or until the request is interrupted (the reader was killed or gave up);
// true when it was.
bool WaitOrInterrupted(long ms) {
  for (long waited = 0; waited < ms || slow_fs.hang; waited += 10) {
    if (fuse_interrupted()) return true;
    const timespec ten_ms{0, 10'000'000};
    nanosleep(&ten_ms, nullptr);
  }
  return fuse_interrupted();
}

// libfuse interrupts a request's thread with SIGUSR1; it must wake the thread's wait, not end the
// file system, whose handler libfuse installs only for an intr option given at the mount.
void OnInterrupt(int) {}

void* Init(fuse_conn_info*, fuse_config* config) {
  config->intr = 1;  // a request whose reader goes away is interrupted
  config->kernel_cache = 1;
  return nullptr;
}

int GetAttr(const char* path, struct stat* status, fuse_file_info*) {
  std::memset(status, 0, sizeof *status);
  if (std::strcmp(path, "/") == 0) {
    status->st_mode = S_IFDIR | 0755;
    status->st_nlink = 2;
    return 0;
  }
  if (FileOf(path) < 0) return -ENOENT;
  status->st_mode = S_IFREG | 0644;
  status->st_nlink = 1;
  return 0;
}

// The folder's reading, a part at a time from offset: each part waits first, and holds as many
// entries as fit in the reader's buffer.
int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info*,
            fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOTDIR;
  if (WaitOrInterrupted(slow_fs.delay_ms)) return -EINTR;
  struct stat file {};
  file.st_mode = S_IFREG | 0644;
  for (off_t i = offset; i < slow_fs.entries + 2; ++i) {
    const std::string name = i == 0 ? "." : i == 1 ? ".." : NameOf(static_cast<long>(i - 2));
    file.st_mode = i < 2 ? S_IFDIR | 0755 : S_IFREG | 0644;
    if (fill(buffer, name.c_str(), &file, i + 1, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int Open(const char* path, fuse_file_info*) {
  return FileOf(path) >= 0 ? 0 : -ENOENT;
}

int Read(const char*, char*, size_t, off_t, fuse_file_info*) {
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> fuse_args = {argv[0], const_cast<char*>("-f")};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--entries" && i + 1 < argc) {
      slow_fs.entries = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--delay-ms" && i + 1 < argc) {
      slow_fs.delay_ms = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--hang") {
      slow_fs.hang = true;
    } else {
      fuse_args.push_back(argv[i]);
    }
  }
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGUSR1, &interrupt, nullptr);
  fuse_operations operations{};
  operations.init = &Init;
  operations.getattr = &GetAttr;
  operations.readdir = &ReadDir;
  operations.open = &Open;
  operations.read = &Read;
  int fuse_argc = static_cast<int>(fuse_args.size());
  return fuse_main(fuse_argc, fuse_args.data(), &operations, nullptr);
}
