// Checks of the shared test support itself: temporary trees from a table, standard streams
// captured apart from the terminal, and the hand-back check catching each way a program can
// leave the terminal wrong.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/session.h"

namespace test_support {
namespace {

// True when nothing is at path (not even a dangling link).
bool Gone(const std::string& path) {
  struct stat info {};
  // lstat looks at a link itself, so a dangling one still counts as present. Other errors, such as
  // a directory that may not be searched, give false: they do not prove the path is gone.
  return lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

TEST(TempTree, BuildsEveryKindOfEntryFromATableUnderTmpdir) {
  // The outer tree serves as TMPDIR for the inner one, which shows that the variable is honoured
  // and leaves the test a known parent path to compare with.
  TempTree outer;
  std::string error;
  ASSERT_TRUE(outer.Create("support-outer-", {}, &error)) << error;
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because the setenv below may invalidate the pointer getenv returned.
  const std::string saved_tmpdir = saved != nullptr ? saved : "";
  setenv("TMPDIR", outer.Path().c_str(), 1);
  TempTree tree;
  // Entries are made in table order and parents are not created on demand, so "dir" has to come
  // before "dir/inner".
  const bool created = tree.Create("support-",
                                   {{"file"},
                                    {"ro", TreeEntryKind::kReadOnlyFile},
                                    {"dir", TreeEntryKind::kDirectory},
                                    {"dir/inner"},
                                    {"fifo", TreeEntryKind::kFifo},
                                    {"sock", TreeEntryKind::kSocket},
                                    {"link", TreeEntryKind::kLink, "dir/inner"}},
                                   &error);
  // TMPDIR is put back before the result is asserted: a failed ASSERT returns at once and would
  // leave the changed variable to later tests in this process.
  if (saved != nullptr) {
    setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_TRUE(created) << error;
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // path begins with this prefix.
  EXPECT_EQ(tree.Path().rfind(outer.Path() + "/support-", 0), 0u) << tree.Path();

  struct Expected {
    const char* name;
    mode_t type;
    mode_t mode;  // permission bits, or 0 where the umask decides
  };
  // Only "ro" has a fixed mode, since it is set with fchmod after creation. The other modes pass
  // through the umask.
  const Expected expected[] = {
      {"file", S_IFREG, 0}, {"ro", S_IFREG, 0444}, {"dir", S_IFDIR, 0},  {"dir/inner", S_IFREG, 0},
      {"fifo", S_IFIFO, 0}, {"sock", S_IFSOCK, 0}, {"link", S_IFLNK, 0},
  };
  for (const Expected& e : expected) {
    struct stat info {};
    ASSERT_EQ(lstat((tree.Path() + "/" + e.name).c_str(), &info), 0) << e.name;
    EXPECT_EQ(info.st_mode & S_IFMT, e.type) << e.name;
    if (e.mode != 0) {
      EXPECT_EQ(info.st_mode & 07777, e.mode) << e.name;
    }
    if (e.type == S_IFREG) {
      EXPECT_EQ(info.st_size, 0) << e.name;
    }
  }
  // readlink writes no terminating NUL. The zeroed buffer and the one byte held back supply it.
  char target[64] = {};
  ASSERT_GT(readlink((tree.Path() + "/link").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "dir/inner");

  // A copy is needed because Remove empties the string that Path() refers to.
  const std::string path = tree.Path();
  ASSERT_TRUE(tree.Clear());
  EXPECT_FALSE(Gone(path)) << "Clear keeps the directory itself";
  EXPECT_TRUE(Gone(path + "/dir"));
  tree.Remove();
  EXPECT_TRUE(Gone(path));
  EXPECT_EQ(tree.Path(), "");
}

// Makes a tree the way tests leave them behind: a directory made unreadable, one below the path
// limit, and one no one may enter; true when removing it leaves nothing.
bool AwkwardTreeIsRemoved() {
  TempTree tree;
  if (!tree.Create("support-", {{"closed", TreeEntryKind::kDirectory}, {"closed/f"}})) return false;
  const std::string path = tree.Path();
  // The deep part is built through descriptors, since its full path grows too long to pass to a
  // system call.
  int dir_fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string part(200, 'd');
  // Each level adds 200 bytes and a slash, so 22 levels make 22 * 201 = 4422 bytes, past the Linux
  // limit of 4096. The parent is closed at each step, so at most two levels are open at once, and
  // a failed step sets dir_fd to -1 and ends the loop.
  for (int level = 0; level < 22 && dir_fd >= 0; ++level) {  // over 4400 bytes of path
    const int parent = dir_fd;
    dir_fd = mkdirat(parent, part.c_str(), 0755) == 0
                 ? openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                 : -1;
    close(parent);
  }
  if (dir_fd < 0) return false;
  close(dir_fd);
  // The modes are taken away last, as building the tree needs them. 0311 lets the owner enter and
  // change the top directory but not list it, so Remove must restore its mode before it can read
  // the entries.
  if (chmod((path + "/closed").c_str(), 0) != 0 || chmod(path.c_str(), 0311) != 0) return false;
  tree.Remove();
  return Gone(path);
}

TEST(TempTreeDeathTest, RemovesUnreadableAndVeryDeepTrees) {
  EXPECT_TRUE(AwkwardTreeIsRemoved());
  // In the child, exit code 99 means the switch of user failed and 1 that something was left
  // behind. The group is changed first, because after setuid the process may no longer do so. The
  // alarm kills a hanging removal, which then fails the check for a normal exit with 0.
  if (geteuid() == 0) {
    // Modes do not stop the superuser: the same as an ordinary user, in a child process.
    EXPECT_EXIT(
        {
          alarm(10);
          if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(99);
          std::_Exit(AwkwardTreeIsRemoved() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(TempTree, SaysWhatTheHostRefused) {
  TempTree tree;
  std::string error;
  ASSERT_TRUE(tree.Create("support-", {{"dir", TreeEntryKind::kDirectory}}, &error)) << error;
  // The first "dir" is still there, so mkdirat fails with EEXIST, and the message must carry both
  // the quoted name and the system's reason.
  EXPECT_FALSE(tree.Add({"dir", TreeEntryKind::kDirectory}, &error));
  EXPECT_NE(error.find("\"dir\""), std::string::npos) << error;
  EXPECT_NE(error.find("File exists"), std::string::npos) << error;
  EXPECT_FALSE(tree.Add({"missing/file"}, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // The name holds an escape byte, which must reach the message as the four characters \x1B and
  // not as a raw control byte.
  EXPECT_FALSE(tree.Add({"bad\x1b", TreeEntryKind::kLink, ""}, &error));
  EXPECT_NE(error.find("\"bad\\x1B\""), std::string::npos) << "names shown safely: " << error;
  EXPECT_FALSE(tree.Create("support-", {}, &error)) << "a tree is made once";
  TempTree never_made;
  EXPECT_FALSE(never_made.Add({"file"}, &error));
}

using Session = SessionTest;

TEST_F(Session, CapturesStandardStreamsApartFromTheTerminal) {
  FixtureDir dir({"input"});
  {
    const int fd = open((dir.Path() + "/input").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "in", 2), 2);
    close(fd);
  }
  // cat copies the input file after "out" is printed, so captured stdout is "outin". The last
  // printf opens /dev/tty by name, so it reaches the terminal although stdout is redirected.
  LaunchOptions run =
      XtermRun({"/bin/sh", "-c", "printf out; printf err >&2; cat; printf 'on the tty' >/dev/tty"},
               dir.Path());
  run.capture_stdout = true;
  run.capture_stderr = true;
  run.stdin_file = dir.Path() + "/input";
  Start(run);
  // This also waits for the program to end, so the exit code and captured output below are
  // complete.
  ASSERT_NO_FATAL_FAILURE(ExpectHandedBack());
  EXPECT_EQ(term_.Exit().code, 0);
  EXPECT_EQ(term_.CapturedStdout(), "outin");
  EXPECT_EQ(term_.CapturedStderr(), "err");
  EXPECT_EQ(term_.RowText(0), "on the tty");

  // The same options are run again with their input file, but the script no longer writes to
  // /dev/tty, as this run has no terminal.
  run.argv = {"/bin/sh", "-c", "cat; printf err >&2"};
  const DetachedRun detached = RunWithoutTerminal(run, kLimit);
  EXPECT_EQ(detached.out, "in");
  EXPECT_EQ(detached.err, "err");
}

// One way a program may end, and what the hand-back check must say about it.
struct HandBackCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  const char* script;  // run by /bin/sh
  ScreenUse use;
  const char* failure;  // a part of the failure expected; nullptr: the check must pass
};

// GoogleTest finds this by argument type and uses it to print the parameter, instead of dumping
// the struct's bytes.
void PrintTo(const HandBackCase& c, std::ostream* out) {
  *out << c.name;
}

class HandBack : public SessionTest, public testing::WithParamInterface<HandBackCase> {};

TEST_P(HandBack, CatchesEachWayOfLeavingTheTerminalWrong) {
  const HandBackCase& c = GetParam();
  Start(XtermRun({"/bin/sh", "-c", c.script}, ""));
  testing::TestPartResultArray failures;
  {
    // Failures raised while this object lives go into the array instead of failing the test. The
    // inner block ends its life before the checks below, whose own failures must count. A fatal
    // failure inside ExpectHandedBack returns only from that call, so the test goes on to examine
    // it.
    testing::ScopedFakeTestPartResultReporter intercept(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    ExpectHandedBack(c.use);
  }
  std::string said;
  // One bad ending can break several checks, so the messages are joined and the expected text may
  // be in any of them.
  for (int i = 0; i < failures.size(); ++i)
    said += failures.GetTestPartResult(i).message() + std::string("\n");
  if (c.failure == nullptr) {
    EXPECT_EQ(said, "");
  } else {
    EXPECT_NE(said.find(c.failure), std::string::npos) << said;
  }
}

// The doubled backslashes leave \033 for the shell's printf, which turns it into the escape byte.
// In ColoursLeft, 44 sets background colour 4, so the replayed X has that background and the
// failure text contains "idx 4".
INSTANTIATE_TEST_SUITE_P(
    Support, HandBack,
    testing::Values(
        HandBackCase{"Plain", "printf 'text\\r\\n'", ScreenUse::kNormalOnly, nullptr},
        HandBackCase{"AlternateLeft", "printf '\\033[?1049hfull\\033[?1049l'",
                     ScreenUse::kAlternateLeft, nullptr},
        HandBackCase{"AlternateUsed", "printf '\\033[?1049hfull\\033[?1049l'",
                     ScreenUse::kNormalOnly, "switched to the alternate screen"},
        HandBackCase{"AlternateNeverUsed", "printf text", ScreenUse::kAlternateLeft,
                     "never switched to the alternate screen"},
        HandBackCase{"AlternateNotLeft", "printf '\\033[?1049hfull'", ScreenUse::kAlternateLeft,
                     "left on the alternate screen"},
        HandBackCase{"ColoursLeft", "printf '\\033[1;44mtext'", ScreenUse::kNormalOnly, "idx 4"},
        HandBackCase{"CursorHidden", "printf '\\033[?25l'", ScreenUse::kNormalOnly,
                     "the cursor is left hidden"},
        HandBackCase{"ModesChanged", "stty raw -echo", ScreenUse::kNormalOnly, "before: "}),
    [](const testing::TestParamInfo<HandBackCase>& info) { return info.param.name; });

}  // namespace
}  // namespace test_support
