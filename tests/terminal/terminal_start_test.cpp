// The terminal backend's start and what the setup's additions for shell commands change, in
// the probe program run in a pseudo-terminal: the descriptors it takes, the break key as a key,
// Esc while the terminal is too small, terminals it refuses or falls back on, the cursor's
// visibility as found, and what a terminal without an alternate screen keeps in its history.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/pty_vterm.h"
#include "tests/support/session.h"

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

}  // namespace
