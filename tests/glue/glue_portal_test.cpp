// The wrapper for the desktop portal's terminal file chooser, called as the portal calls it
// (MULTIPLE DIRECTORY SAVE PATH OUT), installed as a package installs it, beside the program it
// runs: the picker runs in a pseudo-terminal (TERMCMD is env, which runs it there), and the file
// OUT holds the absolute paths chosen, one a line, or nothing at all on a cancel, whatever it
// held before. Saving over a file asks first, in the picker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/session.h"

namespace {

using test_support::FixtureDir;
using test_support::HostEntry;
using test_support::kLimit;
namespace xterm = test_support::xterm;

// One call: the portal's three flags, the path it gives (relative to the fixture folder; "~"
// for none, "/..." for an absolute one), the keys typed, and what OUT then holds (each line a
// path relative to the fixture folder).
struct PortalCase {
  const char* name;
  const char* multiple;
  const char* directory;
  const char* save;
  std::string path;
  std::vector<std::string> keys;
  std::vector<std::string> chosen;
};

void PrintTo(const PortalCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kEnter(xterm::kEnter);
const std::string kEsc(xterm::kEsc);
const std::string kF2(xterm::kF2);
const std::string kLeft(xterm::kLeft);
const std::string kIns(xterm::kInsert);

// In the picker's listing of DOS names the files come as A.TXT, B.TXT, CAF?, IT'S~1, then the
// folder SUB, in rows of five after ..; Ins marks the entry under the bar and moves the bar on;
// Enter on a file ends the pick with every marked path.
const PortalCase kCases[] = {
    {"OpenOne", "0", "0", "0", ".", {kEnter}, {"a.txt"}},
    {"OpenStartsOnTheFileGiven", "0", "0", "0", "b.txt", {kEnter}, {"b.txt"}},
    {"OpenWithoutAPathStartsAtHome", "0", "0", "0", "~", {kEnter}, {"a.txt"}},
    {"OpenHostileNames",
     "1",
     "0",
     "0",
     "caf\xe9",
     {kIns, kIns, kLeft, kEnter},
     {"caf\xe9", "it's a\\b"}},
    {"OpenSeveral", "1", "0", "0", ".", {kIns, kIns, kEnter}, {"a.txt", "b.txt"}},
    {"OneFolder", "0", "1", "0", ".", {"sub\r", kF2}, {"sub"}},
    {"Cancelled", "1", "0", "0", ".", {kIns, kEsc}, {}},
    {"CtrlCIsACancel", "0", "0", "0", ".", {std::string(xterm::kCtrlC)}, {}},
    {"SaveUnderTheNameSuggested", "0", "0", "1", "sub/new.txt", {kEnter}, {"sub/new.txt"}},
    // Enter on a name that is there asks first; n goes back to the field, and Esc cancels.
    {"SaveOverAFileAsksFirst", "0", "0", "1", "a.txt", {kEnter, "n", kEsc}, {}},
    {"SaveInAFolderThatIsNotThereStartsAtHome",
     "0",
     "0",
     "1",
     "/nowhere/new.txt",
     {kEnter},
     {"new.txt"}},
};

class PortalWrapper : public test_support::SessionTest,
                      public testing::WithParamInterface<PortalCase> {
 protected:
  // Lays out PREFIX/bin/dirpick and PREFIX/libexec/dirpick/dirpick-wrapper.sh as an install
  // does, and the fixture's files.
  void SetUp() override {
    for (const HostEntry& entry : std::vector<HostEntry>{
             {"a.txt"},
             {"b.txt"},
             {"caf\xe9"},
             {"it's a\\b"},
             {"sub", test_support::TreeEntryKind::kDirectory},
         }) {
      ASSERT_TRUE(dir_.Add(entry));
    }
    const std::string prefix = prefix_.Path();
    ASSERT_EQ(mkdir((prefix + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((prefix + "/libexec").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((prefix + "/libexec/dirpick").c_str(), 0755), 0);
    ASSERT_EQ(symlink(DIRPICK_COMMAND_PATH, (prefix + "/bin/dirpick").c_str()), 0);
    wrapper_ = prefix + "/libexec/dirpick/dirpick-wrapper.sh";
    std::ifstream source(DIRPICK_PORTAL_WRAPPER, std::ios::binary);
    std::ofstream(wrapper_, std::ios::binary) << source.rdbuf();
    ASSERT_EQ(chmod(wrapper_.c_str(), 0755), 0);
  }
  FixtureDir dir_;
  FixtureDir prefix_;
  std::string wrapper_;
};

TEST_P(PortalWrapper, WritesTheChoiceIntoTheOutputFile) {
  const PortalCase& c = GetParam();
  const std::string out = prefix_.Path() + "/out";
  std::ofstream(out) << "stale answer\n";
  const std::string path = c.path == "~"      ? ""
                           : c.path[0] == '/' ? c.path
                                              : dir_.Path() + "/" + c.path;
  // The portal's service has a short PATH without the program, and its own working folder.
  Start(test_support::XtermRun({wrapper_, c.multiple, c.directory, c.save, path, out}, "/",
                               {"TERMCMD=env", "HOME=" + dir_.Path(), "PATH=/usr/bin:/bin"}));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (const std::string& key : c.keys) {
    ASSERT_TRUE(term_.Send(key));
    term_.Settle(std::chrono::milliseconds(50), std::chrono::seconds(2));
  }
  ASSERT_TRUE(term_.WaitForExit(kLimit)) << term_.ScreenText();
  EXPECT_TRUE(term_.Exit().exited && term_.Exit().code == 0)
      << "status " << term_.Exit().code << "\n"
      << term_.ScreenText();
  std::string expected;
  for (const std::string& chosen : c.chosen)
    expected += dir_.Path() + "/" + chosen + "\n";
  std::ifstream in(out, std::ios::binary);
  std::ostringstream held;
  held << in.rdbuf();
  EXPECT_EQ(held.str(), expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, PortalWrapper, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PortalCase>& info) {
                           return info.param.name;
                         });

// Called with too few arguments the wrapper says how to call it and fails, writing nothing.
TEST(PortalWrapperUsage, TooFewArgumentsFail) {
  test_support::LaunchOptions run;
  run.argv = {"/bin/sh", DIRPICK_PORTAL_WRAPPER, "0", "0", "0", ""};
  run.env = test_support::BaseEnvironment("xterm-256color");
  const test_support::DetachedRun result = test_support::RunWithoutTerminal(run, kLimit);
  EXPECT_EQ(result.status.code, 2);
  EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
}

}  // namespace
