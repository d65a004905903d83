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

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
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

// Signals whose default action ends the program (SIGINT aside, which is the break key): the
// terminal is handed back, then the signal is raised again with its default action, so the
// program ends with that signal's own status. The real-time signals, which end it too, are
// added from SIGRTMIN to SIGRTMAX where the handlers are installed. SIGKILL cannot be caught.
constexpr int kEndingSignals[] = {
    SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGSEGV, SIGBUS,  SIGFPE,
    SIGILL,  SIGABRT, SIGSYS,    SIGTRAP, SIGXCPU, SIGXFSZ, SIGUSR1,
    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
};

// The longest the hand-back waits for a terminal that has stopped reading, in milliseconds:
// the modes are restored first, and the bytes that show the cursor and reset the colours are
// given up after this, so that a stalled terminal can never keep the program from ending.
constexpr int kHandBackWriteMs = 100;
// The longest the last update before the hand-back may wait for the terminal.
constexpr int kFinalUpdateMs = 1000;
// The longest time between two presses on one cell that makes the second a double press.
constexpr std::int64_t kDoublePressMs = 400;

// The keys that wait unread, in arrival order: at most the PC keyboard buffer's 15 keystrokes
// (an extended key counts once); a key that finds the buffer full is dropped.
struct KeyBuffer {
  std::array<KeyEvent, kKeyBufferKeys> keys{};
  std::size_t first = 0;  // index of the oldest key
  std::size_t count = 0;  // keys waiting, 0..kKeyBufferKeys
};

// The last single press of the left button, which a second press on its cell soon after makes
// a double press.
struct LastPress {
  bool armed = false;      // a single press waits for its second
  std::int64_t at_ms = 0;  // monotonic time it arrived
  std::int16_t x = 0;      // its cell on the 80x25 screen, 1-based
  std::int16_t y = 0;
};

// The backend's record.
struct TerminalState {
  int tty_fd = -1;        // the controlling terminal, read and written
  termios saved_modes{};  // the modes found at start, restored at the end
  termios raw_modes{};    // the modes used while the program runs
  int wake_read_fd = -1;  // self-pipe: signal handlers write, WaitForInput polls
  int wake_write_fd = -1;
  int esc_delay_ms = kDefaultEscDelayMs;
  Renderer renderer;                         // what the terminal shows
  KeyParser parser;                          // keys begun but not finished
  KeyBuffer buffer;                          // keys decoded and not yet handed out
  std::vector<KeyEvent> decoded;             // keys one read completed, reused
  std::int64_t last_byte_ms = 0;             // monotonic time of the last bytes read
  LastPress last_press;                      // for telling a double press
  std::string frame;                         // the bytes of one update, reused
  volatile sig_atomic_t break_pending = 0;   // Ctrl-C came; WaitKey reports it
  bool ending_by_break = false;              // the break is being acted on: the program ends
  volatile sig_atomic_t resize_pending = 0;  // the terminal's size changed
  volatile sig_atomic_t resume_pending = 0;  // continued after a stop: redraw in full
  volatile sig_atomic_t suspended = 0;       // handed back for a stop, raw mode to set again
  std::atomic<bool> handed_back{false};      // the final hand-back has run
};

TerminalState g_term;

// An alternate stack, so that the hand-back still runs after a stack overflow.
alignas(16) char g_signal_stack[64 * 1024];

// Milliseconds on the monotonic clock. Async-signal-safe.
std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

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

// Writes all bytes to a descriptor that may be non-blocking, waiting while it is full; false
// when the write fails, or when the bytes are not all out by the deadline (a monotonic time
// in milliseconds; -1 waits as long as it takes). Without a deadline, hurry (when given) is
// asked whenever the descriptor is full: once it says yes, the rest gets kHandBackWriteMs at
// most. Async-signal-safe.
bool WriteInTime(int fd, const char* bytes, std::size_t length, std::int64_t deadline_ms,
                 bool (*hurry)() = nullptr) {
  WriteLimit limit{deadline_ms, hurry};
  return dos::WriteAll(fd, bytes, length, &MayWaitMs, &limit);
}

// True once the break key was pressed or is being acted on.
bool BreakUnderWay() {
  return g_term.break_pending || g_term.ending_by_break;
}

