// Program end and fatal run-time errors: the terminal is handed back once, then the report
// goes straight to file descriptor 2 so that it comes out whatever state stdio is in; and
// WriteAll, the one routine that writes a whole buffer to a descriptor, for that report and for
// the layers above.
#include <dlfcn.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "dos/dos.h"

extern "C" char __executable_start;  // first byte of the program image, provided by the linker

namespace dos {
namespace {

// The run time's end-of-program state.
struct RuntimeState {
  std::atomic<void (*)()> hand_back{nullptr};  // the routine that restores the terminal
  std::atomic<bool> handed_back{false};        // true once the hand-back has been started
};

RuntimeState runtime;

// Offset of an address from the start of the image (executable or library) that holds it.
std::uintptr_t ImageOffsetOf(const void* address) {
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    return where - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  const auto base = reinterpret_cast<std::uintptr_t>(&__executable_start);
  return where >= base ? where - base : where;
}

}  // namespace

bool WriteAll(int fd, const void* bytes, std::size_t length, WriteWait may_wait, void* context) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = write(fd, next, length);
    if (written > 0) {
      next += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno != EAGAIN) return false;
    const int wait_ms = may_wait != nullptr ? may_wait(context) : -1;
    if (may_wait != nullptr && wait_ms < 0) return false;
    pollfd room{fd, POLLOUT, 0};
    poll(&room, 1, wait_ms);
  }
  return true;
}

void SetHandBack(void (*hand_back)()) {
  runtime.hand_back.store(hand_back);
}

void HandBackNow() {
  if (runtime.handed_back.exchange(true)) return;
  if (void (*hand_back)() = runtime.hand_back.load()) hand_back();
}

void Halt(int exit_code) {
  HandBackNow();
  std::exit(exit_code);
}

std::string FormatRunErrorReport(std::uint8_t code, const void* address) {
  const std::uintptr_t offset = ImageOffsetOf(address);
  char line[40];
  std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\n", unsigned{code},
                static_cast<unsigned>((offset >> 16) & 0xFFFF),
                static_cast<unsigned>(offset & 0xFFFF));
  return line;
}

void RunErrorAt(std::uint8_t code, const void* address) {
  HandBackNow();
  // A closed standard error must not turn the exit code into a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::string report = FormatRunErrorReport(code, address);
  // A terminal left without output processing would not return the carriage at the line end.
  termios modes{};
  if (isatty(STDERR_FILENO) && tcgetattr(STDERR_FILENO, &modes) == 0 &&
      ((modes.c_oflag & OPOST) == 0 || (modes.c_oflag & ONLCR) == 0)) {
    report.back() = '\r';
    report.push_back('\n');
  }
  std::fflush(stdout);
  WriteAll(STDERR_FILENO, report.data(), report.size());
  std::exit(code);
}

__attribute__((noinline)) void RunError(std::uint8_t code) {
  // The return address minus one lies inside the call instruction, so within the caller.
  RunErrorAt(code, static_cast<const char*>(__builtin_return_address(0)) - 1);
}

}  // namespace dos
