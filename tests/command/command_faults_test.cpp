// The dirpick command where real use goes wrong: standard output that cannot be written,
// folders that can be read but not entered, entries that go away while the picker is open,
// names that a program would take for options, hidden folders left behind, and what the screen
// tells a new user. In a pseudo-terminal read back through libvterm, or without a terminal
// where the command ends before it takes one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/command/command_session.h"
#include "tests/support/session.h"

namespace {

using namespace command_test;

// The user nobody, as whom the command runs under root.
constexpr uid_t kNobody = 65534;

// A command line that runs argv as an ordinary user: root may enter any folder whatever its
// mode, so as root the command runs as nobody.
std::vector<std::string> AsOrdinaryUser(std::vector<std::string> argv) {
  if (geteuid() != 0) return argv;
  const std::string id = std::to_string(kNobody);
  argv.insert(argv.begin(),
              {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
  return argv;
}

// The command line that runs dirpick with these arguments through a shell that first points
// its standard output at redirect ("/dev/full").
std::vector<std::string> Redirected(const std::string& redirect,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >" + redirect,
                                   DIRPICK_COMMAND_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

class CommandFaults : public command_test::CommandSession {};

// ---- Standard output that cannot be written ------------------------------------------------

constexpr const char* kFullDisk =
    "dirpick: cannot write to standard output: No space left on device\n";

// A write that fails is status 2 with the reason, never the 0 of success nor the 1 of a
// cancelled pick: for the texts the command prints without a terminal...
TEST_F(CommandFaults, AFailedWriteWithoutATerminalIsStatusTwoWithTheReason) {
  FixtureDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"--shell", "bash"}, {"--shell=fish"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const test_support::DetachedRun run = test_support::RunWithoutTerminal(
        test_support::XtermRun(Redirected("/dev/full", args), dir.Path()), 10s);
    ASSERT_FALSE(run.timed_out);
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 2);
    EXPECT_EQ(run.err, kFullDisk);
  }
}

// ... and for the path picked, after the terminal is handed back.
TEST_F(CommandFaults, APathThatCannotBeWrittenIsStatusTwoWithTheReason) {
  FixtureDir dir(std::vector<HostEntry>{{"readme.txt"}});
  RunArgv(Redirected("/dev/full", {}), dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(2, "", kFullDisk);
}

// ---- Folders that can be read but not entered ------------------------------------------------

// Makes a folder of the fixture one that its user can read but not enter (mode 600), and opens
// the fixture itself to others: under root the folder goes to nobody, as whom the command runs.
void LockForOrdinaryUser(const FixtureDir& dir, const std::string& name) {
  const std::string path = dir.Path() + "/" + name;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
}

// A folder without search permission lists but cannot be entered: the command refuses it as it
// refuses one it cannot read, before it takes the terminal, instead of showing its parent.
TEST_F(CommandFaults, AFolderThatCannotBeEnteredIsRefusedWithStatusTwo) {
  FixtureDir dir({{"locked", TreeEntryKind::kDirectory}, {"locked/inner.txt"}, {"outside.txt"}});
  ASSERT_NO_FATAL_FAILURE(LockForOrdinaryUser(dir, "locked"));
  struct Case {
    std::string folder;
    std::string message;
  };
  const Case cases[] = {
      {"locked", "dirpick: cannot enter locked: Permission denied\n"},
      {dir.Path() + "/locked",
       "dirpick: cannot enter " + dir.Path() + "/locked: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const test_support::DetachedRun run = test_support::RunWithoutTerminal(
        test_support::XtermRun(AsOrdinaryUser({DIRPICK_COMMAND_PATH, c.folder}), dir.Path()), 10s);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
}

// Walked into from its parent, such a folder is not entered: the status line says why, the bar
// stays on it and the pick goes on in the parent.
TEST_F(CommandFaults, WalkingIntoAFolderThatCannotBeEnteredSaysSoAndStays) {
  FixtureDir dir({{"locked", TreeEntryKind::kDirectory}, {"locked/inner.txt"}, {"outside.txt"}});
  ASSERT_NO_FATAL_FAILURE(LockForOrdinaryUser(dir, "locked"));
  RunArgv(AsOrdinaryUser({DIRPICK_COMMAND_PATH}), dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press("l"));
  ASSERT_EQ(UnderBar(), "LOCKED\\");
  const std::string title = term_.RowText(0);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_NE(StatusLine().find("cannot enter locked: Permission denied"), std::string::npos)
      << StatusLine();
  EXPECT_EQ(UnderBar(), "LOCKED\\");
  EXPECT_EQ(term_.RowText(0), title) << "the title names the folder shown";
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kRight));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "outside.txt\n");
}

// ---- Entries that go away while the picker is open ------------------------------------------

// Enter on a file deleted since the folder was listed picks nothing: the status line says so,
// the folder is listed again without it, with the bar on the name that followed, and the pick
// goes on.
TEST_F(CommandFaults, EnterOnAFileThatIsGoneSaysSoAndThePickGoesOn) {
  FixtureDir dir({{"alpha.txt"}, {"bravo.txt"}, {"charlie.txt"}});
  Run({}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kRight));
  ASSERT_EQ(UnderBar(), "BRAVO.TXT");
  ASSERT_EQ(unlink((dir.Path() + "/bravo.txt").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_NE(StatusLine().find("cannot pick bravo.txt: No such file or directory"),
            std::string::npos)
      << StatusLine();
  EXPECT_EQ(term_.ScreenText().find("BRAVO.TXT"), std::string::npos) << term_.ScreenText();
  EXPECT_EQ(UnderBar(), "CHARLIE.TXT");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "charlie.txt\n");
}

// ---- Names that a program would take for options ---------------------------------------------

struct DashCase {
  const char* name;
  std::vector<HostEntry> tree;
  std::vector<std::string> args;
  std::vector<std::string_view> keys;
  std::string printed;  // "" for the terminal case: the path is looked for on the screen
};

void PrintTo(const DashCase& c, std::ostream* out) {
  *out << c.name;
}

class LeadingDash : public CommandFaults, public testing::WithParamInterface<DashCase> {};

// A relative path that would begin with '-' is printed from "./", so that the program it is
// handed to never takes it for an option: into a pipe, NUL-ended and on a terminal alike.
// Absolute paths begin with '/' already.
TEST_P(LeadingDash, RelativePathsBeginWithDotSlash) {
  const DashCase& c = GetParam();
  FixtureDir dir(c.tree);
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == "@") arg = dir.Path();
  }
  if (c.printed.empty()) {
    Start(test_support::XtermRun({DIRPICK_COMMAND_PATH}, dir.Path()));
  } else {
    Run(args, dir.Path());
  }
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (std::string_view key : c.keys)
    ASSERT_NO_FATAL_FAILURE(Press(key));
  if (c.printed.empty()) {
    ExpectHandedBack(ScreenUse::kAlternateLeft);
    EXPECT_EQ(term_.Exit().code, 0);
    EXPECT_NE(term_.ScreenText().find("./-rf\n"), std::string::npos) << term_.ScreenText();
    return;
  }
  std::string printed = c.printed;
  if (printed.front() == '@') printed = dir.Path() + printed.substr(1);
  ExpectResult(0, printed);
}

