// Test support: runs a program in a pseudo-terminal of a given size and environment, feeds what
// it writes to a libvterm screen, and lets a test type keys, wait for a screen condition, read
// cells, the cursor and the exit status back, and compare the terminal's modes before and after.
// The program's standard output and error can go to pipes of their own instead of the terminal,
// and its standard input can come from a file.
//
// Children start with default signal handling and core dumps off. Every wait takes a time limit. A
// session that is destroyed (or whose WaitForExit runs out of time) kills the child's whole process
// group, so a test never leaves anything running.
//
// Typical use:
//   test_support::LaunchOptions run;
//   run.argv = {program};
//   run.env = test_support::BaseEnvironment("xterm-256color");
//   test_support::PtySession term;
//   ASSERT_TRUE(term.Start(run));
//   ASSERT_TRUE(term.WaitForText("Ready", std::chrono::seconds(5))) << term.ScreenText();
//   term.Send("\x1b[A");
//   ASSERT_TRUE(term.WaitForExit(std::chrono::seconds(5)));
//   EXPECT_EQ(term.Exit().code, 0);
//   EXPECT_TRUE(test_support::SameTermios(term.TermiosBefore(), term.TermiosNow()));
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace test_support {

using Millis = std::chrono::milliseconds;

// What to run and in what terminal.
struct LaunchOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path (no PATH search)
  std::vector<std::string> env;   // the child's whole environment, "NAME=value" each
  int rows = 25;                  // terminal size in cells
  int columns = 80;
  std::string working_directory;  // empty: the test's own
  // Standard streams (a session's are all the terminal unless these say otherwise; a run
  // without a terminal always captures output and error, and reads /dev/null by default).
  bool capture_stdout = false;  // standard output into a pipe: PtySession::CapturedStdout()
  bool capture_stderr = false;  // standard error into a pipe: PtySession::CapturedStderr()
  std::string stdin_file;       // empty: the terminal; else this file opened for reading
};

// How a child ended.
struct ExitStatus {
  bool ended = false;   // false while running (or never started)
  bool exited = false;  // ended through exit(): code is valid
  int code = -1;        // exit status 0..255
  int signal = 0;       // the signal that ended it, when it did not exit
};

// One screen colour as libvterm holds it.
struct Color {
  enum class Kind : std::uint8_t { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  std::uint8_t index = 0;  // palette index 0..255 when kIndexed (SGR 30-37 -> 0-7, 90-97 -> 8-15)
  std::uint8_t red = 0, green = 0, blue = 0;  // when kRgb

  static Color Default() { return {}; }
  static Color Indexed(std::uint8_t i) { return {Kind::kIndexed, i, 0, 0, 0}; }
  bool operator==(const Color&) const = default;
};

// One screen cell as the terminal shows it.
struct Cell {
  std::string text = " ";  // the cell's characters in UTF-8; a never-written cell reads " "
  Color fg;
  Color bg;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

// The environment most tests want: PATH, HOME, TERM=term (left out when term is empty), plus
// the extra "NAME=value" entries given. No locale variable is set, so the child runs in the C
// locale unless an extra entry says otherwise.
std::vector<std::string> BaseEnvironment(std::string_view term,
                                         const std::vector<std::string>& extra = {});

// True when two sets of terminal modes are the same in every flag, control character and speed.
bool SameTermios(const termios& a, const termios& b);
// A one-line summary of the flags of a termios, for failure messages.
std::string DescribeTermios(const termios& t);

// A description of a colour for failure messages: "default", "idx 4", "rgb(1,2,3)".
std::string DescribeColor(const Color& c);
// A cell for a failure message: its text in quotes, its colours and its attributes.
std::string DescribeCell(const Cell& c);

// A libvterm screen fed with bytes, and what a test reads back from it: the cells, each row as
// text, the cursor, and what the bytes did to the terminal's modes on the way.
class ScreenView {
 public:
  // alt_screen: whether the screen keeps an alternate buffer that programs can switch to, as an
  // xterm does; without one, switching to it changes nothing.
  ScreenView(int rows, int columns, bool alt_screen = false);
  ~ScreenView();
  ScreenView(const ScreenView&) = delete;
  ScreenView& operator=(const ScreenView&) = delete;

  // Interprets bytes as the terminal would on receiving them.
  void Feed(std::string_view bytes);
  // Changes the screen's size, reflowing nothing.
  void Resize(int rows, int columns);
  // Sends what the terminal answers (device reports) to answer; unset, answers are dropped.
  void AnswerWith(std::function<void(std::string_view)> answer) { answer_ = std::move(answer); }

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  Cell CellAt(int row, int column) const;  // 0-based; out of range gives a default cell
  std::string RowText(int row) const;      // the row's cells in UTF-8, trailing blanks removed
  std::string ScreenText() const;          // every row, trailing blanks removed, '\n' after each
  int CursorRow() const;                   // 0-based
  int CursorColumn() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreenUsed() const { return alt_screen_used_; }       // switched to it at least once
  bool AltScreenActive() const { return alt_screen_active_; }   // showing it now
  int LinesScrolledOff() const { return lines_scrolled_off_; }  // lines pushed off the top
  int Bells() const { return bells_; }

