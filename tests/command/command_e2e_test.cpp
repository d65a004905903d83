// The dirpick command for real: in a pseudo-terminal read back through libvterm, with its
// standard output and error captured apart from the terminal, in fixture folders.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/command/command_session.h"
#include "tests/support/session.h"

namespace {

using namespace command_test;

// The folder most tests walk: files, a folder with a file in it, a long name with an alias and a
// link. Sorted: "..", LINK.TXT, LONGFI~1.TXT, NOTES.TXT, README.TXT, SUB\ in the first row.
const std::vector<HostEntry> kTree = {
    {"readme.txt"},       {"notes.txt"},
    {"longfilename.txt"}, {"sub", TreeEntryKind::kDirectory},
    {"sub/inner.txt"},    {"link.txt", TreeEntryKind::kLink, "readme.txt"},
};

class CommandTest : public command_test::CommandSession {};

// ---- Ways out --------------------------------------------------------------------------------

struct WayOut {
  const char* name;
  std::vector<std::string_view> keys;
  int status;
  const char* printed;
};

void PrintTo(const WayOut& c, std::ostream* out) {
  *out << c.name;
}

class WaysOut : public CommandTest, public testing::WithParamInterface<WayOut> {};

// The bar starts on the first name after "..": Enter picks it; its host name behind the alias is
// what is printed. Esc and Ctrl-C print nothing; F1's window closes on any key and the pick goes
// on where it was. Keys come from the terminal only: standard input holds an Esc that never acts.
TEST_P(WaysOut, PrintOnlyWhatWasPicked) {
  FixtureDir dir(kTree);
  const std::string stdin_file = dir.Path() + "/.stdin";
  std::ofstream(stdin_file) << "\x1b\r";
  Run({}, dir.Path(), stdin_file);
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_EQ(UnderBar(), "LINK.TXT");
  for (std::string_view key : GetParam().keys)
    ASSERT_NO_FATAL_FAILURE(Press(key));
  ExpectResult(GetParam().status, GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Command, WaysOut,
    testing::Values(WayOut{"Enter", {xterm::kEnter}, 0, "link.txt\n"},
                    WayOut{"RightEnter", {xterm::kRight, xterm::kEnter}, 0, "longfilename.txt\n"},
                    WayOut{"Esc", {xterm::kEsc}, 1, ""},
                    WayOut{"HelpThenEnter",
                           {xterm::kF1, "x", xterm::kRight, xterm::kEnter},
                           0,
                           "longfilename.txt\n"},
                    WayOut{"CtrlC", {xterm::kCtrlC}, 130, ""}),
    [](const testing::TestParamInfo<WayOut>& info) { return info.param.name; });

TEST_F(CommandTest, AnEmptyFolderNeverOpensThePicker) {
  FixtureDir dir(std::vector<HostEntry>{{".hidden"}});
  Run({}, dir.Path());
  ASSERT_TRUE(term_.WaitForExit(test_support::kLimit));
  EXPECT_EQ(term_.Exit().code, 1);
  EXPECT_EQ(term_.CapturedStdout(), "");
  EXPECT_EQ(term_.CapturedStderr(), "dirpick: .: nothing to choose (no file and no folder)\n");
  EXPECT_FALSE(term_.AltScreenUsed());
  EXPECT_EQ(term_.Output(), "") << "the terminal was touched";
}

// A signal ends dirpick with its own status, after the terminal is handed back as found.
TEST_F(CommandTest, ASignalEndsItWithThatSignalsStatusAfterTheHandBack) {
  FixtureDir dir(kTree);
  Run({"--mouse"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Signal(SIGTERM));
  ExpectHandedBack(ScreenUse::kAlternateLeft);
  EXPECT_FALSE(term_.Exit().exited);
  EXPECT_EQ(term_.Exit().signal, SIGTERM);
  EXPECT_EQ(term_.CapturedStdout(), "");
  const std::string& out = term_.Output();
  EXPECT_LT(out.rfind("\x1b[?1000h"), out.rfind("\x1b[?1000l")) << "mouse reports left on";
}

// ---- Host names byte for byte ----------------------------------------------------------------

struct HostNameCase {
  const char* name;
  std::string host_name;
  std::vector<std::string> args;
  char end;
};

void PrintTo(const HostNameCase& c, std::ostream* out) {
  *out << c.name;
}

class HostNames : public CommandTest, public testing::WithParamInterface<HostNameCase> {};

// Into a pipe the path goes as the host has it, whatever bytes it holds.
TEST_P(HostNames, ArePrintedByteForByteIntoAPipe) {
  FixtureDir dir(std::vector<HostEntry>{{GetParam().host_name}});
  Run(GetParam().args, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, GetParam().host_name + GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Command, HostNames,
    testing::Values(HostNameCase{"NewlineUnderPrint0", "two\nlines.txt", {"-0"}, '\0'},
                    HostNameCase{"NotUtf8", "bad\xff\xfe.txt", {}, '\n'},
                    HostNameCase{"EscapeSequence", "\x1b]0;owned\x07.txt", {}, '\n'},
                    HostNameCase{
                        "TwoHundredFiftyFiveBytes", std::string(251, 'n') + ".txt", {}, '\n'}),
    [](const testing::TestParamInfo<HostNameCase>& info) { return info.param.name; });

// ---- Folders ---------------------------------------------------------------------------------

// Enter on a folder opens it (the title says where the user is), ".." goes back up with the bar
// on the folder left, and the path printed is relative like DIR.
TEST_F(CommandTest, IntoAFolderAndBackUp) {
  FixtureDir dir(kTree);
  Run({}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_NE(term_.RowText(2).find("SUB\\"), std::string::npos) << "folders are marked";
  ASSERT_NO_FATAL_FAILURE(Press("s"));
  EXPECT_EQ(UnderBar(), "SUB\\");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_NE(term_.RowText(0).find("\\SUB \u255e"), std::string::npos) << term_.RowText(0);
  EXPECT_EQ(UnderBar(), "INNER.TXT");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kLeft));
  EXPECT_EQ(UnderBar(), "..");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_EQ(UnderBar(), "SUB\\") << "the bar stands on the folder it came from";
  EXPECT_EQ(term_.RowText(0).find("\\SUB \u255e"), std::string::npos) << term_.RowText(0);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "sub/inner.txt\n");
}

// Above the folder given the path goes on with "../".
TEST_F(CommandTest, AboveTheFolderGivenPathsStartWithDotDot) {
  FixtureDir dir(kTree);
  Run({}, dir.Path() + "/sub");
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kLeft));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_EQ(UnderBar(), "SUB\\");
  ASSERT_NO_FATAL_FAILURE(Press("r"));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "../readme.txt\n");
}