// Writes an update to the terminal: it waits as long as the terminal needs, unless the break
// key is pressed meanwhile, after which it waits a short time at most, so that Ctrl-C ends the
// program promptly even when the terminal has stopped reading.
bool WriteToTerminal(const char* bytes, std::size_t length) {
  return WriteInTime(g_term.tty_fd, bytes, length, -1, &BreakUnderWay);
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

// The terminal's size now (the terminfo header takes the names rows and columns), or 0x0 when
// it does not say. Async-signal-safe.
void TerminalSizeNow(int& height, int& width) {
  winsize size{};
  height = 0;
  width = 0;
  if (ioctl(g_term.tty_fd, TIOCGWINSZ, &size) == 0) {
    height = size.ws_row;
    width = size.ws_col;
  }
}

// Restores the terminal's modes, colours and cursor: the modes first, then the bytes, which are
// given up when the terminal does not take them within a short time. The final hand-back runs
// once; the one for a stop (Ctrl-Z) may run again after each resume. Async-signal-safe.
void RestoreTerminal(bool final) {
  if (final && g_term.handed_back.exchange(true)) return;
  if (g_term.tty_fd < 0) return;
  const int saved_errno = errno;
  tcsetattr(g_term.tty_fd, TCSANOW, &g_term.saved_modes);
  int height = 0;
  int width = 0;
  TerminalSizeNow(height, width);
  char bytes[kHandBackBytes];
  const std::size_t length = FormatHandBack(g_term.renderer, height, width, bytes, sizeof bytes);
  WriteInTime(g_term.tty_fd, bytes, length, NowMs() + kHandBackWriteMs);
  NoteHandedBack(g_term.renderer);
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

// Calls f for every signal that ends the program by default, SIGINT aside.
template <typename F>
void ForEachEndingSignal(F f) {
  for (int sig : kEndingSignals)
    f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    f(sig);
}

// Installs every handler of the backend. An ending signal that the program was started with
// ignored (as nohup leaves SIGHUP) stays ignored: it cannot end the program, so there is
// nothing to hand back for it.
void InstallHandlers() {
  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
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

// Puts every signal the backend handles back to its default action and drops the alternate
// stack, for a start that failed half-way.
void UninstallHandlers() {
  for (int sig : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT})
    signal(sig, SIG_DFL);
  ForEachEndingSignal([](int sig) {
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == &OnEndingSignal) {
      signal(sig, SIG_DFL);
    }
  });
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
  int rows = 0;
  int cols = 0;
  TerminalSizeNow(rows, cols);
  if (rows <= 0 || cols <= 0) {
    rows = kScreenRows;
    cols = kScreenColumns;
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
    ResumeRenderer(g_term.renderer);
    ReadTerminalSize();
  }
}

// Renders the update that brings the terminal up to date into the frame buffer; false when
// there is nothing to send.
bool RenderUpdate() {
  TakeSignalNotes();
  ScreenImage image;
  image.cells = VisibleCells();
  image.cursor_column = CursorColumn();
  image.cursor_row = CursorRow();
  image.cursor_shown = CursorShown();
  g_term.frame.clear();
  RenderFrame(g_term.renderer, image, g_term.frame);
  return !g_term.frame.empty();
}

// Backend: brings the terminal up to date in one write.
bool Present() {
  if (g_term.handed_back.load() || g_term.tty_fd < 0) return true;
  if (!RenderUpdate()) return true;
  return WriteToTerminal(g_term.frame.data(), g_term.frame.size());
}

// Drains the self-pipe.
void DrainWakeUps() {
  char bytes[64];
  while (read(g_term.wake_read_fd, bytes, sizeof bytes) > 0) {
  }
}

// True while the terminal is too small to show the screen (the notice asks to enlarge it).
bool TerminalTooSmall() {
  return g_term.renderer.terminal_rows < kScreenRows ||
         g_term.renderer.terminal_columns < kScreenColumns;
}

// Puts the mouse events among decoded keys onto the 80x25 screen, as they arrived at now_ms:
// the terminal's cell less the screen's offset; an event outside the screen, or while the
// terminal is too small to show it, is dropped. A press on the cell of the single press before
// it, within the double-press time, becomes a double press, which ends the pair: a third
// press is a single one again.
void PlaceMouseEvents(std::vector<KeyEvent>& keys, std::int64_t now_ms) {
  std::size_t kept = 0;
  for (KeyEvent key : keys) {
    if (key.kind == KeyEvent::Kind::kMouse) {
      const int x = key.x - g_term.renderer.offset_column;
      const int y = key.y - g_term.renderer.offset_row;
      if (TerminalTooSmall() || x < 1 || x > kScreenColumns || y < 1 || y > kScreenRows) continue;
      key.x = static_cast<std::int16_t>(x);
      key.y = static_cast<std::int16_t>(y);
      if (key.code == static_cast<std::uint8_t>(MouseEvent::Kind::kPress)) {
        LastPress& last = g_term.last_press;
        const bool second = last.armed && last.x == key.x && last.y == key.y &&
                            now_ms - last.at_ms <= kDoublePressMs;
        if (second) key.code = static_cast<std::uint8_t>(MouseEvent::Kind::kDoublePress);
        last = LastPress{!second, now_ms, key.x, key.y};
      }
    }
    keys[kept++] = key;
  }
  keys.resize(kept);
}

// Files decoded keys in the buffer; those that find it full are dropped.
void FileKeys(std::vector<KeyEvent>& keys) {
  KeyBuffer& buffer = g_term.buffer;
  for (const KeyEvent& key : keys) {
    if (buffer.count == buffer.keys.size()) continue;
    buffer.keys[(buffer.first + buffer.count) % buffer.keys.size()] = key;
    ++buffer.count;
  }
  keys.clear();
}

// Reads every byte the terminal has ready, without waiting, and files the keys they complete.
// Keys are taken in as soon as the program looks (before every key is handed out, and all
// through a pause), so a key is dropped when it arrives at a full buffer, as on the PC, not
// when it would be read. A terminal that has gone away ends the program.
void PullKeys() {
  for (;;) {
    char bytes[256];
    const ssize_t n = read(g_term.tty_fd, bytes, sizeof bytes);
    if (n > 0) {
      const std::int64_t now_ms = NowMs();
      FeedKeyBytes(g_term.parser, std::string_view(bytes, static_cast<std::size_t>(n)),
                   g_term.decoded);
      PlaceMouseEvents(g_term.decoded, now_ms);
      FileKeys(g_term.decoded);
      g_term.last_byte_ms = now_ms;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    EndForLostTerminal();
  }
}

// Milliseconds until a sequence begun in the parser counts as finished (a lone Esc), or -1
// when nothing is pending.
int EscTimeoutMs() {
  if (!KeyParserWaiting(g_term.parser)) return -1;
  const std::int64_t left = g_term.last_byte_ms + g_term.esc_delay_ms - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the terminal's bytes or a signal's wake-up for at most timeout_ms (-1: no limit),
// takes in what came, and ends a sequence whose Esc delay has run out.
void WaitForInput(int timeout_ms) {
  const int esc_ms = EscTimeoutMs();
  if (esc_ms >= 0 && (timeout_ms < 0 || esc_ms < timeout_ms)) timeout_ms = esc_ms;
  pollfd fds[2] = {{g_term.tty_fd, POLLIN, 0}, {g_term.wake_read_fd, POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready > 0 && fds[1].revents != 0) DrainWakeUps();
  if (ready > 0 && fds[0].revents != 0) PullKeys();
  if (EscTimeoutMs() == 0) {
    KeyTimeout(g_term.parser, g_term.decoded);
    FileKeys(g_term.decoded);
  }
}

// Backend: waits for the next key, redrawing at once when the terminal is resized or resumed.
// While the terminal is too small to show the screen, keys wait in the buffer unread, so that
// nothing acts unseen; they act once the screen is in view again. The break key and Ctrl-Z
// work all the same.
KeyEvent WaitKey() {
  for (;;) {
    if (g_term.break_pending) {
      g_term.break_pending = 0;
      return {KeyEvent::Kind::kBreak, 0};
    }
    PullKeys();
    if (g_term.resize_pending || g_term.resume_pending) {
      if (!Present()) dos::RunError(dos::kErrorWriteFault);
    }
    KeyBuffer& buffer = g_term.buffer;
    if (buffer.count > 0 && !TerminalTooSmall()) {
      const KeyEvent key = buffer.keys[buffer.first];
      buffer.first = (buffer.first + 1) % buffer.keys.size();
      --buffer.count;
      return key;
    }
    WaitForInput(-1);
  }
}

// Backend: drops the keys typed ahead, in the parser and in the terminal's input queue.
void DiscardTypeahead() {
  tcflush(g_term.tty_fd, TCIFLUSH);
  g_term.buffer = KeyBuffer{};
  g_term.decoded.clear();
  ResetKeyParser(g_term.parser);
  g_term.break_pending = 0;
  g_term.ending_by_break = true;  // the console ends the program once "^C" is shown
}

// Backend: a tone rings the terminal's bell once.
void Bell(int) {
  if (!g_term.handed_back.load()) WriteToTerminal("\a", 1);
}

// Backend: waits the given time (the console has presented the screen already), taking in the
// keys that arrive meanwhile.
void Sleep(int ms) {
  if (ms <= 0) return;
  const std::int64_t deadline = NowMs() + ms;
  for (std::int64_t left = ms; left > 0; left = deadline - NowMs()) {
    WaitForInput(static_cast<int>(left));
  }
}

constexpr Backend kTerminalBackend = {&Present, &WaitKey, &DiscardTypeahead, &Bell, &Sleep};

// Writes one line on standard error.
void SayOnStderr(const char* line) {
  WriteInTime(STDERR_FILENO, line, std::strlen(line), NowMs() + kFinalUpdateMs);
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

// What the terminal's terminfo description says: its colours, its key strings (given to the key
// parser as they are read), whether it has an alternate screen, and what its erasing does.
struct TerminalDescription {
  bool found = false;
  int colours = -1;                               // -1 when it has none at all
  TerminalErase erase;                            // bce, el and ech
  char enter_alternate[kScreenSwitchBytes] = {};  // smcup without its padding; empty: none
  char leave_alternate[kScreenSwitchBytes] = {};  // rmcup without its padding; empty: none
};

// Copies a terminfo string into fixed room, leaving out its padding ($<5>, $<2*/>), which
// describes delays for old hardware terminals and is no part of the bytes sent. False (and
// nothing copied) for a missing string, an empty one, and one that does not fit.
bool CopyScreenSwitch(const char* capability, char (&out)[kScreenSwitchBytes]) {
  out[0] = '\0';
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return false;
  std::size_t length = 0;
  for (const char* c = capability; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* end = std::strchr(c, '>');
      if (end != nullptr) {
        c = end;
        continue;
      }
    }
    if (length + 1 >= kScreenSwitchBytes) {
      out[0] = '\0';
      return false;
    }
    out[length++] = *c;
  }
  out[length] = '\0';
  return length > 0;
}

// Reads the terminfo entry of TERM: the number of colours, the key strings, which go to the key
// parser, the strings that enter and leave the alternate screen, kept only when both are
// there, and what its erasing does: whether it fills cells with the current background colour
// (bce), and erases to the end of the line (el) and characters in place (ech). Without an
// entry none of that is assumed.
TerminalDescription ReadTerminalDescription() {
  TerminalDescription description;
  const char* name = std::getenv("TERM");
  int status = 0;
  if (name == nullptr || *name == '\0' || setupterm(name, g_term.tty_fd, &status) != 0) {
    return description;
  }
  description.found = true;
  description.colours = tigetnum("colors");
  const auto has_string = [](const char* capability) {
    const char* value = tigetstr(capability);
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
  };
  description.erase.current_background = tigetflag("bce") > 0;
  description.erase.line_end = has_string("el");
  description.erase.characters = has_string("ech");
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
  if (!CopyScreenSwitch(tigetstr("smcup"), description.enter_alternate) ||
      !CopyScreenSwitch(tigetstr("rmcup"), description.leave_alternate)) {
    description.enter_alternate[0] = '\0';
    description.leave_alternate[0] = '\0';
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
  return StartTerminalConsole(TerminalSetup{});
}

bool StartTerminalConsole(const TerminalSetup& setup) {
  // Non-blocking, so that keys can be taken in whenever the program looks and no write can
  // keep the program from ending; the waits are the backend's own polls.
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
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

  // The alternate screen where the terminal has one; without, the hand-back erases what was
  // drawn instead, so that nothing of the program is left either way.
  TerminalUse use;
  if (setup.alternate_screen) {
    std::memcpy(use.enter_alternate, description.enter_alternate, kScreenSwitchBytes);
    std::memcpy(use.leave_alternate, description.leave_alternate, kScreenSwitchBytes);
    use.clear_at_end = description.enter_alternate[0] == '\0';
  }
  use.centered = setup.centered;
  use.mouse = setup.mouse;
  SetMouseReports(g_term.parser, setup.mouse);

  ReadTerminalSize();
  ResetRenderer(g_term.renderer, monochrome ? ColorMode::kMonochrome : ColorMode::kColor,
                GlyphModeOfLocale(), use, description.erase);
  InstallHandlers();
  dos::SetHandBack(&HandBackTerminal);
  std::atexit(&HandBackAtExit);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    return AbandonStart("This program could not set up its terminal.\n");
  }
  // Nothing is written yet: the first update, before the program's first wait, clears the
  // visible area and draws the screen in one write. Until then (a large directory may take a
  // while to read) the terminal goes on showing what it showed, rather than a blank screen
  // that would only flash before the picture, and the hand-back of a program that ends before
  // it leaves the terminal as it was. A terminal that takes no writes fails that update, which
  // is run-time error 101 as for every later one.
  StartConsole(kTerminalBackend, monochrome ? kEquipmentMono80 : kEquipmentColor80);
  return true;
}

void HandBackTerminal() {
  if (g_term.handed_back.load() || g_term.tty_fd < 0) return;
  // What the program showed last is what stays in view; a terminal that has stopped reading
  // gets a short time for it, then the hand-back goes on without. A screen that the hand-back
  // leaves or erases needs no last update.
  if (KeepsScreenShown(g_term.renderer.use) && RenderUpdate()) {
    WriteInTime(g_term.tty_fd, g_term.frame.data(), g_term.frame.size(), NowMs() + kFinalUpdateMs);
  }
  RestoreTerminal(true);
}

}  // namespace console