 private:
  friend struct ScreenHooks;  // libvterm's callbacks, in the implementation file

  int rows_;                                      // cells down
  int columns_;                                   // cells across
  VTerm* vterm_ = nullptr;                        // owned
  VTermScreen* screen_ = nullptr;                 // vterm_'s screen layer
  std::function<void(std::string_view)> answer_;  // where answers go; empty: dropped
  bool cursor_visible_ = true;
  bool alt_screen_used_ = false;
  bool alt_screen_active_ = false;
  int lines_scrolled_off_ = 0;  // count since the start
  int bells_ = 0;               // count since the start
};

// A program in a pseudo-terminal, with a screen view of what it shows there.
class PtySession {
 public:
  PtySession();
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Opens a pseudo-terminal of the given size, records the slave's modes, and starts the
  // program in a new session with the slave as its controlling terminal and (unless the
  // options say otherwise) its standard input, output and error. False (with a reason in
  // *error) when anything fails.
  bool Start(const LaunchOptions& options, std::string* error = nullptr);

  // Types bytes at the terminal (as keys). False when the terminal is gone or the write
  // does not complete within a second.
  bool Send(std::string_view bytes);

  // Reads the child's output into the screen until done() holds or the limit passes; done is
  // checked before any reading and after every chunk. True when done() held.
  bool WaitUntil(const std::function<bool()>& done, Millis limit);
  // Waits until text appears anywhere on the screen (text compared against each row's UTF-8).
  bool WaitForText(std::string_view text, Millis limit);
  // Reads output until the child has written nothing for quiet, or the limit passes.
  void Settle(Millis quiet, Millis limit);
  // Waits for the child to end, reading its output meanwhile and draining what it left; at
  // the limit kills its process group and returns false.
  bool WaitForExit(Millis limit);
  // Waits for the child to end without reading its output, as a terminal that has stopped
  // reading would; at the limit kills its process group and returns false. What it wrote is
  // read afterwards.
  bool WaitForExitWithoutReading(Millis limit);

  // Sends a signal to the child's process.
  bool Signal(int signal_number);
  // Changes the terminal's size (the child gets SIGWINCH) and the screen's.
  bool Resize(int rows, int columns);
  // Closes the master side: the terminal goes away as when its window is closed.
  void HangUp();
  // Kills the child's process group if it still runs and reaps it (the destructor does this).
  void Kill();

  // The screen, as ScreenView reads it.
  const ScreenView& Screen() const { return *screen_; }
  int Rows() const { return screen_->Rows(); }
  int Columns() const { return screen_->Columns(); }
  Cell CellAt(int row, int column) const { return screen_->CellAt(row, column); }
  std::string RowText(int row) const { return screen_->RowText(row); }
  std::string ScreenText() const { return screen_->ScreenText(); }
  int CursorRow() const { return screen_->CursorRow(); }
  int CursorColumn() const { return screen_->CursorColumn(); }
  bool CursorVisible() const { return screen_->CursorVisible(); }
  bool AltScreenUsed() const { return screen_->AltScreenUsed(); }
  bool AltScreenActive() const { return screen_->AltScreenActive(); }
  int LinesScrolledOff() const { return screen_->LinesScrolledOff(); }
  int Bells() const { return screen_->Bells(); }

  // Every byte the child wrote to the terminal, in order.
  const std::string& Output() const { return output_; }
  // What it wrote to its standard output and error when those were captured.
  const std::string& CapturedStdout() const { return captured_[0]; }
  const std::string& CapturedStderr() const { return captured_[1]; }

  // The slave's modes just before the program started, and now (false when unreadable).
  const termios& TermiosBefore() const { return termios_before_; }
  bool TermiosNow(termios* out) const;
  // The slave's modes now; a zeroed record when unreadable.
  termios TermiosNow() const;

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && !status_.ended; }
  const ExitStatus& Exit() const { return status_; }

 private:
  // Reads what is available within wait (poll timeout) from the terminal and the capture
  // pipes and feeds it on; false when nothing was read.
  bool Pump(Millis wait);
  // Reaps the child without blocking; true when it has ended.
  bool Reap();

  int master_fd_ = -1;
  int slave_fd_ = -1;  // kept open so the slave's modes stay readable after the child ends
  int capture_fds_[2] = {-1, -1};  // read ends of the standard output and error pipes
  pid_t pid_ = -1;
  ExitStatus status_;
  termios termios_before_{};
  std::unique_ptr<ScreenView> screen_;
  std::string output_;
  std::string captured_[2];  // standard output, standard error
};

// The result of a run without a terminal.
struct DetachedRun {
  ExitStatus status;
  bool timed_out = false;  // killed at the limit
  std::string out;         // what it wrote on standard output
  std::string err;         // what it wrote on standard error
};

// Runs a program in a new session with no controlling terminal, standard input from /dev/null
// (or options.stdin_file) and standard output and error captured; kills it at the limit.
DetachedRun RunWithoutTerminal(const LaunchOptions& options, Millis limit);

}  // namespace test_support
