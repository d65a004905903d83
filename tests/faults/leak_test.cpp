// The driver's whole run of five passes under valgrind's memory checker: no leak and no invalid
// access, with the usual keys of every pass (moves, type-ahead, Enter, Esc, F1).
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

using LeakCheck = DriverFixture;

TEST_F(LeakCheck, FivePassesUnderValgrindReportNoLeakAndNoError) {
  if (DIRPICK_SANITIZED) GTEST_SKIP() << "built with sanitizers: valgrind cannot run it";
  if (std::string(DIRPICK_VALGRIND).empty()) GTEST_SKIP() << "valgrind is not installed";
  FixtureDir dir(
      {{"readme.txt"}, {"autoexec.bat"}, {"config.sys"}, {"zebra.dat"}, {"longfilename.txt"}});
  const std::string log = dir.Path() + "/.valgrind.log";
  test_support::LaunchOptions run = DriverRun(dir.Path());
  run.argv = {DIRPICK_VALGRIND,
              "--quiet",
              "--leak-check=full",
              "--show-leak-kinds=definite,indirect,possible",
              "--errors-for-leak-kinds=definite,indirect,possible",
              "--error-exitcode=99",
              "--log-file=" + log,
              DIRPICK_DRIVER_PATH};
  Start(run);

  const std::string_view kPassKeys[][3] = {
      {xterm::kRight, xterm::kDown, xterm::kEnter},  // moves
      {"c", "o", xterm::kEnter},                     // type-ahead
      {"q", "\x08", xterm::kEsc},                    // no match, Backspace as Ctrl-H
      {xterm::kPgDn, xterm::kPgUp, xterm::kF1},      // pages, F1
      {"z", xterm::kLeft, xterm::kEnter},
  };
  for (const auto& keys : kPassKeys) {
    ASSERT_NO_FATAL_FAILURE(WaitForPicker(30s));
    for (const std::string_view key : keys) {
      ASSERT_TRUE(term_.Send(key));
    }
    ASSERT_NO_FATAL_FAILURE(WaitForPrompt(30s));
    ASSERT_TRUE(term_.Send("x"));
  }
  ASSERT_TRUE(term_.WaitForExit(30s)) << term_.ScreenText();
  std::ifstream in(log);
  const std::string report(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(term_.Exit().exited);
  EXPECT_EQ(term_.Exit().code, 0) << "valgrind's findings:\n" << report;
  EXPECT_EQ(report, "") << "valgrind's findings";
}

}  // namespace
}  // namespace faults
