// The driver and the command in a background process group, in a real bash with job control:
// started with &, stopped with Ctrl-Z, sent on with bg, and run by timeout from a script. An
// ending signal ends them with that signal's status whatever their process group, and the modes
// of the shell that owns the terminal at that moment are left as they are.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

const std::vector<HostEntry> kFiles = {{"readme.txt"}, {"config.sys"}};

// A program under test.
struct Program {
  const char* name;
  const char* path;
};

void PrintTo(const Program& program, std::ostream* out) {
  *out << program.name;
}

const Program kPrograms[] = {{"Driver", DIRPICK_DRIVER_PATH}, {"Command", DIRPICK_COMMAND_PATH}};

// A process's state letter from /proc ('R', 'S', 'T' stopped, 'Z' ended but not reaped), or 'X'
// when there is no such process any more.
char ProcessState(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat_file, line)) return 'X';
  const std::size_t name_end = line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= line.size() ? 'X' : line[name_end + 2];
}

class BackgroundSignals : public DriverFixture, public testing::WithParamInterface<Program> {
 protected:
  void TearDown() override {
    // A job of the shell has a process group of its own, which the session's end does not reach.
    if (job_ > 0 && ProcessState(job_) != 'X') kill(job_, SIGKILL);
  }
  // Starts an interactive bash with job control in the fixture folder, the program to test in
  // $PROG, and waits for its prompt.
  void StartShell() {
    test_support::LaunchOptions run = test_support::XtermRun(
        {"/bin/bash", "--norc", "--noprofile", "-i"}, dir_.Path(),
        {"PS1=$ ", "HISTFILE=/dev/null", std::string("PROG=") + GetParam().path});
    Start(run);
    ASSERT_NO_FATAL_FAILURE(WaitForText("$"));
    term_.Settle(100ms, 2s);
  }
  // Types a command line at the shell.
  void Type(const std::string& line) { ASSERT_TRUE(term_.Send(line + "\r")); }
  // Waits until the screen shows a match of the pattern and returns its first group.
  std::string WaitForMatch(const std::string& pattern) {
    const std::regex re(pattern);
    std::smatch match;
    std::string screen;
    const bool found = term_.WaitUntil(
        [&] {
          screen = term_.ScreenText();
          return std::regex_search(screen, match, re);
        },
        kLimit);
    EXPECT_TRUE(found) << "no match of " << pattern << " on the screen\n" << term_.ScreenText();
    return found ? match[1].str() : "";
  }
  // Waits until the job's process is in a state the test wants.
  void WaitForState(const char* wanted) {
    ASSERT_TRUE(term_.WaitUntil(
        [&] { return std::string_view(wanted).find(ProcessState(job_)) != std::string::npos; },
        kLimit))
        << "the program's state is '" << ProcessState(job_) << "', wanted one of \"" << wanted
        << "\"\n"
        << term_.ScreenText();
  }
  // Notes the job's process id, which `jobs -l` shows.
  void FindJob() {
    Type("jobs -l");
    const std::string pid = WaitForMatch(R"(\[1\]\+\s+(\d+))");
    ASSERT_FALSE(pid.empty());
    job_ = static_cast<pid_t>(std::stoi(pid));
  }
  // Sends SIGTERM and SIGCONT to the stopped job, as the shell's `kill %1` does, while the shell
  // reads its next line in its own modes; the job must end, leave those modes alone, and end by
  // SIGTERM.
  void EndJobWhileShellReads() {
    term_.Settle(100ms, 2s);
    const termios shell_modes = term_.TermiosNow();
    ASSERT_EQ(kill(job_, SIGTERM), 0);
    ASSERT_EQ(kill(job_, SIGCONT), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForState("ZX"));  // ended, reaped or not
    EXPECT_TRUE(test_support::SameTermios(shell_modes, term_.TermiosNow()))
        << "the shell's modes: " << test_support::DescribeTermios(shell_modes)
        << "\nnow:              " << test_support::DescribeTermios(term_.TermiosNow());
    ExpectEndedBySigterm();
  }
  // Checks that the job ended by SIGTERM, as the shell tells. Its wait for the process answers
  // 143 once the shell has noted the end; until then its table may still hold the job as
  // stopped, and wait answers at once with the stop signal's status (148 to 150), so it is
  // asked again a while. A job that was not started with & is forgotten once the shell has
  // reported its end (wait then answers 127): that report is then on the screen and names the
  // signal.
  void ExpectEndedBySigterm() {
    const std::string pid = std::to_string(job_);
    Type("for i in $(seq 100); do wait " + pid +
         "; s=$?; case $s in 148|149|150) sleep 0.05;; *) break;; esac; done; echo \"status $s\"");
    const std::string status = WaitForMatch(R"(status (\d+))");
    if (status == "127") {
      EXPECT_NE(term_.ScreenText().find("Terminated"), std::string::npos) << term_.ScreenText();
    } else {
      EXPECT_EQ(status, "143") << term_.ScreenText();
    }
  }

