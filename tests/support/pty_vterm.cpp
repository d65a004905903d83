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
#include <utility>

namespace test_support {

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

// Writes what the terminal answers (device reports) to the master side, as typed input; what
// does not fit now is dropped, as a terminal would drop it.
void WriteAnswer(int fd, std::string_view bytes) {
  while (fd >= 0 && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Makes a descriptor's reads return at once when there is nothing to read.
void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Whether a descriptor read empty for now, or its writers are gone (end of file, or an error
// such as the terminal's EIO once no slave is open).
enum class ReadEnd { kDrained, kClosed };

// Reads everything a non-blocking descriptor holds now, handing each chunk to take.
template <typename Take>
ReadEnd ReadAvailable(int fd, Take take) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      take(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN ? ReadEnd::kDrained : ReadEnd::kClosed;
  }
}

// Where a child's standard streams go: descriptors of the parent's to put at 0, 1 and 2, and
// -1 for the terminal.
struct ChildStreams {
  std::string terminal;  // the slave's path, made the controlling terminal; empty for none
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts options.argv in a new session with default signal handling, core dumps off and the
// given streams; returns its process id, or -1 when fork fails. Everything the child needs is
// built before the fork, so that the child only makes system calls.
pid_t SpawnChild(const LaunchOptions& options, const ChildStreams& streams) {
  std::vector<char*> argv = CStrings(options.argv);
  std::vector<char*> envp = CStrings(options.env);
  const char* dir = options.working_directory.empty() ? nullptr : options.working_directory.c_str();
  const char* terminal = streams.terminal.empty() ? nullptr : streams.terminal.c_str();
  const int wanted[3] = {streams.in, streams.out, streams.err};

  const pid_t pid = fork();
  if (pid != 0) return pid;
  ResetSignalsInChild();
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  setsid();  // a new session, with no controlling terminal until one is opened
  int tty_fd = -1;
  if (terminal != nullptr) {
    tty_fd = open(terminal, O_RDWR);  // becomes the controlling terminal
    if (tty_fd < 0) _exit(126);
    ioctl(tty_fd, TIOCSCTTY, 0);
  }
  for (int target = 0; target < 3; ++target) {
    const int fd = wanted[target] >= 0 ? wanted[target] : tty_fd;
    if (fd == target) {
      fcntl(fd, F_SETFD, 0);  // already in place: only keep it open across exec
    } else if (fd >= 0) {
      dup2(fd, target);
    }
  }
  if (tty_fd > 2) close(tty_fd);
  if (dir != nullptr && chdir(dir) != 0) _exit(126);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Closes a descriptor if open and marks it closed.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// The libvterm callbacks of a screen view: they note cursor visibility, the alternate screen,
// bells and lines scrolled off the top, and pass the terminal's answers on.
struct ScreenHooks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<ScreenView*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) {
      self->alt_screen_active_ = value->boolean != 0;
      if (value->boolean) self->alt_screen_used_ = true;
    }
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<ScreenView*>(user)->bells_;
    return 1;
  }
  static int PushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<ScreenView*>(user)->lines_scrolled_off_;
    return 1;
  }
  static void Answer(const char* bytes, std::size_t length, void* user) {
    const auto* self = static_cast<ScreenView*>(user);
    if (self->answer_) self->answer_(std::string_view(bytes, length));
  }
  static constexpr VTermScreenCallbacks kCallbacks = {
      nullptr, nullptr, nullptr, &SetTermProp, &Bell, nullptr, &PushLine, nullptr,
  };
};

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

std::string DescribeCell(const Cell& c) {
  std::string text = "\"" + c.text + "\" fg " + DescribeColor(c.fg) + " bg " + DescribeColor(c.bg);
  if (c.bold) text += " bold";
  if (c.underline) text += " underline";
  if (c.reverse) text += " reverse";
  if (c.blink) text += " blink";
  return text;
}

ScreenView::ScreenView(int rows, int columns, bool alt_screen) : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &ScreenHooks::Answer, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &ScreenHooks::kCallbacks, this);
  if (alt_screen) vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

ScreenView::~ScreenView() {
  vterm_free(vterm_);
}

void ScreenView::Feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void ScreenView::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

Cell ScreenView::CellAt(int row, int column) const {
  Cell out;
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return out;
  VTermScreenCell cell{};
  const VTermPos pos{row, column};
  if (!vterm_screen_get_cell(screen_, pos, &cell)) return out;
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

std::string ScreenView::RowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column)
    text += CellAt(row, column).text;
  const auto end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string ScreenView::ScreenText() const {
  std::string text;
  for (int row = 0; row < rows_; ++row)
    text += RowText(row) + "\n";
  return text;
}

int ScreenView::CursorRow() const {
  VTermPos pos{0, 0};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row;
}

int ScreenView::CursorColumn() const {
  VTermPos pos{0, 0};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col;
}

PtySession::PtySession() : screen_(std::make_unique<ScreenView>(25, 80, true)) {}

PtySession::~PtySession() {
  Kill();
  CloseFd(master_fd_);
  CloseFd(slave_fd_);
  for (int& fd : capture_fds_)
    CloseFd(fd);
}

