// The dirpick command's usage errors and the folders it refuses: found before it takes the
// terminal, so they are checked without one. Each is one line on standard error naming the
// problem (with a second pointing at --help for a usage error), status 2 and nothing on
// standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/command/command_session.h"

namespace command_test {
namespace {

using namespace std::chrono_literals;

// One run of the command and what it must write. The arguments leave out the command's own name,
// and the message leaves out its newline, which the test adds.
struct UsageCase {
  std::vector<std::string> args;
  std::string message;  // the first line on standard error
  // True where the command line itself is malformed: an unknown option, a value missing or not
  // wanted, a second folder. A value or folder that is refused for what it holds gets the first
  // line alone.
  bool try_help;        // a second line points at --help
};

// Runs the whole table in one folder and compares standard error in full, so a changed word or an
// extra line fails the row.
TEST(CommandUsage, BadOptionsAndFoldersAreOneLineAndStatusTwo) {
  // The row "readme.txt/" needs a regular file of that name here to get "Not a directory", and no
  // entry may be called no-such-folder.
  test_support::FixtureDir dir({{"readme.txt"}, {"sub", test_support::TreeEntryKind::kDirectory}});
  // The --window rows that give four numbers each miss a limit by one. The row limits agree on
  // 80x25: 24 rows from ROW 1, 3 from ROW 22 and, without a frame, 2 from ROW 23 all end on row
  // 24. The title is one byte over as well, 256 against 255.
  const UsageCase cases[] = {
      {{"--nope"}, "dirpick: unknown option --nope", true},
      {{"-x"}, "dirpick: unknown option -x", true},
      {{"--mask"}, "dirpick: --mask needs a value", true},
      {{"--absolute=yes"}, "dirpick: --absolute takes no value", true},
      {{"a", "b"}, "dirpick: one folder at most, not 2: a b", true},
      {{"--mask", "a.b.c"},
       "dirpick: --mask a.b.c: not a DOS wildcard mask (a NAME.EXT with * and ?, such as *.TXT)",
       false},
      {{"--mask=sub/*.*"},
       "dirpick: --mask 'sub/*.*': not a DOS wildcard mask (a NAME.EXT with * and ?, such as "
       "*.TXT)",
       false},
      {{"--frame", "bold"},
       "dirpick: --frame bold: the frame styles are none, double, single and ascii",
       false},
      {{"--colors", "7G,1F"},
       "dirpick: --colors 7G,1F: give BAR,NORMAL as two hexadecimal attributes 00 to FF, such as "
       "70,1F",
       false},
      {{"--colors", "70"},
       "dirpick: --colors 70: give BAR,NORMAL as two hexadecimal attributes 00 to FF, such as "
       "70,1F",
       false},
      {{"--screen", "80x25", "--window", "1,1,24"},
       "dirpick: --window 1,1,24: give ROW,COL,ROWS,COLUMNS as four whole numbers, such as "
       "1,1,24,5",
       false},
      {{"--screen", "80x25", "--window", "0,1,24,5"},
       "dirpick: --window 0,1,24,5: ROW must be 1 to 22",
       false},
      {{"--screen", "80x25", "--window", "23,1,3,1", "--frame", "none"},
       "dirpick: --window 23,1,3,1: ROWS must be 1 to 2 when ROW is 23",
       false},
      {{"--screen", "80x25", "--window", "1,62,10,1"},
       "dirpick: --window 1,62,10,1: COL must be 1 to 61",
       false},
      {{"--screen", "80x25", "--window", "1,1,25,5"},
       "dirpick: --window 1,1,25,5: ROWS must be 3 to 24 when ROW is 1",
       false},
      {{"--screen", "80x25", "--window", "1,2,24,5"},
       "dirpick: --window 1,2,24,5: COLUMNS must be 1 to 4 when COL is 2",
       false},
      {{"--shell", "tcsh"},
       "dirpick: --shell tcsh: the snippets are for bash, zsh, fish and tmux",
       false},
      {{"--title", std::string(256, 't')},
       "dirpick: --title: the title may hold at most 255 bytes",
       false},
      {{"no-such-folder"}, "dirpick: cannot open no-such-folder: No such file or directory", false},
      {{"readme.txt/"}, "dirpick: cannot open readme.txt/: Not a directory", false},
      // A hostile value is shown quoted, never as the bytes that would act on a terminal.
      {{"--frame", "\x1b]0;owned\x07"},
       "dirpick: --frame ''$'\\033'']0;owned'$'\\a': the frame styles are none, double, single "
       "and ascii",
       false},
  };
  for (const UsageCase& c : cases) {
    // All rows share the checks below, so a failure needs the arguments to tell which row it was.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const test_support::DetachedRun run = RunDetached(c.args, dir.Path());
    // A fatal check: a run that hangs ends the test here, and the rows after it are not tried. The
    // checks below let the loop go on.
    ASSERT_FALSE(run.timed_out);
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 2);
    EXPECT_EQ(run.out, "");
    // For --nope this makes two lines, for --mask a.b.c only one.
    const std::string expected =
        c.message + "\n" + (c.try_help ? "Try 'dirpick --help' for more information.\n" : "");
    EXPECT_EQ(run.err, expected);
  }
}

// The folder holds a file to pick, so the failure comes from the lack of a terminal and not from
// an empty list, which ends with 1.
TEST(CommandUsage, WithoutATerminalItSaysSoAndEndsWithTwo) {
  test_support::FixtureDir dir(std::vector<test_support::HostEntry>{{"readme.txt"}});
  const test_support::DetachedRun run = RunDetached({}, dir.Path());
  EXPECT_EQ(run.status.code, 2);
  EXPECT_EQ(run.out, "");
  // The first newline must be the last byte: "ab\n" has it at 2, which is 3 - 1, while a second
  // line would put it earlier.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

// A dot file and a fifo do not count as choices, so a folder with nothing else is treated as
// empty.
TEST(CommandUsage, NothingToChooseIsOneLineAndStatusOneWithoutTheTerminal) {
  test_support::FixtureDir dir({{".hidden"}, {"fifo", test_support::TreeEntryKind::kFifo}});
  const test_support::DetachedRun run = RunDetached({}, dir.Path());
  EXPECT_EQ(run.status.code, 1);
  EXPECT_EQ(run.out, "");
  // The folder is named "." because no folder argument was given.
  EXPECT_EQ(run.err, "dirpick: .: nothing to choose (no file and no folder)\n");
}

TEST(CommandUsage, HelpVersionAndShellSnippetsGoToStandardOutput) {
  // Left empty on purpose or not, the folder has nothing to pick, yet each run below must still
  // end with 0.
  test_support::FixtureDir dir;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"-h"},
                                             {"--version"},
                                             {"--shell", "bash"},
                                             {"--shell=zsh"},
                                             {"--shell", "fish"},
                                             {"--shell", "tmux"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const test_support::DetachedRun run = RunDetached(args, dir.Path());
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(run.out.empty());
  }
  const std::string help = RunDetached({"--help"}, dir.Path()).out;
  // Only these words are looked for, so the help text may be reworded around them. 130 is the
  // status after Ctrl-C.
  for (const char* mentioned : {"--directory", "F2", "F1", "Esc", "130", "--shell", "Alt-I"})
    EXPECT_NE(help.find(mentioned), std::string::npos) << mentioned;
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix and leaves the version itself open.
  EXPECT_EQ(RunDetached({"--version"}, dir.Path()).out.rfind("dirpick ", 0), 0u);
}

}  // namespace
}  // namespace command_test
