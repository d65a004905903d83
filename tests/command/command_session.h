// The dirpick command in a pseudo-terminal for the command's end-to-end tests: started with its
// standard output and error captured apart from the terminal, keys sent one at a time, and what
// the picker shows (the name under the bar, the status line) read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/session.h"

namespace command_test {

// What the command's tests use of the test support, by its short names.
using namespace std::chrono_literals;
using test_support::FixtureDir;
using test_support::HostEntry;
using test_support::ScreenUse;
using test_support::TreeEntryKind;
namespace xterm = test_support::xterm;

// Runs dirpick with these arguments in dir without a terminal (for usage errors and the like),
// its standard output and error captured; it must end within 10 seconds.
inline test_support::DetachedRun RunDetached(const std::vector<std::string>& args,
                                             const std::string& dir) {
  std::vector<std::string> argv = {DIRPICK_COMMAND_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::RunWithoutTerminal(test_support::XtermRun(argv, dir), 10s);
}

class CommandSession : public test_support::SessionTest {
 protected:
  // Starts dirpick with these arguments in dir, its standard output and error captured and its
  // standard input from stdin_file (the terminal when empty).
  void Run(const std::vector<std::string>& args, const std::string& dir,
           const std::string& stdin_file = "") {
    std::vector<std::string> argv = {DIRPICK_COMMAND_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    RunArgv(argv, dir, stdin_file);
  }
  // Starts a whole command line in dir the same way.
  void RunArgv(const std::vector<std::string>& argv, const std::string& dir,
               const std::string& stdin_file = "") {
    test_support::LaunchOptions run = test_support::XtermRun(argv, dir);
    run.capture_stdout = true;
    run.capture_stderr = true;
    run.stdin_file = stdin_file;
    Start(run);
  }
  // Starts dirpick with these arguments in dir on a terminal of rows x columns, its standard
  // output captured.
  void RunSized(const std::vector<std::string>& args, const std::string& dir, int rows,
                int columns) {
    std::vector<std::string> argv = {DIRPICK_COMMAND_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::LaunchOptions run = test_support::XtermRun(argv, dir);
    run.rows = rows;
    run.columns = columns;
    run.capture_stdout = true;
    Start(run);
  }
  // Sends a key and lets the picker draw what it does.
  void Press(std::string_view key) {
    ASSERT_TRUE(term_.Send(key));
    term_.Settle(80ms, 2s);
  }
  // Waits for the end: the terminal handed back as found, this status, this standard output
  // and error.
  void ExpectResult(int status, const std::string& out, const std::string& err = "") {
    ExpectHandedBack(ScreenUse::kAlternateLeft);
    EXPECT_TRUE(term_.Exit().exited) << "signal " << term_.Exit().signal;
    EXPECT_EQ(term_.Exit().code, status);
    EXPECT_EQ(term_.CapturedStdout(), out);
    EXPECT_EQ(term_.CapturedStderr(), err);
  }
  // The status line under the default window (the screen's last row).
  std::string StatusLine() const { return term_.RowText(24); }
  // The name under the bar; empty when no bar is shown.
  std::string UnderBar() const {
    for (int row = 0; row < term_.Rows(); ++row) {
      const std::string text = term_.RowText(row);
      const std::size_t start = text.find("\u25ba");
      if (start == std::string::npos) continue;
      const std::size_t end = text.find("\u25c4", start);
      return text.substr(start + 3, end - start - 3);
    }
    return "";
  }
};

}  // namespace command_test
