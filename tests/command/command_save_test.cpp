// The dirpick command's save dialog (--save) for real, in a pseudo-terminal read back through
// libvterm: the name field under the window and where the keys go, the names it refuses, the
// question before a file is replaced, and the path printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/command/command_session.h"
#include "tests/support/session.h"

namespace {

using namespace command_test;

// In the 8.3 view: "..", OLD.TXT (the bar starts there), SUB\ (with INNER.TXT in it), and a
// name that is not UTF-8 under an alias, ZZ_~1.TXT.
const std::vector<HostEntry> kTree = {
    {"old.txt"},
    {"sub", TreeEntryKind::kDirectory},
    {"sub/inner.txt"},
    {"zz\xff.txt"},
};

class CommandSaveTest : public CommandSession {
 protected:
  // The name field's row, above the status line.
  std::string FieldRow() const { return term_.RowText(23); }
};

// One way through the dialog: the arguments after --save's, the keys, and what is printed.
struct SaveCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string_view> keys;
  int status;
  std::string printed;
};

void PrintTo(const SaveCase& c, std::ostream* out) {
  *out << c.name;
}

class SaveWays : public CommandSaveTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveWays, PrintsTheFolderShownAndTheName) {
  FixtureDir dir(kTree);
  Run(GetParam().args, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (std::string_view key : GetParam().keys)
    ASSERT_NO_FATAL_FAILURE(Press(key));
  ExpectResult(GetParam().status, GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Command, SaveWays,
    testing::Values(
        SaveCase{"PrefilledName", {"--save=new.txt"}, {xterm::kEnter}, 0, "new.txt\n"},
        SaveCase{"TypedAndEdited",
                 {"--save"},
                 {"n", "o", "t", "x", xterm::kBackspace, "e", " ", "\xc3\xa9", xterm::kEnter},
                 0,
                 "note \xc3\xa9\n"},
        // Quote, backslash and a newline go through as they are; a name that begins with '-'
        // cannot pass for an option.
        SaveCase{"HostileBytes", {"--save=a'b\\c\nd"}, {xterm::kEnter}, 0, "a'b\\c\nd\n"},
        SaveCase{"InAFormat",
                 {"--save=it's mine.txt", "--format", "shell"},
                 {xterm::kEnter},
                 0,
                 "'it'\\''s mine.txt'\n"},
        SaveCase{"LeadingDash", {"--save=-rf"}, {xterm::kEnter}, 0, "./-rf\n"},
        SaveCase{"EnterInTheFieldSavesWithTheBarOnAFolder",
                 {"--save=n.txt"},
                 {xterm::kRight, xterm::kEnter},
                 0,
                 "n.txt\n"},
        SaveCase{"EnterInTheListOpensAFolder",
                 {"--save=n.txt"},
                 {xterm::kRight, xterm::kTab, xterm::kEnter, xterm::kTab, xterm::kEnter},
                 0,
                 "sub/n.txt\n"},
        SaveCase{"TypeAheadInTheListAndF2",
                 {"--save=n.txt"},
                 {xterm::kTab, "s", xterm::kEnter, xterm::kF2},
                 0,
                 "sub/n.txt\n"},
        SaveCase{"RefusedNameMendedInTheField",
                 {"--save=a/b"},
                 {xterm::kEnter, xterm::kBackspace, xterm::kBackspace, xterm::kEnter},
                 0,
                 "a\n"},
        SaveCase{"ReplaceAnsweredYes",
                 {"--save=n.txt"},
                 {xterm::kRight, xterm::kLeft, xterm::kEnter, "y"},
                 0,
                 "old.txt\n"},
        SaveCase{"EnterOnAFileInTheListAsksToo",
                 {"--save=n.txt"},
                 {xterm::kTab, xterm::kEnter, "Y"},
                 0,
                 "old.txt\n"},
        SaveCase{"ReplaceAnsweredNoReturnsToTheField",
                 {"--save=old.txt"},
                 {xterm::kTab, xterm::kEnter, "n", "2", xterm::kEnter},
                 0,
                 "old.txt2\n"},
        // A double click on OLD.TXT (column 19) gives its name to the field and saves nothing
        // yet; Enter then asks before replacing it.
        SaveCase{"DoubleClickTakesTheName",
                 {"--save=n.txt", "--mouse"},
                 {"\x1b[<0;20;2M\x1b[<0;20;2m\x1b[<0;20;2M\x1b[<0;20;2m", xterm::kEnter, "n", "2",
                  xterm::kEnter},
                 0,
                 "old.txt2\n"},
        // The field takes the host's own bytes of a file the bar moves onto, and they are printed.
        SaveCase{"NotUtf8FromTheBar",
                 {"--save=n.txt"},
                 {xterm::kRight, xterm::kRight, xterm::kEnter, "y"},
                 0,
                 "zz\xff.txt\n"},
        // A file given in place of a folder opens its folder, its name in the field.
        SaveCase{"StartsOnAFileGiven",
                 {"--save", "sub/inner.txt"},
                 {xterm::kEnter, "y"},
                 0,
                 "sub/inner.txt\n"},
        SaveCase{"CtrlCInTheQuestion", {"--save=old.txt"}, {xterm::kEnter, xterm::kCtrlC}, 130, ""},
        SaveCase{"EscInTheField", {"--save=n.txt"}, {xterm::kEsc}, 1, ""},
        SaveCase{"EscInTheList", {"--save=n.txt"}, {xterm::kTab, xterm::kEsc}, 1, ""}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// The names no file can have, and a folder's, are refused on the status line: the dialog stays
// open with the name in the field, and nothing is printed.
struct RefusalCase {
  const char* name;
  const char* given;  // --save's value
  std::vector<std::string_view> keys;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class SaveRefusals : public CommandSaveTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(SaveRefusals, StayInTheField) {
  const RefusalCase& c = GetParam();
  FixtureDir dir(kTree);
  Run({std::string("--save=") + c.given}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (std::string_view key : c.keys)
    ASSERT_NO_FATAL_FAILURE(Press(key));
  EXPECT_NE(StatusLine().find(c.message), std::string::npos) << StatusLine();
  EXPECT_TRUE(FieldRow().starts_with(std::string(" Save as: ") + c.given)) << FieldRow();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

INSTANTIATE_TEST_SUITE_P(
    Command, SaveRefusals,
    testing::Values(RefusalCase{"Empty", "", {xterm::kEnter}, "type a name to save under"},
                    RefusalCase{"EmptiedByBackspace",
                                "",
                                {"x", xterm::kBackspace, xterm::kEnter},
                                "type a name to save under"},
                    RefusalCase{"Dot", ".", {xterm::kEnter}, "names a folder, not a file"},
                    RefusalCase{"DotDot", "..", {xterm::kEnter}, "names a folder, not a file"},
                    RefusalCase{"Slash", "a/b", {xterm::kEnter}, "a name cannot hold a /"},
                    RefusalCase{"SlashByF2", "/", {xterm::kF2}, "a name cannot hold a /"},
                    RefusalCase{"AFoldersName",
                                "sub",
                                {xterm::kEnter},
                                "cannot save as sub: a folder has that name"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The field stands under the window with its cursor while it has the keys; Tab gives them to
// the list, and the row says which keys then matter. The bar moved onto a file puts its name in
// the field, onto a folder leaves the field alone; the question of a replace takes the row; the
// help key shows the dialog's keys.
TEST_F(CommandSaveTest, FieldRowFollowsTheFocusTheBarAndTheQuestion) {
  FixtureDir dir(kTree);
  Run({"--save=new.txt"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_EQ(UnderBar(), "OLD.TXT");
  EXPECT_TRUE(FieldRow().starts_with(" Save as: new.txt\u2588")) << FieldRow();
  EXPECT_NE(FieldRow().find("Enter saves  Tab: list"), std::string::npos) << FieldRow();
  EXPECT_NE(term_.RowText(22).find("\u255d"), std::string::npos) << "the window's bottom row";
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kRight));
  EXPECT_EQ(UnderBar(), "SUB\\");
  EXPECT_TRUE(FieldRow().starts_with(" Save as: new.txt\u2588")) << FieldRow();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kTab));
  EXPECT_TRUE(FieldRow().starts_with(" Save as: new.txt ")) << FieldRow();
  EXPECT_NE(FieldRow().find("Enter opens  F2 saves  Tab: name"), std::string::npos) << FieldRow();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kLeft));
  EXPECT_TRUE(FieldRow().starts_with(" Save as: old.txt ")) << FieldRow();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_NE(FieldRow().find("old.txt exists. Replace it? (y/N)"), std::string::npos) << FieldRow();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  EXPECT_TRUE(FieldRow().starts_with(" Save as: old.txt\u2588")) << FieldRow();
  ASSERT_NO_FATAL_FAILURE(Press("\x07"));  // Ctrl-G, the help key beside F1, in the field too
  const std::string screen = term_.ScreenText();
  EXPECT_NE(screen.find("Keys of dirpick --save"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Tab                  the keys go to the list"), std::string::npos)
      << screen;
  ASSERT_NO_FATAL_FAILURE(Press("x"));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

// An empty folder is still one to save in, and a window given with --window leaves a row for
// the field between itself and the status line.
TEST_F(CommandSaveTest, SavesInAnEmptyFolderAndUnderAGivenWindow) {
  FixtureDir dir;
  Run({"--save=first.txt", "--window", "3,1,10,5"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_NE(term_.RowText(11).find("\u255d"), std::string::npos) << term_.ScreenText();
  EXPECT_TRUE(term_.RowText(12).starts_with(" Save as: first.txt\u2588")) << term_.ScreenText();
  EXPECT_NE(term_.RowText(13).find("F1 keys"), std::string::npos) << term_.ScreenText();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "first.txt\n");
}

// --save takes its name only after '=', cannot go with -d or -m, and holds at most 255 bytes.
TEST(CommandSaveUsage, RefusesDirectoryModeMarksAndLongNames) {
  test_support::FixtureDir dir(std::vector<HostEntry>{{"readme.txt"}});
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--save", "-d"},
       "dirpick: --save chooses a file's name; it cannot go with -d\n"
       "Try 'dirpick --help' for more information.\n"},
      {{"-d", "--save=x"},
       "dirpick: --save chooses a file's name; it cannot go with -d\n"
       "Try 'dirpick --help' for more information.\n"},
      {{"-m", "--save"},
       "dirpick: --save chooses one file's name; it cannot go with -m\n"
       "Try 'dirpick --help' for more information.\n"},
      {{"--save=" + std::string(256, 'x')},
       "dirpick: --save: the name may hold at most 255 bytes\n"},
      {{"--save", "nowhere"}, "dirpick: cannot open nowhere: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {DIRPICK_COMMAND_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test_support::DetachedRun run =
        test_support::RunWithoutTerminal(test_support::XtermRun(argv, dir.Path()), 10s);
    EXPECT_EQ(run.status.code, 2) << c.message;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
