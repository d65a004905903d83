// The terminal backend's signal handlers and its hand-back: the terminal restored on every way
// out (a stop, an ending signal, a lost terminal, the program's end) within a short time, and
// the bytes that do it. Everything a handler reaches is async-signal-safe.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "console/renderer_internal.h"
#include "console/terminal_internal.h"
#include "dos/dos.h"

namespace console {

namespace {

// Signals whose default action ends the program (SIGINT aside, which is the break key): the
// terminal is handed back, then the signal is raised again with its default action, so the
// program ends with that signal's own status. The real-time signals, which end it too, are
// added from SIGRTMIN to SIGRTMAX where the handlers are installed. SIGKILL cannot be caught.
constexpr int kEndingSignals[] = {
    SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGSEGV, SIGBUS,  SIGFPE,
    SIGILL,  SIGABRT, SIGSYS,    SIGTRAP, SIGXCPU, SIGXFSZ, SIGUSR1,
    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
};

// An alternate stack, so that the hand-back still runs after a stack overflow.
alignas(16) char signal_stack[64 * 1024];

// How long WriteInTime may still wait: its deadline and what may bring one on.
struct WriteLimit {
  std::int64_t deadline_ms;  // monotonic time; -1 none yet
  bool (*hurry)();           // asked while there is no deadline; nullptr never
};

// dos::WriteAll's question whenever the terminal is full: a wait of 100 ms at most, cut to what
// is left before the deadline, which hurry brings on (kHandBackWriteMs from when it first says
// yes); -1, giving the write up, once the deadline has passed. Async-signal-safe.
int MayWaitMs(void* context) {
  WriteLimit& limit = *static_cast<WriteLimit*>(context);
  if (limit.deadline_ms < 0 && limit.hurry != nullptr && limit.hurry()) {
    limit.deadline_ms = NowMs() + kHandBackWriteMs;
  }
  int wait_ms = 100;
  if (limit.deadline_ms >= 0) {
    const std::int64_t left = limit.deadline_ms - NowMs();
    if (left <= 0) return -1;
    wait_ms = static_cast<int>(left < wait_ms ? left : wait_ms);
  }
  return wait_ms;
}

// Wakes WaitKey from a signal handler. Async-signal-safe.
void WakeUp() {
  const int saved_errno = errno;
  const char byte = 'w';
  if (terminal.wake_write_fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(terminal.wake_write_fd, &byte, 1);
  }
  errno = saved_errno;
}

// True when two sets of modes agree in every flag and control character. Async-signal-safe.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// True when the terminal still has the raw modes the program set: nobody (a shell after a stop,
// another program) has set modes of its own since. Async-signal-safe.
bool RawModesStillOn() {
  termios now{};
  return terminal.raw_on && tcgetattr(terminal.tty_fd, &now) == 0 &&
         SameModes(now, terminal.raw_modes);
}

// Restores the terminal's modes, colours and cursor: the modes first, then the bytes, which are
// given up when the terminal does not take them within a short time. In the foreground that is
// all of it, as the program found the terminal. From a background process group (started with
// &, sent on with bg, run by timeout) the terminal belongs to another program, whose modes and
// screen are not to be touched: only what the program itself changed and the terminal still
// shows is undone, and SIGTTOU is blocked meanwhile, since a change of modes (or a write, under
// stty tostop) would otherwise stop the program there, which then could not end. The final
// hand-back runs once; the one for a stop (Ctrl-Z) may run again after each resume.
// Async-signal-safe.
void RestoreTerminal(bool final) {
  if (final && terminal.handed_back.exchange(true)) return;
  if (terminal.tty_fd < 0) return;
  const int saved_errno = errno;
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  const bool foreground = InForeground();
  if (foreground || RawModesStillOn()) tcsetattr(terminal.tty_fd, TCSANOW, &terminal.saved_modes);
  terminal.raw_on = 0;
  char bytes[kHandBackBytes];
  std::size_t length = 0;
  if (foreground) {
    int height = 0;
    int width = 0;
    TerminalSizeNow(height, width);
    length = FormatHandBack(terminal.renderer, height, width, bytes, sizeof bytes);
  } else {
    length = FormatBackgroundHandBack(terminal.renderer, bytes, sizeof bytes);
  }
  if (length > 0) WriteInTime(terminal.tty_fd, bytes, length, NowMs() + kHandBackWriteMs);
  NoteHandedBack(terminal.renderer);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved_errno;
}

// Notes a resume, for the program to redraw (and, after a stop's hand-back, to take the terminal
// back) once the handlers have returned. Async-signal-safe.
void ResumeTerminal() {
  terminal.resume_pending = 1;
  WakeUp();
}

// SIGINT: the break key.
void OnInterrupt(int) {
  NoteBreak();
  terminal.break_pending = 1;
  WakeUp();
}

// SIGWINCH: the terminal's size changed.
void OnResize(int) {
  terminal.resize_pending = 1;
  WakeUp();
}

void InstallHandler(int sig, void (*handler)(int), int flags);

// SIGTSTP: hand the terminal back, stop, and set it up again once continued.
void OnSuspend(int) {
  if (!terminal.handed_back.load()) {
    terminal.suspended = 1;
    RestoreTerminal(false);
  }
  signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  InstallHandler(SIGTSTP, &OnSuspend, SA_RESTART);
  ResumeTerminal();
}

// SIGCONT: continued (also after a stop that did not go through SIGTSTP).
void OnContinue(int) {
  ResumeTerminal();
}

// The ending signals: hand back, then end by the signal's default action.
void OnEndingSignal(int sig) {
  RestoreTerminal(true);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns (a fault recurs at once)
}

// Installs a signal handler with the given flags. Async-signal-safe.
void InstallHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

// Calls f for every signal that ends the program by default, SIGINT aside.
template <typename F>
void ForEachEndingSignal(F f) {
  for (int sig : kEndingSignals)
    f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    f(sig);
}

// Appends text into a fixed buffer; returns the new length.
std::size_t PutText(std::string_view text, char* out, std::size_t length, std::size_t capacity) {
  for (char c : text) {
    if (length >= capacity) break;
    out[length++] = c;
  }
  return length;
}

}  // namespace

bool WriteInTime(int fd, const char* bytes, std::size_t length, std::int64_t deadline_ms,
                 bool (*hurry)()) {
  WriteLimit limit{deadline_ms, hurry};
  return dos::WriteAll(fd, bytes, length, &MayWaitMs, &limit);
}

void TerminalSizeNow(int& height, int& width) {
  winsize size{};
  height = 0;
  width = 0;
  if (ioctl(terminal.tty_fd, TIOCGWINSZ, &size) == 0) {
    height = size.ws_row;
    width = size.ws_col;
  }
}

void InstallHandlers() {
  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  sigaltstack(&stack, nullptr);
  InstallHandler(SIGINT, &OnInterrupt, SA_RESTART);
  InstallHandler(SIGWINCH, &OnResize, SA_RESTART);
  InstallHandler(SIGTSTP, &OnSuspend, SA_RESTART);
  InstallHandler(SIGCONT, &OnContinue, SA_RESTART);
  ForEachEndingSignal([](int sig) {
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    InstallHandler(sig, &OnEndingSignal, SA_ONSTACK);
  });
}

void UninstallHandlers() {
  // Only the backend's own handlers go: a start that gives up before it installed them leaves
  // the program's as they were.
  const auto uninstall = [](int sig, void (*handler)(int)) {
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == handler) {
      signal(sig, SIG_DFL);
    }
  };
  uninstall(SIGINT, &OnInterrupt);
  uninstall(SIGWINCH, &OnResize);
  uninstall(SIGTSTP, &OnSuspend);
  uninstall(SIGCONT, &OnContinue);
  ForEachEndingSignal([&uninstall](int sig) { uninstall(sig, &OnEndingSignal); });
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  sigaltstack(&none, nullptr);
}

