// The real terminal backend: its start on /dev/tty in raw mode and the undoing of a start that
// fails, the table it gives the console, and the updates, each sent in one write. Its other
// files hold the signal handlers and the hand-back, the key intake, and the terminal's
// description from the environment; terminal_internal.h holds what they share.
#include "console/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "console/renderer.h"
#include "console/terminal_internal.h"
#include "dos/dos.h"

namespace console {

// The backend's record, which all its files share.
TerminalState terminal;

namespace {

// True once the break key was pressed or is being acted on.
bool BreakUnderWay() {
  return terminal.break_pending || terminal.ending_by_break;
}

// Writes an update to the terminal: it waits as long as the terminal needs, unless the break
// key is pressed meanwhile, after which it waits a short time at most, so that Ctrl-C ends the
// program promptly even when the terminal has stopped reading.
bool WriteToTerminal(const char* bytes, std::size_t length) {
  return WriteInTime(terminal.tty_fd, bytes, length, -1, &BreakUnderWay);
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
  SetRendererTerminalSize(terminal.renderer, rows, cols);
  terminal.follow_pending = terminal.follow_terminal;
}

// The text mode a followed terminal calls for: its size, brought within the mode's limits.
void FollowedSize(int& columns, int& rows) {
  columns = std::clamp(terminal.renderer.terminal_columns, kMinScreenColumns, kMaxScreenColumns);
  rows = std::clamp(terminal.renderer.terminal_rows, kMinScreenRows, kMaxScreenRows);
}

// Takes note of a resize or a resume that a signal reported.
void TakeSignalNotes() {
  if (terminal.resize_pending) {
    terminal.resize_pending = 0;
    ReadTerminalSize();
  }
  if (terminal.resume_pending) {
    terminal.resume_pending = 0;
    ResumeRenderer(terminal.renderer);
    ReadTerminalSize();
  }
}

// Backend: a tone rings the terminal's bell once.
void Bell(int) {
  if (!terminal.handed_back.load()) WriteToTerminal("\a", 1);
}

constexpr Backend kTerminalBackend = {&Present, &WaitKey, &DiscardTypeahead,
                                      &Bell,    &Sleep,   &KeyReady};

// Writes one line on standard error, after the setup's prefix where it has one (a sentence's
// first word then in lower case).
void SayOnStderr(std::string line) {
  if (terminal.message_prefix != nullptr && !line.empty()) {
    const bool word = line.size() > 1 && line[1] >= 'a' && line[1] <= 'z';  // not "TERM"
    if (word && line[0] >= 'A' && line[0] <= 'Z') line[0] = static_cast<char>(line[0] - 'A' + 'a');
    line.insert(0, terminal.message_prefix);
  }
  WriteInTime(STDERR_FILENO, line.data(), line.size(), NowMs() + kFinalUpdateMs);
}

// A TERM value as a message shows it: printable ASCII as it is, every other byte as '?', cut
// after 40 bytes, so that a hostile value can send nothing to the terminal.
std::string ShownTerm(const char* term) {
  std::string shown;
  for (const char* c = term; *c != '\0'; ++c) {
    if (shown.size() == 40) return shown + "...";
    shown += *c >= 0x20 && *c < 0x7F ? *c : '?';
  }
  return shown;
}

// What the setup says about the terminal TERM names before anything is drawn: a refusal of one
// that cannot show a full screen (returned, for the start to give up with), or a note on the
// fallback for an unknown one (written here); empty when there is nothing to say.
std::string JudgeTerminal(const TerminalSetup& setup, const TerminalDescription& description) {
  const char* term = std::getenv("TERM");
  const bool has_term = term != nullptr && *term != '\0';
  if (setup.refuse_dumb_terminal && has_term &&
      (std::strcmp(term, "dumb") == 0 || (description.found && !description.moves_cursor))) {
    return "This program needs a full-screen terminal: TERM=" + ShownTerm(term) +
           " cannot move its cursor.\n";
  }
  if (setup.note_fallback && !description.found) {
    std::string note = has_term ? "TERM=" + ShownTerm(term) + " has no terminfo entry"
                                : std::string("TERM is not set");
    note += ": drawing with plain ANSI sequences";
    note += setup.alternate_screen ? ", without the alternate screen.\n" : ".\n";
    SayOnStderr(note);
  }
  return "";
}

// Undoes a start that failed after the terminal was opened: the modes as they were found, the
// handlers, the self-pipe and the descriptor gone, so the process is as before the call; then
// says why in one line on standard error.
bool AbandonStart(const std::string& why) {
  if (terminal.tty_fd >= 0 && terminal.raw_on) {
    tcsetattr(terminal.tty_fd, TCSANOW, &terminal.saved_modes);
    terminal.raw_on = 0;
  }
  UninstallHandlers();
  dos::SetHandBack(nullptr);
  for (int* fd : {&terminal.wake_read_fd, &terminal.wake_write_fd, &terminal.tty_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  SayOnStderr(why);
  return false;
}

// Moves a descriptor of the backend's to number 3 or above, so that a program started with a
// standard stream closed (dirpick >&-) never writes its output to the terminal or the
// self-pipe: what it writes there must fail as it would without the backend. Returns the
// descriptor to use, -1 when it cannot be moved.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// Runs at exit, for a program that ends by returning from main.
void HandBackAtExit() {
  HandBackTerminal();
}

}  // namespace

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

bool RenderUpdate() {
  TakeSignalNotes();
  ScreenImage image;
  image.cells = VisibleCells();
  image.columns = ScreenColumns();
  image.rows = ScreenRows();
  image.cursor_column = CursorColumn();
  image.cursor_row = CursorRow();
  image.cursor_shown = CursorShown();
  terminal.frame.clear();
  RenderFrame(terminal.renderer, image, terminal.frame);
  return !terminal.frame.empty();
}

bool Present() {
  if (terminal.handed_back.load() || terminal.tty_fd < 0) return true;
  TakeTerminalBack();
  if (!RenderUpdate()) return true;
  return WriteToTerminal(terminal.frame.data(), terminal.frame.size());
}

bool FollowedResize(KeyEvent& event, bool take) {
  if (!terminal.follow_terminal) return false;
  TakeSignalNotes();
  if (!terminal.follow_pending) return false;
  int columns = 0;
  int rows = 0;
  FollowedSize(columns, rows);
  if (columns == ScreenColumns() && rows == ScreenRows()) {
    terminal.follow_pending = false;
    return false;
  }
  if (take) terminal.follow_pending = false;
  event = KeyEvent{KeyEvent::Kind::kResize, 0};
  event.x = static_cast<std::int16_t>(columns);
  event.y = static_cast<std::int16_t>(rows);
  return true;
}

bool StartTerminalConsole() {
  return StartTerminalConsole(TerminalSetup{});
}

bool StartTerminalConsole(const TerminalSetup& setup) {
  terminal.message_prefix = setup.message_prefix;
  // Non-blocking, so that keys can be taken in whenever the program looks and no write can
  // keep the program from ending; the waits are the backend's own polls.
  const int fd = AboveStandardStreams(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &terminal.saved_modes) != 0) {
    if (fd >= 0) close(fd);
    SayOnStderr("This program needs a terminal: no controlling terminal found.\n");
    return false;
  }
  terminal.tty_fd = fd;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    return AbandonStart("This program could not set up its terminal.\n");
  }
  terminal.wake_read_fd = AboveStandardStreams(wake[0]);
  terminal.wake_write_fd = AboveStandardStreams(wake[1]);
  if (terminal.wake_read_fd < 0 || terminal.wake_write_fd < 0) {
    return AbandonStart("This program could not set up its terminal.\n");
  }
  terminal.esc_delay_ms = EscDelayFromEnvironment(std::getenv("ESCDELAY"));