INSTANTIATE_TEST_SUITE_P(
    Command, LeadingDash,
    testing::Values(
        DashCase{"IntoAPipe", {{"-rf"}}, {}, {xterm::kEnter}, "./-rf\n"},
        DashCase{"Print0", {{"--help"}}, {"-0"}, {xterm::kEnter}, std::string("./--help\0", 9)},
        DashCase{"OnATerminal", {{"-rf"}}, {}, {xterm::kEnter}, ""},
        DashCase{"Absolute", {{"-rf"}}, {"--absolute"}, {xterm::kEnter}, "@/-rf\n"},
        DashCase{"InAFolderGiven",
                 {{"-dir", TreeEntryKind::kDirectory}, {"-dir/notes.txt"}},
                 {"--", "-dir"},
                 {xterm::kEnter},
                 "./-dir/notes.txt\n"},
        DashCase{"FolderPicked",
                 {{"-dir", TreeEntryKind::kDirectory}},
                 {"-d", "--", "-dir"},
                 {xterm::kF2},
                 "./-dir\n"}),
    [](const testing::TestParamInfo<DashCase>& info) { return info.param.name; });

// ---- The parent folder and the hidden folder left ------------------------------------------

// ".." heads the list, before names that sort ahead of it by their bytes, and the bar starts
// on the first name after it.
TEST_F(CommandFaults, DotDotComesFirst) {
  FixtureDir dir({{"$(touch x)"}, {"--help"}, {"-rf"}, {"readme.txt"}});
  Run({}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  const std::string row = term_.RowText(1);
  std::vector<std::size_t> at;
  for (const char* name : {" .. ", "$(TOUC~1", "--HELP", "-RF", "README.TXT"}) {
    at.push_back(row.find(name));
    EXPECT_NE(at.back(), std::string::npos) << name << " in " << row;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << row;
  EXPECT_EQ(UnderBar(), "$(TOUC~1");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

// Up out of a hidden folder without -a, the folder left is listed all the same, the one hidden
// entry there, with the bar on it and the status line saying why; Enter takes the user back.
TEST_F(CommandFaults, UpOutOfAHiddenFolderTheFolderLeftIsListedAndMarked) {
  FixtureDir dir({{".config", TreeEntryKind::kDirectory},
                  {".config/app.cfg"},
                  {".cache", TreeEntryKind::kDirectory},
                  {".bashrc"},
                  {"readme.txt"}});
  Run({".config"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_EQ(UnderBar(), "APP.CFG");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kLeft));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_EQ(UnderBar(), "CONFIG~1\\");
  EXPECT_NE(StatusLine().find(" .config "), std::string::npos) << StatusLine();
  EXPECT_NE(StatusLine().find("hidden folder, the one you left"), std::string::npos)
      << StatusLine();
  const std::string screen = term_.ScreenText();
  EXPECT_EQ(screen.find("CACHE"), std::string::npos) << "another hidden folder\n" << screen;
  EXPECT_EQ(screen.find("BASHRC"), std::string::npos) << "a hidden file\n" << screen;
  EXPECT_NE(screen.find("README.TXT"), std::string::npos) << screen;
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_EQ(UnderBar(), "APP.CFG");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, ".config/app.cfg\n");
}

// ---- What the screen tells a new user --------------------------------------------------------

struct ModeCase {
  const char* name;
  std::vector<std::string> args;
  std::string hint;                 // at the status line's right end
  std::vector<std::string> shown;   // in the window of keys
  std::vector<std::string> absent;  // never there
};

void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << c.name;
}

class KeysOfTheMode : public CommandFaults, public testing::WithParamInterface<ModeCase> {};

// The status line ends with where the keys are (F1, and with -d F2, which picks the folder),
// and F1's window tells the keys of the mode: with -d, Enter opens and F2 picks; no word of
// picking files.
TEST_P(KeysOfTheMode, TheStatusLineHintsAndTheWindowTellsTheKeysOfTheMode) {
  const ModeCase& c = GetParam();
  FixtureDir dir({{"readme.txt"}, {"sub", TreeEntryKind::kDirectory}});
  Run(c.args, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  const std::string status = StatusLine();
  EXPECT_EQ(status.substr(status.size() - std::min(status.size(), c.hint.size())), c.hint)
      << status;
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kF1));
  const std::string screen = term_.ScreenText();
  for (const std::string& text : c.shown)
    EXPECT_NE(screen.find(text), std::string::npos) << text << " in\n" << screen;
  for (const std::string& text : c.absent)
    EXPECT_EQ(screen.find(text), std::string::npos) << text << " in\n" << screen;
  ASSERT_NO_FATAL_FAILURE(Press("x"));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

INSTANTIATE_TEST_SUITE_P(
    Command, KeysOfTheMode,
    testing::Values(ModeCase{"Files",
                             {"--mouse"},
                             "^G/F1 keys",
                             {"Keys of dirpick: pick a file", "pick the file, or open the folder",
                              "pick it, or open the folder"},
                             {"F2", "pick a folder"}},
                    ModeCase{"Folders",
                             {"-d", "--mouse"},
                             "F2 picks this folder  ^G/F1 keys",
                             {"Keys of dirpick -d: pick a folder", "open the folder under the bar",
                              "pick the folder shown", "double-click         open the folder"},
                             {"file", "pick it"}}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// On a terminal larger than a fixed screen of 80x25 the command's screen stands in the middle,
// on the alternate screen, with the rest of the terminal blank; the driver's stands top-left on
// the normal one.
TEST_F(CommandFaults, OnALargerTerminalTheScreenStandsInTheMiddle) {
  FixtureDir dir(std::vector<HostEntry>{{"readme.txt"}});
  RunSized({"--screen", "80x25"}, dir.Path(), 31, 100);
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_TRUE(term_.AltScreenActive());
  EXPECT_EQ(term_.RowText(2), "") << "above the screen";
  EXPECT_EQ(term_.RowText(3).find("╔"), 10u) << term_.RowText(3);        // the window's corner
  EXPECT_NE(term_.RowText(27).find(" readme.txt "), std::string::npos);  // the status line
  EXPECT_EQ(term_.RowText(27).substr(term_.RowText(27).size() - 7), "F1 keys");
  EXPECT_EQ(term_.RowText(28), "") << "below the screen";
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectHandedBack(ScreenUse::kAlternateLeft);
  EXPECT_EQ(term_.CapturedStdout(), "readme.txt\n");
}

// ---- Small things -------------------------------------------------------------------------

// --version and --shell take no folder, as a pick takes one at most; --window's message names
// the number given, however large.
TEST_F(CommandFaults, ExtraArgumentsAndHugeNumbersAreUsageErrors) {
  FixtureDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string try_help = "Try 'dirpick --help' for more information.\n";
  const Case cases[] = {
      {{"--version", "a", "b"}, "dirpick: --version takes no folder: a b\n" + try_help},
      {{"--shell", "bash", "zsh"}, "dirpick: --shell takes no folder: zsh\n" + try_help},
      {{"--screen", "80x25", "--window", "99999,1,1,1"},
       "dirpick: --window 99999,1,1,1: ROW must be 1 to 22\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> argv = {DIRPICK_COMMAND_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test_support::DetachedRun run =
        test_support::RunWithoutTerminal(test_support::XtermRun(argv, dir.Path()), 10s);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// --help fits a terminal of 80 columns, the smallest the picker runs on.
TEST_F(CommandFaults, HelpFitsEightyColumns) {
  FixtureDir dir;
  const test_support::DetachedRun run = test_support::RunWithoutTerminal(
      test_support::XtermRun({DIRPICK_COMMAND_PATH, "--help"}, dir.Path()), 10s);
  ASSERT_EQ(run.status.code, 0);
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << run.out.substr(start, end - start);
}

// A note about a long name cuts the name, never the reason, and leaves the hint in place.
TEST_F(CommandFaults, ANoteOnALongNameKeepsItsReason) {
  const std::string long_name = std::string(90, 'f') + "older";
  FixtureDir dir({{long_name, TreeEntryKind::kDirectory}});
  Run({}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_EQ(rmdir((dir.Path() + "/" + long_name).c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  const std::string status = StatusLine();
  EXPECT_EQ(status.rfind(" cannot read fffff", 0), 0u) << status;
  EXPECT_NE(status.find("...: No such file or directory"), std::string::npos) << status;
  EXPECT_EQ(status.substr(status.size() - 7), "F1 keys") << status;
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

}  // namespace