bool PtySession::Start(const LaunchOptions& options, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
  };
  if (pid_ > 0 || options.argv.empty()) {
    errno = EINVAL;
    return fail("Start");
  }

  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd_ < 0) return fail("posix_openpt");
  if (grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) return fail("grantpt/unlockpt");
  const char* slave_name = ptsname(master_fd_);
  if (slave_name == nullptr) return fail("ptsname");
  ChildStreams streams;
  streams.terminal = slave_name;
  slave_fd_ = open(streams.terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_fd_ < 0) return fail("open slave");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) return fail("TIOCSWINSZ");
  if (tcgetattr(slave_fd_, &termios_before_) != 0) return fail("tcgetattr");
  SetNonBlocking(master_fd_);

  screen_ = std::make_unique<ScreenView>(options.rows, options.columns, true);
  screen_->AnswerWith([this](std::string_view answer) { WriteAnswer(master_fd_, answer); });

  // The streams that do not go to the terminal; the parent keeps only the pipes' read ends.
  int write_ends[2] = {-1, -1};
  const bool capture[2] = {options.capture_stdout, options.capture_stderr};
  for (int i = 0; i < 2; ++i) {
    int ends[2];
    if (!capture[i]) continue;
    if (pipe2(ends, O_CLOEXEC) != 0) {
      CloseFd(write_ends[0]);
      return fail("pipe");
    }
    capture_fds_[i] = ends[0];
    write_ends[i] = ends[1];
    SetNonBlocking(capture_fds_[i]);
  }
  int in_fd = -1;
  if (!options.stdin_file.empty()) {
    in_fd = open(options.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) {
      for (int& fd : write_ends)
        CloseFd(fd);
      return fail("open " + options.stdin_file);
    }
  }
  streams.in = in_fd;
  streams.out = write_ends[0];
  streams.err = write_ends[1];

  pid_ = SpawnChild(options, streams);
  const int spawn_errno = errno;
  CloseFd(in_fd);
  for (int& fd : write_ends)
    CloseFd(fd);
  errno = spawn_errno;
  if (pid_ < 0) return fail("fork");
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

bool PtySession::Pump(Millis wait) {
  pollfd fds[3];
  int sources[3];  // what each entry is: -1 the terminal, 0 or 1 a capture pipe
  int count = 0;
  if (master_fd_ >= 0) {
    fds[count] = {master_fd_, POLLIN, 0};
    sources[count++] = -1;
  }
  for (int i = 0; i < 2; ++i) {
    if (capture_fds_[i] < 0) continue;
    fds[count] = {capture_fds_[i], POLLIN, 0};
    sources[count++] = i;
  }
  if (count == 0) return false;
  if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait.count())) <= 0) return false;
  bool got = false;
  bool terminal_gone = false;
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (sources[i] < 0) {
      ReadAvailable(master_fd_, [&](const char* bytes, std::size_t length) {
        output_.append(bytes, length);
        screen_->Feed(std::string_view(bytes, length));
        got = true;
      });
      terminal_gone = (fds[i].revents & (POLLHUP | POLLERR)) != 0;
    } else {
      std::string& sink = captured_[sources[i]];
      const ReadEnd end =
          ReadAvailable(capture_fds_[sources[i]], [&](const char* bytes, std::size_t length) {
            sink.append(bytes, length);
            got = true;
          });
      if (end == ReadEnd::kClosed) CloseFd(capture_fds_[sources[i]]);
    }
  }
  if (!got && terminal_gone) {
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
        for (int row = 0; row < Rows(); ++row) {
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

bool PtySession::WaitForExitWithoutReading(Millis limit) {
  if (pid_ <= 0) return false;
  const auto deadline = Clock::now() + limit;
  bool ended = true;
  while (!Reap()) {
    if (RemainingMs(deadline) == 0) {
      status_ = KillAndReap(pid_);
      ended = false;
      break;
    }
    struct timespec pause = {0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  while (Pump(Millis(0))) {
  }
  return ended;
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
  screen_->Resize(rows, columns);
  return true;
}

void PtySession::HangUp() {
  CloseFd(master_fd_);
}

void PtySession::Kill() {
  if (Running()) status_ = KillAndReap(pid_);
}

bool PtySession::TermiosNow(termios* out) const {
  return slave_fd_ >= 0 && tcgetattr(slave_fd_, out) == 0;
}

termios PtySession::TermiosNow() const {
  termios t{};
  if (!TermiosNow(&t)) std::memset(&t, 0, sizeof t);
  return t;
}

DetachedRun RunWithoutTerminal(const LaunchOptions& options, Millis limit) {
  DetachedRun run;
  if (options.argv.empty()) return run;
  const std::string input = options.stdin_file.empty() ? "/dev/null" : options.stdin_file;
  int in_fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in_fd < 0) return run;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    CloseFd(in_fd);
    return run;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    CloseFd(in_fd);
    CloseFd(out_pipe[0]);
    CloseFd(out_pipe[1]);
    return run;
  }
  ChildStreams streams;  // no terminal
  streams.in = in_fd;
  streams.out = out_pipe[1];
  streams.err = err_pipe[1];
  const pid_t pid = SpawnChild(options, streams);
  CloseFd(in_fd);
  CloseFd(out_pipe[1]);
  CloseFd(err_pipe[1]);
  if (pid < 0) {
    CloseFd(out_pipe[0]);
    CloseFd(err_pipe[0]);
    return run;
  }

  const auto deadline = Clock::now() + limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  for (const pollfd& fd : fds)
    SetNonBlocking(fd.fd);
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
      std::string& sink = *sinks[i];
      const ReadEnd end = ReadAvailable(
          fds[i].fd, [&](const char* bytes, std::size_t length) { sink.append(bytes, length); });
      if (end == ReadEnd::kClosed) {
        CloseFd(fds[i].fd);
        --open_count;
      }
    }
  }
  for (pollfd& fd : fds)
    CloseFd(fd.fd);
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

}  // namespace test_support