void EndForLostTerminal() {
  RestoreTerminal(true);
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

void TakeTerminalBack() {
  if (!terminal.suspended || terminal.handed_back.load()) return;
  // Cleared first: a stop that comes meanwhile sets it again, and raw mode is set once more.
  terminal.suspended = 0;
  if (tcsetattr(terminal.tty_fd, TCSANOW, &terminal.raw_modes) == 0) terminal.raw_on = 1;
}

bool InForeground() {
  return tcgetpgrp(terminal.tty_fd) == getpgrp();
}

void HandBackTerminal() {
  if (terminal.handed_back.load() || terminal.tty_fd < 0) return;
  // The answers to a query about the cursor are waited for a short time, so that the hand-back
  // knows how to leave it and no answer reaches the shell as typed text after the end.
  if (terminal.renderer.answers_awaited && InForeground()) AwaitAnswers(kAnswerWaitMs);
  // What the program showed last is what stays in view; a terminal that has stopped reading
  // gets a short time for it, then the hand-back goes on without. A screen that the hand-back
  // leaves or erases needs no last update, and neither does a terminal that another program
  // has in the foreground now.
  if (KeepsScreenShown(terminal.renderer.use) && InForeground() && RenderUpdate()) {
    WriteInTime(terminal.tty_fd, terminal.frame.data(), terminal.frame.size(),
                NowMs() + kFinalUpdateMs);
  }
  RestoreTerminal(true);
}

std::size_t FormatBackgroundHandBack(const Renderer& renderer, char* out, std::size_t capacity) {
  const Renderer& r = renderer;
  if (!r.drawn || r.modes_pending) return 0;
  std::size_t n = 0;
  if (r.use.mouse) n = PutText(kMouseOff, out, n, capacity);
  if (UsesAlternateScreen(r.use))
    n = PutText(SwitchString(r.use.leave_alternate), out, n, capacity);
  n = PutText("\x1b[0m", out, n, capacity);
  if (r.term_cursor_shown != (r.found_cursor_shown == 0 ? 0 : 1)) {
    n = PutText(CursorAsFound(r), out, n, capacity);
  }
  return n;
}

std::size_t FormatHandBack(const Renderer& renderer, int terminal_rows, int terminal_columns,
                           char* out, std::size_t capacity) {
  const Renderer& r = renderer;
  // Until the first frame after the start or a resume, the modes are not on and the terminal
  // shows nothing of the program's that the hand-back would have to take away.
  const bool modes_on = !r.modes_pending;
  std::size_t n = 0;
  if (r.use.mouse && modes_on) n = PutText(kMouseOff, out, n, capacity);
  if (UsesAlternateScreen(r.use)) {
    // The colours and the cursor come after the switch: leaving may bring back the cursor's
    // state from the time the alternate screen was entered, its visibility included on some
    // terminals, and whatever hid it then must not hide it now.
    if (modes_on) n = PutText(SwitchString(r.use.leave_alternate), out, n, capacity);
    n = PutText("\x1b[0m", out, n, capacity);
    return PutText(CursorAsFound(r), out, n, capacity);
  }
  if (r.use.clear_at_end) {
    n = PutText("\x1b[0m", out, n, capacity);
    if (modes_on) {
      n = PutText(kEraseInPlace, out, n, capacity);
    }
    return PutText(CursorAsFound(r), out, n, capacity);
  }
  // Nothing of the program's is in view yet: the cursor stays where it is.
  if (!r.drawn) {
    n = PutText("\x1b[0m", out, n, capacity);
    return PutText(CursorAsFound(r), out, n, capacity);
  }
  const int rows = terminal_rows > 0 ? terminal_rows : r.terminal_rows;
  const int columns = terminal_columns > 0 ? terminal_columns : r.terminal_columns;
  const bool too_small = IsTooSmall(r, rows, columns);
  const std::string_view hint = NoticeHintFor(r.use, rows, columns);
  if (too_small && !r.notice_shown) {
    n = PutText(kResetAndClear, out, n, capacity);
    char notice[kNoticeBytes];
    n = PutText(std::string_view(notice, FormatNotice(r, columns, notice, sizeof notice)), out, n,
                capacity);
    if (!hint.empty()) {
      n = PutText("\r\n", out, n, capacity);
      n = PutText(hint, out, n, capacity);
    }
  }
  n = PutText("\x1b[0m", out, n, capacity);
  n = PutText(CursorAsFound(r), out, n, capacity);
  int target_row = 0;  // 0-based row that the cursor goes to
  if (too_small || r.notice_shown) {
    target_row = hint.empty() ? 1 : 2;
  } else if (r.front_known) {
    // A cell counts as blank when it shows as a blank in 07h would: on the monochrome adapter
    // that includes the attributes that show the same (and every invisible cell).
    const Display blank = DisplayOf(r.color_mode, 0x20, 0x07);
    for (int row = r.screen_rows - 1; row >= 0 && target_row == 0; --row) {
      for (int column = 0; column < r.screen_columns; ++column) {
        const int i = row * r.screen_columns + column;
        const bool is_blank = IsBlankGlyph(r.front_glyph[i]) && r.front_style[i] == blank.style;
        if (!is_blank) {
          target_row = row + 1;
          break;
        }
      }
    }
  }
  const int last_row = (rows < r.screen_rows && rows > 0 ? rows : r.screen_rows) - 1;
  const bool below_last = target_row > last_row;
  // The rows of a screen in view count from where it stands on the terminal; the notice
  // stands at the top.
  const int offset = too_small || r.notice_shown ? 0 : r.offset_row;
  n = PutText("\x1b[", out, n, capacity);
  n = PutNumber(offset + (below_last ? last_row : target_row) + 1, out, n, capacity);
  n = PutText("H", out, n, capacity);
  if (below_last) n = PutText("\r\n", out, n, capacity);
  return n;
}

}  // namespace console