  const TerminalDescription description = ReadTerminalDescription();
  const std::string refusal = JudgeTerminal(setup, description);
  if (!refusal.empty()) return AbandonStart(refusal);
  const char* no_color = std::getenv("NO_COLOR");
  const bool monochrome =
      (no_color != nullptr && *no_color != '\0') || (description.found && description.colours <= 0);

  // Raw mode, but with the signal keys kept: Ctrl-C is the break key (sent as SIGINT, or read
  // as a byte for break_as_key), Ctrl-Z suspends.
  termios raw = terminal.saved_modes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal.break_byte = -1;
  if (setup.break_as_key && raw.c_cc[VINTR] != _POSIX_VDISABLE) {
    terminal.break_byte = raw.c_cc[VINTR];
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
  }
  terminal.raw_modes = raw;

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
  use.notice_names_esc = setup.too_small_esc_exit_code >= 0;
  use.ask_cursor = setup.keep_cursor_visibility;
  use.exact_colors = setup.exact_colors;
  terminal.too_small_esc_exit_code = setup.too_small_esc_exit_code;
  SetMouseReports(terminal.parser, setup.mouse);

  ReadTerminalSize();
  ResetRenderer(terminal.renderer, monochrome ? ColorMode::kMonochrome : ColorMode::kColor,
                GlyphModeOfLocale(), use, description.erase);
  InstallHandlers();
  dos::SetHandBack(&HandBackTerminal);
  std::atexit(&HandBackAtExit);
  // Started in the background (with &, or by timeout), this stops the program with SIGTTOU
  // until it is brought to the foreground; an ending signal meanwhile ends it, with nothing to
  // hand back.
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    return AbandonStart("This program could not set up its terminal.\n");
  }
  terminal.raw_on = 1;
  // Nothing is written yet: the first update, before the program's first wait, clears the
  // visible area and draws the screen in one write. Until then (a large directory may take a
  // while to read) the terminal goes on showing what it showed, rather than a blank screen
  // that would only flash before the picture, and the hand-back of a program that ends before
  // it leaves the terminal as it was. A terminal that takes no writes fails that update, which
  // is run-time error 101 as for every later one.
  StartConsole(kTerminalBackend, monochrome ? kEquipmentMono80 : kEquipmentColor80);
  terminal.follow_terminal = setup.follow_terminal;
  terminal.follow_pending = false;
  if (setup.follow_terminal) {
    int columns = 0;
    int rows = 0;
    FollowedSize(columns, rows);
    SetTextMode(columns, rows);
  }
  return true;
}

}  // namespace console