TEST_F(CommandTest, AnAbsoluteFolderGivesAbsolutePaths) {
  FixtureDir dir(kTree);
  Run({dir.Path()}, "/");
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press("n"));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, dir.Path() + "/notes.txt\n");
}

// With --directory only folders are listed, Enter opens them, F2 picks the one shown.
TEST_F(CommandTest, DirectoryModePicksTheFolderShown) {
  FixtureDir dir(kTree);
  Run({"--directory"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_EQ(term_.RowText(1).find("TXT"), std::string::npos) << "no file listed\n"
                                                             << term_.ScreenText();
  EXPECT_EQ(UnderBar(), "SUB\\");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kF2));
  ExpectResult(0, "sub\n");
}

TEST_F(CommandTest, DirectoryModeF2OnTheFolderGivenPrintsADot) {
  FixtureDir dir(kTree);
  Run({"-d"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kF2));
  ExpectResult(0, ".\n");
}

// ---- What the screen shows -------------------------------------------------------------------

// The status line follows the bar: the host name behind an alias, a link and where it points, a
// folder.
TEST_F(CommandTest, StatusLineTellsWhatStandsBehindTheNameUnderTheBar) {
  FixtureDir dir(kTree);
  Run({}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  struct Seen {
    const char* under_bar;
    std::vector<const char*> parts;
  };
  const Seen expected[] = {
      {"LINK.TXT", {" link.txt ", "link to file readme.txt", "0 bytes"}},
      {"LONGFI~1.TXT", {" longfilename.txt ", " file ", "0 bytes"}},
      {"NOTES.TXT", {" notes.txt ", " file "}},
      {"README.TXT", {" readme.txt ", " file "}},
      {"SUB\\", {" sub ", " folder "}},
  };
  for (const Seen& seen : expected) {
    EXPECT_EQ(UnderBar(), seen.under_bar);
    for (const char* part : seen.parts)
      EXPECT_NE(StatusLine().find(part), std::string::npos) << part << " in " << StatusLine();
    ASSERT_NO_FATAL_FAILURE(Press(xterm::kRight));
  }
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

// F1's window lists the keys over the picker; any key closes it, does nothing else, and the
// screen is as before.
TEST_F(CommandTest, HelpWindowComesAndGoesWithoutAChange) {
  FixtureDir dir(kTree);
  Run({}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kRight));
  const std::string before = term_.ScreenText();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kF1));
  EXPECT_NE(term_.ScreenText().find("Keys of dirpick"), std::string::npos) << term_.ScreenText();
  EXPECT_NE(term_.ScreenText().find("Esc"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kDown));  // closes the window, moves nothing
  EXPECT_EQ(term_.ScreenText(), before);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "longfilename.txt\n");
}

