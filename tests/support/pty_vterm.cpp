// Pseudo-terminal runner with a libvterm screen; see pty_vterm.h.
#include "tests/support/pty_vterm.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pty_vterm {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, never negative.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Converts a libvterm colour, telling the default colours apart from palette entries.
Color ConvertColor(const VTermColor& c, bool foreground) {
  Color out;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return out;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.kind = Color::Kind::kIndexed;
    out.index = c.indexed.idx;
  } else {
    out.kind = Color::Kind::kRgb;
    out.red = c.rgb.red;
    out.green = c.rgb.green;
    out.blue = c.rgb.blue;
  }
  return out;
}

// Builds a NULL-terminated array of C strings over a vector that outlives it.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const auto& s : strings)
    out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// In a freshly forked child: resets signal handling to the defaults so that the program
// starts as it would from a shell.
void ResetSignalsInChild() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig)
    signal(sig, SIG_DFL);
}

// Decodes a wait status.
ExitStatus FromWaitStatus(int raw) {
  ExitStatus status;
  status.ended = true;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

// Kills a process group and its leader, then reaps the leader; returns how it ended.
ExitStatus KillAndReap(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return FromWaitStatus(raw);
}

// Forwards what libvterm answers (device reports) back to the child as typed input.
void OnVtermOutput(const char* bytes, std::size_t length, void* user) {
  const int fd = *static_cast<int*>(user);
  if (fd < 0) return;
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace

// The libvterm screen callbacks: they note cursor visibility, the alternate screen, bells and
// lines scrolled off the top, for either kind of screen owner.
struct ScreenHooks {
  template <typename Owner>
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Owner*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN && value->boolean) self->alt_screen_used_ = true;
    return 1;
  }
  template <typename Owner>
  static int Bell(void* user) {
    ++static_cast<Owner*>(user)->bells_;
    return 1;
  }
  template <typename Owner>
  static int PushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<Owner*>(user)->lines_scrolled_off_;
    return 1;
  }
  template <typename Owner>
  static constexpr VTermScreenCallbacks kCallbacks = {
      nullptr,      nullptr, nullptr,          &SetTermProp<Owner>,
      &Bell<Owner>, nullptr, &PushLine<Owner>, nullptr,
  };
};

namespace {

// Reads one cell of a libvterm screen.
Cell ReadCell(VTermScreen* screen, int rows, int columns, int row, int column) {
  Cell out;
  if (screen == nullptr || row < 0 || row >= rows || column < 0 || column >= columns) {
    return out;
  }
  VTermScreenCell cell{};
  VTermPos pos{row, column};
  if (!vterm_screen_get_cell(screen, pos, &cell)) return out;
  if (cell.chars[0] != 0) {
    out.text.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(cell.chars[i], out.text);
    }
  }
  out.fg = ConvertColor(cell.fg, true);
  out.bg = ConvertColor(cell.bg, false);
  out.bold = cell.attrs.bold != 0;
  out.underline = cell.attrs.underline != 0;
  out.reverse = cell.attrs.reverse != 0;
  out.blink = cell.attrs.blink != 0;
  return out;
}

// A row's text with trailing blanks removed.
template <typename Screen>
std::string RowTextOf(const Screen& screen, int row, int columns) {
  std::string text;
  for (int column = 0; column < columns; ++column)
    text += screen.CellAt(row, column).text;
  const auto end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// The cursor of a libvterm instance.
VTermPos CursorOf(VTerm* vt) {
  VTermPos pos{0, 0};
  if (vt != nullptr) vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  return pos;
}

}  // namespace

