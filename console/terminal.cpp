// The real terminal backend: raw mode on /dev/tty, the renderer's bytes written in one go, keys
// read through the key parser, and the terminal handed back on every way out.
#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/key_parser.h"
#include "console/renderer.h"
#include "dos/dos.h"

// Last: the terminfo header defines many short lower-case macros.
#include <term.h>

namespace console {

namespace {

// Signals after which the program ends: the terminal is handed back, then the signal is
// raised again with its default action.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL,  SIGABRT};

// The backend's record.
struct TerminalState {
  int tty_fd = -1;        // the controlling terminal, read and written
  termios saved_modes{};  // the modes found at start, restored at the end
  termios raw_modes{};    // the modes used while the program runs
  int wake_read_fd = -1;  // self-pipe: signal handlers write, WaitKey polls
  int wake_write_fd = -1;
  int esc_delay_ms = kDefaultEscDelayMs;
  Renderer renderer;                         // what the terminal shows
  KeyParser parser;                          // keys begun but not finished
  std::vector<KeyEvent> keys;                // keys decoded and not yet handed out
  std::size_t next_key = 0;                  // index of the next key in keys
  std::string frame;                         // the bytes of one update, reused
  volatile sig_atomic_t break_pending = 0;   // Ctrl-C came; WaitKey reports it
  volatile sig_atomic_t resize_pending = 0;  // the terminal's size changed
  volatile sig_atomic_t resume_pending = 0;  // continued after a stop: redraw in full
  volatile sig_atomic_t suspended = 0;       // handed back for a stop, raw mode to set again
  std::atomic<bool> handed_back{false};      // the final hand-back has run
};

TerminalState g_term;

// An alternate stack, so that the hand-back still runs after a stack overflow.
alignas(16) char g_signal_stack[64 * 1024];

// Writes all bytes to a descriptor; false when the write fails. Async-signal-safe.
bool WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd pfd{fd, POLLOUT, 0};
      poll(&pfd, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// Wakes WaitKey from a signal handler. Async-signal-safe.
void WakeUp() {
  const int saved_errno = errno;
  const char byte = 'w';
  if (g_term.wake_write_fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(g_term.wake_write_fd, &byte, 1);
  }
  errno = saved_errno;
}

// Restores the terminal's modes, colours and cursor. The final hand-back runs once; the one
// for a stop (Ctrl-Z) may run again after each resume. Async-signal-safe.
void RestoreTerminal(bool final) {
  if (final && g_term.handed_back.exchange(true)) return;
  if (g_term.tty_fd < 0) return;
  const int saved_errno = errno;
  char bytes[64];
  const std::size_t length = FormatHandBack(g_term.renderer, bytes, sizeof bytes);
  WriteAll(g_term.tty_fd, bytes, length);
  tcsetattr(g_term.tty_fd, TCSANOW, &g_term.saved_modes);
  errno = saved_errno;
}

// Sets raw mode again after a stop, unless the program is ending. Async-signal-safe.
void ResumeTerminal() {
  if (g_term.suspended && !g_term.handed_back.load()) {
    tcsetattr(g_term.tty_fd, TCSANOW, &g_term.raw_modes);
    g_term.suspended = 0;
  }
  g_term.resume_pending = 1;
  WakeUp();
}

// SIGINT: the break key.
void OnInterrupt(int) {
  NoteBreak();
  g_term.break_pending = 1;
  WakeUp();
}

// SIGWINCH: the terminal's size changed.
void OnResize(int) {
  g_term.resize_pending = 1;
  WakeUp();
}

void InstallHandler(int sig, void (*handler)(int), int flags);

// SIGTSTP: hand the terminal back, stop, and set it up again once continued.
void OnSuspend(int) {
  if (!g_term.handed_back.load()) {
    g_term.suspended = 1;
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

// Installs every handler of the backend.
void InstallHandlers() {
  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  sigaltstack(&stack, nullptr);
  InstallHandler(SIGINT, &OnInterrupt, SA_RESTART);
  InstallHandler(SIGWINCH, &OnResize, SA_RESTART);
  InstallHandler(SIGTSTP, &OnSuspend, SA_RESTART);
  InstallHandler(SIGCONT, &OnContinue, SA_RESTART);
  for (int sig : kEndingSignals)
    InstallHandler(sig, &OnEndingSignal, SA_ONSTACK);
}

// Puts every signal the backend handles back to its default action and drops the alternate
// stack, for a start that failed half-way.
void UninstallHandlers() {
  for (int sig : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT})
    signal(sig, SIG_DFL);
  for (int sig : kEndingSignals)
    signal(sig, SIG_DFL);
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  sigaltstack(&none, nullptr);
}

// The terminal has gone away (its window closed, the line hung up): end at once, as a hangup.
[[noreturn]] void EndForLostTerminal() {
  RestoreTerminal(true);
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

// Reads the terminal's size into the renderer; a terminal that does not say counts as 80x25.
void ReadTerminalSize() {
  winsize size{};
  int rows = kScreenRows;
  int cols = kScreenColumns;
  if (ioctl(g_term.tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
  }
  SetRendererTerminalSize(g_term.renderer, rows, cols);
}

// Takes note of a resize or a resume that a signal reported.
void TakeSignalNotes() {
  if (g_term.resize_pending) {
    g_term.resize_pending = 0;
    ReadTerminalSize();
  }
  if (g_term.resume_pending) {
    g_term.resume_pending = 0;
    ForgetTerminal(g_term.renderer);
    ReadTerminalSize();
  }
}

// Backend: brings the terminal up to date in one write.
bool Present() {
  if (g_term.handed_back.load() || g_term.tty_fd < 0) return true;
  TakeSignalNotes();
  ScreenImage image;
  image.cells = VisibleCells();
  image.cursor_column = CursorColumn();
  image.cursor_row = CursorRow();
  image.cursor_shown = CursorShown();
  g_term.frame.clear();
  RenderFrame(g_term.renderer, image, g_term.frame);
  if (g_term.frame.empty()) return true;
  return WriteAll(g_term.tty_fd, g_term.frame.data(), g_term.frame.size());
}

// Drains the self-pipe.
void DrainWakeUps() {
  char bytes[64];
  while (read(g_term.wake_read_fd, bytes, sizeof bytes) > 0) {
  }
}

// Backend: waits for the next key, redrawing at once when the terminal is resized or resumed.
KeyEvent WaitKey() {
  for (;;) {
    if (g_term.next_key < g_term.keys.size()) {
      const KeyEvent key = g_term.keys[g_term.next_key++];
      if (g_term.next_key == g_term.keys.size()) {
        g_term.keys.clear();
        g_term.next_key = 0;
      }
      return key;
    }
    if (g_term.break_pending) {
      g_term.break_pending = 0;
      return {KeyEvent::Kind::kBreak, 0};
    }
    if (g_term.resize_pending || g_term.resume_pending) {
      if (!Present()) dos::RunError(dos::kErrorWriteFault);
    }
    pollfd fds[2] = {{g_term.tty_fd, POLLIN, 0}, {g_term.wake_read_fd, POLLIN, 0}};
    const int timeout_ms = KeyParserWaiting(g_term.parser) ? g_term.esc_delay_ms : -1;
    const int ready = poll(fds, 2, timeout_ms);
    if (ready < 0) continue;  // interrupted by a signal: look at the notes again
    if (ready == 0) {
      KeyTimeout(g_term.parser, g_term.keys);
      continue;
    }
    if (fds[1].revents != 0) DrainWakeUps();
    if (fds[0].revents != 0) {
      char bytes[256];
      const ssize_t n = read(g_term.tty_fd, bytes, sizeof bytes);
      if (n > 0) {
        FeedKeyBytes(g_term.parser, std::string_view(bytes, static_cast<std::size_t>(n)),
                     g_term.keys);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        EndForLostTerminal();
      }
    }
  }
}

// Backend: drops the keys typed ahead, in the parser and in the terminal's input queue.
void DiscardTypeahead() {
  tcflush(g_term.tty_fd, TCIFLUSH);
  g_term.keys.clear();
  g_term.next_key = 0;
  ResetKeyParser(g_term.parser);
  g_term.break_pending = 0;
}

// Backend: a tone rings the terminal's bell once.
void Bell(int) {
  if (!g_term.handed_back.load()) WriteAll(g_term.tty_fd, "\a", 1);
}

// Backend: waits the given time (the console has presented the screen already).
void Sleep(int ms) {
  if (ms <= 0) return;
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

constexpr Backend kTerminalBackend = {&Present, &WaitKey, &DiscardTypeahead, &Bell, &Sleep};

// Writes one line on standard error.
void SayOnStderr(const char* line) {
  WriteAll(STDERR_FILENO, line, std::strlen(line));
}

// The glyph mode the locale's character set calls for: the ASCII fallback only for an 8-bit
// set other than UTF-8; UTF-8 otherwise, also in the C and POSIX locales.
GlyphMode GlyphModeOfLocale() {
  const locale_t wanted = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (wanted == static_cast<locale_t>(nullptr)) return GlyphMode::kUtf8;
  const std::string codeset = nl_langinfo_l(CODESET, wanted);
  const locale_t previous = uselocale(wanted);
  const std::size_t max_char_bytes = MB_CUR_MAX;
  uselocale(previous);
  freelocale(wanted);
  const char* const kSevenOrUtf8[] = {"UTF-8", "utf8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"};
  for (const char* name : kSevenOrUtf8) {
    if (strcasecmp(codeset.c_str(), name) == 0) return GlyphMode::kUtf8;
  }
  return max_char_bytes == 1 ? GlyphMode::kEightBit : GlyphMode::kUtf8;
}

// What the terminal's terminfo description says: its colours and its key strings.
struct TerminalDescription {
  bool found = false;
  int colours = -1;  // -1 when it has none at all
};

// Reads the terminfo entry of TERM: the number of colours and the key strings, which go to
// the key parser.
TerminalDescription ReadTerminalDescription() {
  TerminalDescription description;
  const char* name = std::getenv("TERM");
  int status = 0;
  if (name == nullptr || *name == '\0' || setupterm(name, g_term.tty_fd, &status) != 0) {
    return description;
  }
  description.found = true;
  description.colours = tigetnum("colors");
  struct KeyCapability {
    const char* capability;
    KeyEvent event;
  };
  static const KeyCapability kKeys[] = {
      {"kcuu1", {KeyEvent::Kind::kExtended, kScanUp}},
      {"kcud1", {KeyEvent::Kind::kExtended, kScanDown}},
      {"kcub1", {KeyEvent::Kind::kExtended, kScanLeft}},
      {"kcuf1", {KeyEvent::Kind::kExtended, kScanRight}},
      {"kpp", {KeyEvent::Kind::kExtended, kScanPgUp}},
      {"knp", {KeyEvent::Kind::kExtended, kScanPgDn}},
      {"khome", {KeyEvent::Kind::kExtended, kScanHome}},
      {"kend", {KeyEvent::Kind::kExtended, kScanEnd}},
      {"kich1", {KeyEvent::Kind::kExtended, kScanInsert}},
      {"kdch1", {KeyEvent::Kind::kExtended, kScanDelete}},
      {"kf1", {KeyEvent::Kind::kExtended, kScanF1}},
      {"kf2", {KeyEvent::Kind::kExtended, kScanF2}},
      {"kf3", {KeyEvent::Kind::kExtended, kScanF3}},
      {"kf4", {KeyEvent::Kind::kExtended, kScanF4}},
      {"kf5", {KeyEvent::Kind::kExtended, kScanF5}},
      {"kf6", {KeyEvent::Kind::kExtended, kScanF6}},
      {"kf7", {KeyEvent::Kind::kExtended, kScanF7}},
      {"kf8", {KeyEvent::Kind::kExtended, kScanF8}},
      {"kf9", {KeyEvent::Kind::kExtended, kScanF9}},
      {"kf10", {KeyEvent::Kind::kExtended, kScanF10}},
      {"kf11", {KeyEvent::Kind::kExtended, kScanF11}},
      {"kf12", {KeyEvent::Kind::kExtended, kScanF12}},
      {"kent", {KeyEvent::Kind::kChar, 0x0D}},
  };
  for (const KeyCapability& key : kKeys) {
    const char* sequence = tigetstr(key.capability);
    if (sequence != nullptr && sequence != reinterpret_cast<const char*>(-1)) {
      AddTerminalKey(g_term.parser, sequence, key.event);
    }
  }
  del_curterm(cur_term);
  return description;
}

// Undoes a start that failed after the terminal was opened: the modes as they were found, the
// handlers, the self-pipe and the descriptor gone, so the process is as before the call; then
// says why in one line on standard error.
bool AbandonStart(const char* why) {
  if (g_term.tty_fd >= 0) tcsetattr(g_term.tty_fd, TCSANOW, &g_term.saved_modes);
  UninstallHandlers();
  dos::SetHandBack(nullptr);
  for (int* fd : {&g_term.wake_read_fd, &g_term.wake_write_fd, &g_term.tty_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  SayOnStderr(why);
  return false;
}

// Runs at exit, for a program that ends by returning from main.
void HandBackAtExit() {
  HandBackTerminal();
}

}  // namespace

int EscDelayFromEnvironment(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultEscDelayMs;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(value, &end, 10);
  if (errno != 0 || *end != '\0' || ms < 0 || ms > 10000) return kDefaultEscDelayMs;
  return static_cast<int>(ms);
}

bool StartTerminalConsole() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &g_term.saved_modes) != 0) {
    if (fd >= 0) close(fd);
    SayOnStderr("This program needs a terminal: no controlling terminal found.\n");
    return false;
  }
  g_term.tty_fd = fd;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    return AbandonStart("This program could not set up its terminal.\n");
  }
  g_term.wake_read_fd = wake[0];
  g_term.wake_write_fd = wake[1];
  g_term.esc_delay_ms = EscDelayFromEnvironment(std::getenv("ESCDELAY"));

  const TerminalDescription description = ReadTerminalDescription();
  const char* no_color = std::getenv("NO_COLOR");
  const bool monochrome =
      (no_color != nullptr && *no_color != '\0') || (description.found && description.colours <= 0);

  // Raw mode, but with the signal keys kept: Ctrl-C is the break key, Ctrl-Z suspends.
  termios raw = g_term.saved_modes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_term.raw_modes = raw;

  ReadTerminalSize();
  ResetRenderer(g_term.renderer, monochrome ? ColorMode::kMonochrome : ColorMode::kColor,
                GlyphModeOfLocale());
  InstallHandlers();
  dos::SetHandBack(&HandBackTerminal);
  std::atexit(&HandBackAtExit);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    return AbandonStart("This program could not set up its terminal.\n");
  }
  StartConsole(kTerminalBackend, monochrome ? kEquipmentMono80 : kEquipmentColor80);
  if (!Present()) return AbandonStart("This program could not write to its terminal.\n");
  return true;
}

void HandBackTerminal() {
  if (g_term.handed_back.load() || g_term.tty_fd < 0) return;
  Present();  // what the program showed last is what stays in view
  RestoreTerminal(true);
}

}  // namespace console
