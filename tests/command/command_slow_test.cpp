// Slow and hung folders: the real dirpick in a pseudo-terminal over a real FUSE file system that
// the test mounts (tests/support/slow_fs), whose folder answers slowly or never. Mounting needs
// root and /dev/fuse; elsewhere the tests say so and skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/command/command_session.h"

namespace command_test {
namespace {

// A slow_fs mounted on a folder of a temporary directory for the time of a test.
class SlowMount {
 public:
  ~SlowMount() { Unmount(); }

  // Mounts slow_fs with these arguments; false (with why) when it cannot be mounted here.
  bool Mount(const std::vector<std::string>& args, std::string& why) {
    if (std::string(DIRPICK_SLOW_FS_PATH).empty()) {
      why = "slow_fs was not built: libfuse3 is missing (tools/ensure-deps.sh installs it)";
      return false;
    }
    if (geteuid() != 0) {
      why = "mounting a FUSE file system for the test needs root";
      return false;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      why = "this machine has no usable /dev/fuse";
      return false;
    }
    point_ = dir_.Path() + "/mnt";
    if (mkdir(point_.c_str(), 0755) != 0) {
      why = "cannot make the mount point";
      return false;
    }
    struct stat before;
    stat(point_.c_str(), &before);
    pid_ = fork();
    if (pid_ == 0) {
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      std::vector<std::string> argv = {DIRPICK_SLOW_FS_PATH};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back(point_);
      std::vector<char*> c_argv;
      for (std::string& a : argv)
        c_argv.push_back(a.data());
      c_argv.push_back(nullptr);
      execv(c_argv[0], c_argv.data());
      _exit(127);
    }
    for (int i = 0; i < 500; ++i) {  // five seconds at most
      struct stat now;
      if (stat(point_.c_str(), &now) == 0 && now.st_dev != before.st_dev) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    why = "slow_fs did not mount";
    return false;
  }

  // Unmounts: slow_fs ends on SIGTERM and unmounts itself; a mount it left behind is detached.
  void Unmount() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 300 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (!point_.empty()) umount2(point_.c_str(), MNT_DETACH);
    point_.clear();
  }

  const std::string& Point() const { return point_; }

 private:
  FixtureDir dir_;
  std::string point_;
  pid_t pid_ = -1;
};

class SlowFolders : public CommandSession {};

// A folder that reads slowly shows how far its reading has come, the count growing, and the
// picker then opens on it as on any folder.
TEST_F(SlowFolders, ASlowFolderShowsHowFarItsReadingHasCome) {
  SlowMount mount;
  std::string why;
  if (!mount.Mount({"--entries", "5000", "--delay-ms", "100"}, why)) GTEST_SKIP() << why;
  Run({}, mount.Point());
  ASSERT_NO_FATAL_FAILURE(WaitForText("Reading the folder:"));
  ASSERT_NO_FATAL_FAILURE(WaitForText("entries so far. Esc cancels."));
  ASSERT_NO_FATAL_FAILURE(WaitForPicker(30s));
  EXPECT_EQ(term_.ScreenText().find("Reading the folder:"), std::string::npos)
      << "the reading window went when the picker opened";
  EXPECT_EQ(UnderBar(), "F0000000.TXT");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "f0000000.txt\n");
}

struct WayOut {
  const char* name;
  std::string_view key;
  int status;
};

class HungFolder : public CommandSession, public testing::WithParamInterface<WayOut> {};

// A folder whose reading never answers shows that it reads, and Esc or Ctrl-C ends the command
// all the same, the terminal handed back as found and nothing printed.
TEST_P(HungFolder, EscAndCtrlCEndTheCommand) {
  SlowMount mount;
  std::string why;
  if (!mount.Mount({"--hang"}, why)) GTEST_SKIP() << why;
  Run({}, mount.Point());
  ASSERT_NO_FATAL_FAILURE(WaitForText("Reading the folder: 0 entries so far. Esc cancels."));
  ASSERT_TRUE(term_.Send(GetParam().key));
  ExpectResult(GetParam().status, "");
}

INSTANTIATE_TEST_SUITE_P(Keys, HungFolder,
                         testing::Values(WayOut{"Esc", xterm::kEsc, 1},
                                         WayOut{"CtrlC", xterm::kCtrlC, 130}),
                         [](const testing::TestParamInfo<WayOut>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace command_test