std::vector<std::string> BaseEnvironment(std::string_view term,
                                         const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
  if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
  if (!term.empty()) env.push_back("TERM=" + std::string(term));
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeTermios(const termios& t) {
  char text[160];
  std::snprintf(text, sizeof text,
                "iflag=%#o oflag=%#o cflag=%#o lflag=%#o VMIN=%d VTIME=%d VINTR=%d",
                static_cast<unsigned>(t.c_iflag), static_cast<unsigned>(t.c_oflag),
                static_cast<unsigned>(t.c_cflag), static_cast<unsigned>(t.c_lflag), t.c_cc[VMIN],
                t.c_cc[VTIME], t.c_cc[VINTR]);
  return text;
}

std::string DescribeColor(const Color& c) {
  char text[32];
  switch (c.kind) {
    case Color::Kind::kDefault:
      return "default";
    case Color::Kind::kIndexed:
      std::snprintf(text, sizeof text, "idx %d", c.index);
      return text;
    case Color::Kind::kRgb:
      std::snprintf(text, sizeof text, "rgb(%d,%d,%d)", c.red, c.green, c.blue);
      return text;
  }
  return "?";
}

PtySession::PtySession() = default;

PtySession::~PtySession() {
  Kill();
  if (master_fd_ >= 0) close(master_fd_);
  if (slave_fd_ >= 0) close(slave_fd_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

bool PtySession::Start(const LaunchOptions& options, std::string* error) {
  auto fail = [&](const char* what) {
    if (error != nullptr) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  if (pid_ > 0 || options.argv.empty()) {
    errno = EINVAL;
    return fail("Start");
  }
  rows_ = options.rows;
  columns_ = options.columns;

  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd_ < 0) return fail("posix_openpt");
  if (grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) return fail("grantpt/unlockpt");
  const char* slave_name = ptsname(master_fd_);
  if (slave_name == nullptr) return fail("ptsname");
  const std::string slave_path = slave_name;
  slave_fd_ = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_fd_ < 0) return fail("open slave");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) return fail("TIOCSWINSZ");
  if (tcgetattr(slave_fd_, &termios_before_) != 0) return fail("tcgetattr");
  fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &OnVtermOutput, &master_fd_);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &ScreenHooks::kCallbacks<PtySession>, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is built before fork, so the child only makes system calls.
  std::vector<char*> argv = CStrings(options.argv);
  std::vector<char*> envp = CStrings(options.env);
  const char* dir = options.working_directory.empty() ? nullptr : options.working_directory.c_str();

  pid_ = fork();
  if (pid_ < 0) return fail("fork");
  if (pid_ == 0) {
    ResetSignalsInChild();
    setsid();
    const int fd = open(slave_path.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(126);
    ioctl(fd, TIOCSCTTY, 0);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (fd > 2) close(fd);
    if (dir != nullptr && chdir(dir) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return true;
}

bool PtySession::Send(std::string_view bytes) {
  const auto deadline = Clock::now() + Millis(1000);
  while (!bytes.empty()) {
    if (master_fd_ < 0) return false;
    const ssize_t n = write(master_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (RemainingMs(deadline) == 0) return false;
    Pump(Millis(5));  // the child may be blocked writing to us
  }
  return true;
}

void PtySession::FeedScreen(const char* bytes, std::size_t length) {
  output_.append(bytes, length);
  vterm_input_write(vterm_, bytes, length);
}

bool PtySession::Pump(Millis wait) {
  if (master_fd_ < 0) return false;
  pollfd pfd{master_fd_, POLLIN, 0};
  if (poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) return false;
  bool got = false;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(master_fd_, buffer, sizeof buffer);
    if (n > 0) {
      FeedScreen(buffer, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: drained for now; EIO or 0: no slave left open
  }
  if (!got && (pfd.revents & (POLLHUP | POLLERR)) != 0) {
    // Nothing to read and nobody to write: avoid spinning on a dead terminal.
    struct timespec pause = {0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  return got;
}

bool PtySession::Reap() {
  if (pid_ <= 0) return true;
  if (status_.ended) return true;
  int raw = 0;
  const pid_t r = waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) {
    status_ = FromWaitStatus(raw);
    // Whatever else is left in the process group (it should be nothing) goes too.
    kill(-pid_, SIGKILL);
    return true;
  }
  return false;
}

bool PtySession::WaitUntil(const std::function<bool()>& done, Millis limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (done()) return true;
    const int left = RemainingMs(deadline);
    if (left == 0) return false;
    if (!Pump(Millis(left < 20 ? left : 20)) && Reap()) {
      // The child has ended: read what it left behind and decide once more.
      while (Pump(Millis(0))) {
      }
      return done();
    }
  }
}

bool PtySession::WaitForText(std::string_view text, Millis limit) {
  return WaitUntil(
      [&] {
        for (int row = 0; row < rows_; ++row) {
          if (RowText(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      limit);
}

void PtySession::Settle(Millis quiet, Millis limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const int left = RemainingMs(deadline);
    if (left == 0) return;
    const int wait =
        static_cast<int>(quiet.count()) < left ? static_cast<int>(quiet.count()) : left;
    if (!Pump(Millis(wait))) return;
  }
}

bool PtySession::WaitForExit(Millis limit) {
  if (pid_ <= 0) return false;
  const auto deadline = Clock::now() + limit;
  while (!Reap()) {
    const int left = RemainingMs(deadline);
    if (left == 0) {
      status_ = KillAndReap(pid_);
      while (Pump(Millis(0))) {
      }
      return false;
    }
    Pump(Millis(left < 10 ? left : 10));
  }
  while (Pump(Millis(0))) {
  }
  return true;
}

bool PtySession::Signal(int signal_number) {
  if (!Running()) return false;
  return kill(pid_, signal_number) == 0;
}

bool PtySession::Resize(int rows, int columns) {
  if (master_fd_ < 0) return false;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) return false;
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  return true;
}

void PtySession::HangUp() {
  if (master_fd_ >= 0) {
    close(master_fd_);
    master_fd_ = -1;
  }
}

void PtySession::Kill() {
  if (Running()) status_ = KillAndReap(pid_);
}

Cell PtySession::CellAt(int row, int column) const {
  return ReadCell(screen_, rows_, columns_, row, column);
}

std::string PtySession::RowText(int row) const {
  return RowTextOf(*this, row, columns_);
}

std::string PtySession::ScreenText() const {
  std::string text;
  for (int row = 0; row < rows_; ++row)
    text += RowText(row) + "\n";
  return text;
}

int PtySession::CursorRow() const {
  return CursorOf(vterm_).row;
}
int PtySession::CursorColumn() const {
  return CursorOf(vterm_).col;
}

bool PtySession::TermiosNow(termios* out) const {
  return slave_fd_ >= 0 && tcgetattr(slave_fd_, out) == 0;
}

termios PtySession::TermiosNow() const {
  termios t{};
  if (!TermiosNow(&t)) std::memset(&t, 0, sizeof t);
  return t;
}

MemoryTerminal::MemoryTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &ScreenHooks::kCallbacks<MemoryTerminal>, this);
  vterm_screen_reset(screen_, 1);
}

MemoryTerminal::~MemoryTerminal() {
  vterm_free(vterm_);
}

void MemoryTerminal::Feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

Cell MemoryTerminal::CellAt(int row, int column) const {
  return ReadCell(screen_, rows_, columns_, row, column);
}

std::string MemoryTerminal::RowText(int row) const {
  return RowTextOf(*this, row, columns_);
}

std::string MemoryTerminal::ScreenText() const {
  std::string text;
  for (int row = 0; row < rows_; ++row)
    text += RowText(row) + "\n";
  return text;
}

int MemoryTerminal::CursorRow() const {
  return CursorOf(vterm_).row;
}
int MemoryTerminal::CursorColumn() const {
  return CursorOf(vterm_).col;
}

DetachedRun RunWithoutTerminal(const LaunchOptions& options, Millis limit) {
  DetachedRun run;
  if (options.argv.empty()) return run;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return run;
  }
  std::vector<char*> argv = CStrings(options.argv);
  std::vector<char*> envp = CStrings(options.env);
  const char* dir = options.working_directory.empty() ? nullptr : options.working_directory.c_str();

  const pid_t pid = fork();
  if (pid == 0) {
    ResetSignalsInChild();
    setsid();  // a new session has no controlling terminal
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (dir != nullptr && chdir(dir) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
  }

  const auto deadline = Clock::now() + limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  while (open_count > 0) {
    const int left = RemainingMs(deadline);
    if (left == 0) {
      run.timed_out = true;
      break;
    }
    if (poll(fds, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (run.timed_out) {
    run.status = KillAndReap(pid);
    return run;
  }
  // Both pipes are closed; the child should be ending. Give it until the limit.
  for (;;) {
    int raw = 0;
    const pid_t r = waitpid(pid, &raw, WNOHANG);
    if (r == pid) {
      run.status = FromWaitStatus(raw);
      break;
    }
    if (RemainingMs(deadline) == 0) {
      run.timed_out = true;
      run.status = KillAndReap(pid);
      break;
    }
    struct timespec pause = {0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  return run;
}

}  // namespace pty_vterm
