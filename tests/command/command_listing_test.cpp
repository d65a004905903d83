// What the dirpick command lists: the real command in a pseudo-terminal, with the fault shim
// logging every directory it opens to read, so that a folder it only passes through (an
// ancestor of the folder shown) is seen to be left alone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/session.h"

namespace {

using test_support::FixtureDir;
using test_support::HostEntry;
using test_support::ScreenUse;
using test_support::TreeEntryKind;
namespace xterm = test_support::xterm;

class CommandListing : public test_support::SessionTest {
 protected:
  // Starts dirpick with these arguments in dir, the shim logging the directories it reads.
  void Run(const std::vector<std::string>& args, const std::string& dir) {
    log_ = dir + "/.directories";
    std::vector<std::string> argv = {DIRPICK_COMMAND_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Start(test_support::XtermRun(
        argv, dir,
        {"DIRPICK_FAULT_LOG_DIRECTORIES=" + log_, std::string("LD_PRELOAD=") + FAULT_SHIM_PATH,
         "ASAN_OPTIONS=verify_asan_link_order=0"}));
  }
  // The directories read so far, in order, as paths below base ("/big"): an absolute one in it
  // with base cut off, a relative one (from base, where the program started) with a slash put
  // before it.
  std::vector<std::string> Read(const std::string& base) const {
    std::vector<std::string> read;
    std::ifstream log(log_);
    for (std::string line; std::getline(log, line);) {
      if (line.rfind(base + "/", 0) == 0) line.erase(0, base.size());
      if (line.front() != '/') line.insert(0, "/");
      read.push_back(line);
    }
    return read;
  }
  std::string log_;
};

// Opening a folder lists that folder alone, however many folders lie above it and whatever they
// hold; going up lists the folder above, now shown.
TEST_F(CommandListing, OnlyTheFolderShownIsListed) {
  FixtureDir dir({{"big", TreeEntryKind::kDirectory},
                  {"big/long folder name", TreeEntryKind::kDirectory},
                  {"big/long folder name/sub", TreeEntryKind::kDirectory},
                  {"big/long folder name/sub/a.txt"},
                  {"big/other.txt"}});
  Run({"big/long folder name/sub"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  // The folders above are named without listing them.
  EXPECT_NE(term_.RowText(0).find("\\BIG\\LONGFO~1\\SUB "), std::string::npos) << term_.RowText(0);
  for (const std::string& read : Read(dir.Path()))
    EXPECT_EQ(read, "/big/long folder name/sub");
  // Up: the bar on the folder left, and the folder above listed now that it is shown.
  ASSERT_TRUE(term_.Send(xterm::kLeft));
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(WaitForText("\u25baSUB\\\u25c4"));
  const std::vector<std::string> read = Read(dir.Path());
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.back(), "/big/long folder name");
  for (std::size_t i = 0; i + 1 < read.size(); ++i)
    EXPECT_EQ(read[i], "/big/long folder name/sub");
  ASSERT_TRUE(term_.Send(xterm::kEsc));
  ExpectHandedBack(ScreenUse::kAlternateLeft);
  EXPECT_EQ(term_.Exit().code, 1);
}

}  // namespace
