// Fault injection for the real program, loaded with LD_PRELOAD. Each fault is off unless its
// environment variable is set when the program starts:
//
//   DIRPICK_FAULT_TTY_WRITE_TRIGGER=path  once a file exists at path, every write to a
//                                         descriptor opened on /dev/tty fails with EIO (other
//                                         descriptors, standard error too, keep working)
//   DIRPICK_FAULT_RESERVE_LIMIT=bytes     anonymous MAP_NORESERVE reservations (the entry
//                                         arena's) and their in-place growth are refused
//                                         beyond this many bytes, as by a system out of
//                                         address space
//   DIRPICK_FAULT_BLOCK_SIGHUP=1          SIGHUP is blocked before main, as a launcher that
//                                         masks it would leave it
//   DIRPICK_FAULT_LOG_DIRECTORIES=path    the path of every directory the program opens to
//                                         read (open with O_DIRECTORY) is appended to the file
//                                         at path, a line each: which folders it lists
//
// Only calls the program makes itself pass through here; the C library's own mappings (for
// malloc) do not. Everything on the write path is async-signal-safe, since the program writes
// to its terminal from signal handlers.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace {

using OpenFn = int (*)(const char*, int, ...);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
using MremapFn = void* (*)(void*, size_t, size_t, int, ...);

// The shim's record: the real functions, the faults asked for and what it has seen.
struct ShimState {
  OpenFn real_open = nullptr;
  OpenFn real_open64 = nullptr;
  WriteFn real_write = nullptr;
  MmapFn real_mmap = nullptr;
  MremapFn real_mremap = nullptr;
  char write_trigger[4096] = {};            // path whose existence makes tty writes fail; "" off
  std::size_t reserve_limit = 0;            // bytes; 0 off
  char directory_log[4096] = {};            // file the directories opened are logged to; "" off
  std::atomic<int> tty_fd{-1};              // the descriptor last opened on /dev/tty
  std::atomic<void*> reservation{nullptr};  // the last MAP_NORESERVE range handed out
};

ShimState shim;

// Looks up the next definition of a symbol (the C library's).
template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Looks the real functions up and reads the environment once, before main, so that nothing on
// the write path needs dlsym or getenv later. (Each wrapper still looks its function up itself
// if it runs before this, from another library's start-up code.)
__attribute__((constructor)) void SetUpShim() {
  shim.real_open = Next<OpenFn>("open");
  shim.real_open64 = Next<OpenFn>("open64");
  shim.real_write = Next<WriteFn>("write");
  shim.real_mmap = Next<MmapFn>("mmap");
  shim.real_mremap = Next<MremapFn>("mremap");
  if (const char* trigger = getenv("DIRPICK_FAULT_TTY_WRITE_TRIGGER")) {
    strncpy(shim.write_trigger, trigger, sizeof shim.write_trigger - 1);
  }
  if (const char* log = getenv("DIRPICK_FAULT_LOG_DIRECTORIES")) {
    strncpy(shim.directory_log, log, sizeof shim.directory_log - 1);
  }
  if (const char* limit = getenv("DIRPICK_FAULT_RESERVE_LIMIT")) {
    shim.reserve_limit = static_cast<std::size_t>(strtoull(limit, nullptr, 10));
  }
  if (const char* block = getenv("DIRPICK_FAULT_BLOCK_SIGHUP"); block && *block == '1') {
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hup, nullptr);
  }
}

// Appends a directory's path to the directory log, when there is one.
void LogDirectory(const char* path) {
  if (shim.directory_log[0] == '\0' || path == nullptr) return;
  if (shim.real_open == nullptr) shim.real_open = Next<OpenFn>("open");
  if (shim.real_write == nullptr) shim.real_write = Next<WriteFn>("write");
  const int log =
      shim.real_open(shim.directory_log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (log < 0) return;
  shim.real_write(log, path, strlen(path));
  shim.real_write(log, "\n", 1);
  close(log);
}

// Notes a descriptor just opened: the controlling terminal, or a directory opened to be read.
int NoteOpened(const char* path, int flags, int fd) {
  if (fd >= 0 && path != nullptr && strcmp(path, "/dev/tty") == 0) shim.tty_fd.store(fd);
  if (fd >= 0 && (flags & O_DIRECTORY) != 0) LogDirectory(path);
  return fd;
}

// The mode argument of an open call, present only when the flags create a file.
mode_t ModeOf(int flags, va_list args) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(args, int));
  }
  return 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (shim.real_open == nullptr) shim.real_open = Next<OpenFn>("open");
  return NoteOpened(path, flags, shim.real_open(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (shim.real_open64 == nullptr) shim.real_open64 = Next<OpenFn>("open64");
  return NoteOpened(path, flags, shim.real_open64(path, flags, mode));
}

ssize_t write(int fd, const void* bytes, size_t length) {
  if (shim.write_trigger[0] != '\0' && fd == shim.tty_fd.load() &&
      access(shim.write_trigger, F_OK) == 0) {
    errno = EIO;
    return -1;
  }
  if (shim.real_write == nullptr) shim.real_write = Next<WriteFn>("write");
  return shim.real_write(fd, bytes, length);
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  const bool reservation = (flags & MAP_NORESERVE) != 0 && (flags & MAP_ANONYMOUS) != 0;
  if (reservation && shim.reserve_limit != 0 && length > shim.reserve_limit) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  if (shim.real_mmap == nullptr) shim.real_mmap = Next<MmapFn>("mmap");
  void* range = shim.real_mmap(address, length, protection, flags, fd, offset);
  if (reservation && range != MAP_FAILED) shim.reservation.store(range);
  return range;
}

void* mremap(void* old_address, size_t old_size, size_t new_size, int flags, ...) {
  if (old_address == shim.reservation.load() && shim.reserve_limit != 0 &&
      new_size > shim.reserve_limit) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  void* new_address = nullptr;
  if ((flags & MREMAP_FIXED) != 0) {
    va_list args;
    va_start(args, flags);
    new_address = va_arg(args, void*);
    va_end(args);
  }
  if (shim.real_mremap == nullptr) shim.real_mremap = Next<MremapFn>("mremap");
  void* range = shim.real_mremap(old_address, old_size, new_size, flags, new_address);
  if (old_address == shim.reservation.load() && range != MAP_FAILED) {
    shim.reservation.store(range);
  }
  return range;
}

}  // extern "C"