  FixtureDir dir_{kFiles};
  pid_t job_ = -1;  // the program started as a job of the shell; -1 before
};

// Started with &, the program stops at its first change of the terminal's modes (as every
// full-screen program does); an ending signal then ends it without touching the terminal, whose
// modes are the shell's by then.
TEST_P(BackgroundSignals, StartedWithAmpersandEndsOnSigterm) {
  ASSERT_NO_FATAL_FAILURE(StartShell());
  Type("\"$PROG\" &");
  job_ = static_cast<pid_t>(std::stoi("0" + WaitForMatch(R"(\[1\] (\d+))")));
  ASSERT_GT(job_, 0);
  ASSERT_NO_FATAL_FAILURE(WaitForState("T"));
  ASSERT_NO_FATAL_FAILURE(EndJobWhileShellReads());
}

// Stopped with Ctrl-Z, the program has handed the terminal back; an ending signal ends it
// without a second hand-back over the shell's modes.
TEST_P(BackgroundSignals, StoppedWithCtrlZEndsOnSigterm) {
  ASSERT_NO_FATAL_FAILURE(StartShell());
  Type("\"$PROG\"");
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Send(xterm::kCtrlZ));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Stopped"));
  ASSERT_NO_FATAL_FAILURE(FindJob());
  ASSERT_NO_FATAL_FAILURE(EndJobWhileShellReads());
  EXPECT_FALSE(term_.AltScreenActive());
  EXPECT_TRUE(term_.CursorVisible());
}

// Sent on with bg after Ctrl-Z, the program stops again when it would take the terminal back,
// until fg; an ending signal meanwhile ends it. The shell's own `kill %1` sends it here, with
// the SIGCONT that it adds for a stopped job.
TEST_P(BackgroundSignals, SentOnWithBgEndsOnKill) {
  ASSERT_NO_FATAL_FAILURE(StartShell());
  Type("set -b");
  Type("\"$PROG\"");
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Send(xterm::kCtrlZ));
  ASSERT_NO_FATAL_FAILURE(WaitForText("Stopped"));
  ASSERT_NO_FATAL_FAILURE(FindJob());
  Type("bg");
  ASSERT_FALSE(WaitForMatch(R"(\$ bg\n[^\n]*&\n[\s\S]*\[1\]\+\s+(Stopped))").empty());
  term_.Settle(100ms, 2s);
  const termios shell_modes = term_.TermiosNow();
  Type("kill %1");
  ASSERT_NO_FATAL_FAILURE(WaitForState("ZX"));
  // The shell runs the line in the modes it found and takes its own again before its next
  // prompt.
  ASSERT_FALSE(WaitForMatch(R"(kill %1\n(?:[^\n]*\n)*?(\$))").empty());
  EXPECT_TRUE(test_support::SameTermios(shell_modes, term_.TermiosNow()));
  ExpectEndedBySigterm();
}

INSTANTIATE_TEST_SUITE_P(Faults, BackgroundSignals, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                           return info.param.name;
                         });

class UnderTimeout : public DriverFixture, public testing::WithParamInterface<Program> {};

// timeout runs the program in a process group of its own, in the background of the terminal;
// when its time runs out the program ends and timeout reports 124, the terminal as found.
TEST_P(UnderTimeout, EndsWhenTheTimeRunsOut) {
  FixtureDir dir(kFiles);
  test_support::LaunchOptions run = test_support::XtermRun(
      {"/bin/bash", "-c", "timeout 1 \"$0\"; echo \"status $?\"", GetParam().path}, dir.Path());
  Start(run);
  ASSERT_TRUE(term_.WaitForExit(kLimit)) << term_.ScreenText();
  EXPECT_NE(term_.ScreenText().find("status 124"), std::string::npos) << term_.ScreenText();
  EXPECT_TRUE(test_support::SameTermios(term_.TermiosBefore(), term_.TermiosNow()))
      << "before: " << test_support::DescribeTermios(term_.TermiosBefore())
      << "\nafter:  " << test_support::DescribeTermios(term_.TermiosNow());
}

INSTANTIATE_TEST_SUITE_P(Faults, UnderTimeout, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace faults