// With --mouse: a click puts the bar on a name, a double click picks it, the wheel moves a row.
// Mouse reports are asked for only then, and switched off at the end.
TEST_F(CommandTest, MouseClicksAndTheWheel) {
  FixtureDir dir(kTree);
  Run({"--mouse"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_NE(term_.Output().find("\x1b[?1000h"), std::string::npos);
  // NOTES.TXT is the fourth name: screen column 49 (1-based), row 2.
  ASSERT_NO_FATAL_FAILURE(Press("\x1b[<0;50;2M\x1b[<0;50;2m"));
  EXPECT_EQ(UnderBar(), "NOTES.TXT");
  ASSERT_NO_FATAL_FAILURE(Press("\x1b[<65;40;10M"));  // wheel down: a row on, the list ends
  EXPECT_EQ(UnderBar(), "SUB\\");
  ASSERT_NO_FATAL_FAILURE(Press("\x1b[<64;40;10M"));  // wheel up: a row back
  EXPECT_EQ(UnderBar(), "..");
  // A double click on README.TXT (column 64) picks it.
  ASSERT_TRUE(term_.Send("\x1b[<0;65;2M\x1b[<0;65;2m\x1b[<0;65;2M\x1b[<0;65;2m"));
  ExpectResult(0, "readme.txt\n");
  const std::string& out = term_.Output();
  EXPECT_LT(out.rfind("\x1b[?1000h"), out.rfind("\x1b[?1000l")) << "mouse reports left on";
}

TEST_F(CommandTest, WithoutMouseNoMouseReportsAreAskedFor) {
  FixtureDir dir(kTree);
  Run({}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
  EXPECT_EQ(term_.Output().find("\x1b[?1000"), std::string::npos);
}

// The terminal is left as it was found: what the shell had shown, and the cursor where it was.
TEST_F(CommandTest, TheTerminalShowsTheSameBeforeAndAfter) {
  FixtureDir dir(kTree);
  test_support::LaunchOptions run = test_support::XtermRun(
      {"/bin/bash", "-c", "printf 'one\\ntwo\\nthree ' >/dev/tty; read -r; exec \"$0\"",
       DIRPICK_COMMAND_PATH},
      dir.Path());
  run.capture_stdout = true;
  Start(run);
  ASSERT_NO_FATAL_FAILURE(WaitForText("three"));
  term_.Settle(50ms, 1s);
  const std::string before = term_.ScreenText();
  const int row = term_.CursorRow();
  const int column = term_.CursorColumn();
  ASSERT_TRUE(term_.Send("\r"));  // the shell's read, then dirpick
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectHandedBack(ScreenUse::kAlternateLeft);
  EXPECT_EQ(term_.Exit().code, 0);
  EXPECT_EQ(term_.CapturedStdout(), "link.txt\n");
  // The Enter for the shell's read shows as a line break after "three ".
  EXPECT_EQ(term_.ScreenText(), before) << "before:\n" << before;
  EXPECT_EQ(term_.CursorRow(), row + 1);
  EXPECT_EQ(term_.CursorColumn(), 0);
  EXPECT_GT(column, 0) << "the shell's text ended the row";
}

// ---- The shell's key binding -----------------------------------------------------------------

// In a real interactive bash: the snippet binds Alt-I, which runs dirpick and inserts the path
// picked, quoted, at the cursor of the line being typed.
TEST_F(CommandTest, BashSnippetInsertsThePathQuotedAtTheCursor) {
  FixtureDir dir(std::vector<HostEntry>{{"my file.txt"}});
  const std::string bin = std::string(DIRPICK_COMMAND_PATH);
  const std::string bin_dir = bin.substr(0, bin.rfind('/'));
  test_support::LaunchOptions run = test_support::XtermRun(
      {"/bin/bash", "--norc", "--noprofile", "-i"}, dir.Path(),
      {"PS1=$ ", "PATH=" + bin_dir + ":/usr/bin:/bin", "HISTFILE=/dev/null"});
  Start(run);
  ASSERT_NO_FATAL_FAILURE(WaitForText("$"));
  ASSERT_TRUE(term_.Send("eval \"$(dirpick --shell bash)\"\r"));
  term_.Settle(100ms, 2s);
  ASSERT_TRUE(term_.Send("echo [\x1b[D"));  // "echo [", the cursor before the "["
  term_.Settle(100ms, 2s);
  ASSERT_TRUE(term_.Send("\x1bi"));  // Alt-I
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_TRUE(term_.Send(xterm::kEnter));
  ASSERT_NO_FATAL_FAILURE(WaitForText("echo my\\ file.txt["));
  ASSERT_TRUE(term_.Send("\r"));
  ASSERT_NO_FATAL_FAILURE(WaitForText("my file.txt["));
  ASSERT_TRUE(term_.Send("exit\r"));
  ASSERT_TRUE(term_.WaitForExit(test_support::kLimit));
}

}  // namespace
