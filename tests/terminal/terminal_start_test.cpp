// The terminal backend's start and what the setup's additions for shell commands change, in
// the probe program run in a pseudo-terminal: the descriptors it takes, the break key as a key,
// Esc while the terminal is too small, terminals it refuses or falls back on, the cursor's
// visibility as found, and what a terminal without an alternate screen keeps in its history.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_vterm.h"
#include "tests/support/session.h"
#include "tests/support/tmux_server.h"

namespace {

using namespace std::chrono_literals;
using test_support::kLimit;

// The probe with the setup's arguments, on an xterm, started by bash with a line of shell
// first (empty for none) so that its streams can be changed.
test_support::LaunchOptions ProbeRun(const std::string& shell_line,
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& extra_env = {}) {
  test_support::LaunchOptions run = test_support::XtermRun({}, "", extra_env);
  run.argv = {"/bin/bash", "-c", shell_line + " exec \"$0\" \"$@\"", TERMINAL_PROBE_PATH};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  return run;
}

class TerminalStart : public test_support::SessionTest {};

// Started with its standard streams closed, the backend takes none of the numbers 0, 1 and 2 for
// the terminal or its self-pipe, so that whatever the program writes to standard output fails
// as it would without the backend instead of reaching the terminal.
TEST_F(TerminalStart, NeverTakesTheStandardStreamsNumbers) {
  Start(ProbeRun("exec <&- >&- 2>&-;", {"alternate"}));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Ready"));
  for (int fd = 0; fd <= 2; ++fd) {
    const std::string path = "/proc/" + std::to_string(term_.Pid()) + "/fd/" + std::to_string(fd);
    char target[256] = {};
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    EXPECT_LT(length, 0) << "descriptor " << fd << " is open on " << target;
  }
  ASSERT_TRUE(term_.Send("q"));
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack(test_support::ScreenUse::kAlternateLeft));
  EXPECT_EQ(term_.Exit().code, 0);
}

// Whether the break key reaches the program as a key or as SIGINT to the terminal's whole
// foreground process group, and what the shell that started the program (in that group) sees.
struct BreakCase {
  const char* name;
  const char* args;        // the probe's setup
  bool shell_interrupted;  // the shell got SIGINT too
};

void PrintTo(const BreakCase& c, std::ostream* out) {
  *out << c.name;
}

class BreakKey : public test_support::SessionTest, public testing::WithParamInterface<BreakCase> {};

// Ctrl-C ends the probe as the break key either way (status 255, the terminal as found); read as
// a key it reaches the probe alone, so that the shell which waits for it is not interrupted.
TEST_P(BreakKey, EndsTheProgramAndReachesTheShellOnlyAsASignal) {
  test_support::LaunchOptions run = test_support::XtermRun({}, "");
  run.argv = {"/bin/bash", "-c",
              std::string("trap 'echo shell-interrupted' INT; \"$0\" ") + GetParam().args +
                  "; echo \"status $?\"",
              TERMINAL_PROBE_PATH};
  Start(run);
  ASSERT_NO_FATAL_FAILURE(WaitForText("Ready"));
  ASSERT_TRUE(term_.Send("\x03"));
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack());
  const std::string screen = term_.ScreenText();
  EXPECT_NE(screen.find("status 255"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("shell-interrupted") != std::string::npos, GetParam().shell_interrupted)
      << screen;
}

INSTANTIATE_TEST_SUITE_P(Setups, BreakKey,
                         testing::Values(BreakCase{"AsSignal", "", true},
                                         BreakCase{"AsKey", "breakkey", false}),
                         [](const testing::TestParamInfo<BreakCase>& info) {
                           return info.param.name;
                         });

// ---- What tmux keeps in its history ---------------------------------------------------------

// The server of the test's own, with each tmux command with a time limit, and a wait on its
// pane's screen.
class TmuxHistory : public testing::Test {
 protected:
  void SetUp() override {
    if (access(test_support::kTmuxPath, X_OK) != 0)
      GTEST_SKIP() << "tmux is not installed (tools/ensure-deps.sh)";
    std::string error;
    ASSERT_TRUE(tmux_.Start(
        "/dev/null", test_support::BaseEnvironment("xterm-256color", {"LANG=C.UTF-8"}), &error))
        << error;
  }
  // Runs a tmux command against the server; returns what it printed.
  std::string Tmux(const std::vector<std::string>& args) { return tmux_.Run(args); }
  // Waits until the pane's screen shows the text.
  void WaitForPaneText(const std::string& text) {
    std::string screen;
    ASSERT_TRUE(tmux_.Process().WaitUntil(
        [&] {
          screen = Tmux({"capture-pane", "-p"});
          if (screen.find(text) != std::string::npos) return true;
          std::this_thread::sleep_for(20ms);
          return false;
        },
        kLimit))
        << "no " << text << " in the pane\n"
        << screen;
  }

  test_support::TmuxServer tmux_;
};

// On a terminal without an alternate screen the program erases its frames in place, at a resize
// and at the end, so that tmux, which keeps what a clear of the whole screen takes away, keeps
// none of them in its history; what the shell showed before the start is kept there.
TEST_F(TmuxHistory, KeepsNoFrameOfAProgramThatErasesAtTheEnd) {
  Tmux({"new-session", "-d", "-x", "80", "-y", "25",
        std::string("printf 'shell before\\n'; exec env TERM=vt220 ESCDELAY=25 ") +
            TERMINAL_PROBE_PATH + " alternate",
        ";", "set-option", "-g", "remain-on-exit", "on"});
  ASSERT_NO_FATAL_FAILURE(WaitForPaneText("Ready"));
  Tmux({"resize-window", "-x", "90", "-y", "30"});
  Tmux({"send-keys", "a"});
  ASSERT_NO_FATAL_FAILURE(WaitForPaneText("61"));  // read after the redraw for the resize
  Tmux({"send-keys", "q"});
  ASSERT_TRUE(tmux_.Process().WaitUntil(
      [&] {
        return Tmux({"display-message", "-p", "#{pane_dead}"}) == "1\n";
      },
      kLimit));
  const std::string history = Tmux({"capture-pane", "-p", "-S", "-", "-E", "-1"});
  EXPECT_EQ(history.find("Ready"), std::string::npos) << history;
  EXPECT_EQ(history.find("61"), std::string::npos) << history;
  EXPECT_NE(history.find("shell before"), std::string::npos) << history;
}

}  // namespace
