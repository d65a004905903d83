// The dirpick command's marks (-m): Ins and Tab mark entries in any folder, the marks stay while
// the user walks, show with and without colour, and the key that picks prints every marked path
// in the order of the listing, folder by folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/command/command_session.h"
#include "tests/support/session.h"

namespace {

using namespace command_test;

constexpr std::string_view kMarkGlyph = "\u221a";

// Sorted: "..", A.TXT, B.TXT, SUB\ in the root; "..", C.TXT, D.TXT in SUB.
const std::vector<HostEntry> kTree = {
    {"a.txt"}, {"b.txt"}, {"sub", TreeEntryKind::kDirectory}, {"sub/c.txt"}, {"sub/d.txt"},
};

class CommandMarks : public CommandSession {
 protected:
  // Writes bytes into a fixture file, so that the marks' total size has something to add.
  static void Fill(const FixtureDir& dir, const std::string& name, std::size_t bytes) {
    std::ofstream(dir.Path() + "/" + name) << std::string(bytes, 'x');
  }
  // The picker's screen rows above the status line.
  std::string ListRows() const {
    std::string text;
    for (int row = 0; row < 24; ++row)
      text += term_.RowText(row) + "\n";
    return text;
  }
  // True when the name is drawn with the mark in the cell before it.
  bool ShownMarked(const std::string& name) const {
    return ListRows().find(std::string(kMarkGlyph) + name) != std::string::npos;
  }
};

// Marks made in the root stay while the user goes into SUB and back; Ins on the last entry
// marks it where the bar stays, a second Ins unmarks; Enter on a file that is not marked prints
// the marked ones: the root's first (its first mark came first), each folder in listing order.
TEST_F(CommandMarks, MarksStayAcrossFoldersAndPrintInListingOrder) {
  FixtureDir dir(kTree);
  Fill(dir, "a.txt", 1000);
  Fill(dir, "b.txt", 234);
  Fill(dir, "sub/c.txt", 5);
  Run({"-m"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_NE(StatusLine().find("0 marked, 0 bytes"), std::string::npos) << StatusLine();
  for (std::string_view key : {xterm::kRight, xterm::kTab})  // B.TXT marked, the bar on SUB
    ASSERT_NO_FATAL_FAILURE(Press(key));
  EXPECT_TRUE(ShownMarked("B.TXT")) << ListRows();
  EXPECT_NE(StatusLine().find("1 marked, 234 bytes"), std::string::npos) << StatusLine();
  // Into SUB: C.TXT marked with Ins, then D.TXT, the last, marked and unmarked in place.
  for (std::string_view key : {xterm::kEnter, xterm::kInsert, xterm::kInsert})
    ASSERT_NO_FATAL_FAILURE(Press(key));
  EXPECT_TRUE(ShownMarked("C.TXT")) << ListRows();
  EXPECT_NE(ListRows().find("\u25baD.TXT" + std::string(kMarkGlyph)), std::string::npos)
      << "the bar on the marked last entry shows the mark after the name\n"
      << ListRows();
  EXPECT_NE(StatusLine().find("3 marked, 239 bytes"), std::string::npos) << StatusLine();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kInsert));
  EXPECT_NE(StatusLine().find("2 marked, 239 bytes"), std::string::npos) << StatusLine();
  // Back up: the root's mark is still shown; A.TXT is marked after B.TXT but prints before it.
  for (std::string_view key : {xterm::kLeft, xterm::kLeft, xterm::kEnter})
    ASSERT_NO_FATAL_FAILURE(Press(key));
  EXPECT_TRUE(ShownMarked("B.TXT")) << ListRows();
  for (std::string_view key : {xterm::kLeft, xterm::kLeft, xterm::kTab})
    ASSERT_NO_FATAL_FAILURE(Press(key));
  EXPECT_NE(StatusLine().find("3 marked, 1,239 bytes"), std::string::npos) << StatusLine();
  for (std::string_view key : {xterm::kRight, xterm::kRight, xterm::kEnter})  // on SUB: opens it
    ASSERT_NO_FATAL_FAILURE(Press(key));
  for (std::string_view key : {xterm::kRight, xterm::kEnter})  // D.TXT, not marked: picks
    ASSERT_NO_FATAL_FAILURE(Press(key));
  ExpectResult(0, "a.txt\nb.txt\nsub/c.txt\n");
}

// A pick of folders with -m -d: the keys pressed and what comes of them.
struct FolderCase {
  const char* name;
  std::vector<std::string_view> keys;
  int status;
  const char* printed;
  const char* said;  // on the status line after the first two keys, when not null
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

class MarkedFolders : public CommandMarks, public testing::WithParamInterface<FolderCase> {};

// With -d the marked folders are what F2 picks; ".." is never marked. Without marks F2 does what
// it always did, and Esc prints nothing whatever is marked.
TEST_P(MarkedFolders, F2PicksTheMarkedFolders) {
  const FolderCase& c = GetParam();
  FixtureDir dir(std::vector<HostEntry>{{"x", TreeEntryKind::kDirectory},
                                        {"y", TreeEntryKind::kDirectory},
                                        {"z", TreeEntryKind::kDirectory}});
  Run({"-m", "-d"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (std::size_t i = 0; i < c.keys.size(); ++i) {
    ASSERT_NO_FATAL_FAILURE(Press(c.keys[i]));
    if (i == 1 && c.said != nullptr) {
      EXPECT_NE(StatusLine().find(c.said), std::string::npos) << StatusLine();
    }
  }
  ExpectResult(c.status, c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Command, MarkedFolders,
    testing::Values(
        FolderCase{
            "Marked", {xterm::kTab, xterm::kRight, xterm::kTab, xterm::kF2}, 0, "x\nz\n", nullptr},
        FolderCase{"NoMarks", {xterm::kF2}, 0, ".\n", nullptr},
        FolderCase{"Esc", {xterm::kTab, xterm::kEsc}, 1, "", nullptr},
        FolderCase{"Parent",
                   {xterm::kLeft, xterm::kTab, xterm::kTab, xterm::kF2},
                   0,
                   "x\n",
                   " cannot mark .. "}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

class MarksInColour : public CommandMarks, public testing::WithParamInterface<bool> {};

// Without colour (NO_COLOR) a marked name still stands out by its mark; with colour it has a
// colour of its own besides.
TEST_P(MarksInColour, MarkedEntriesStandOutWithAndWithoutColour) {
  const bool monochrome = GetParam();
  FixtureDir dir(kTree);
  std::vector<std::string> env;
  if (monochrome) env.push_back("NO_COLOR=1");
  test_support::LaunchOptions run =
      test_support::XtermRun({DIRPICK_COMMAND_PATH, "-m"}, dir.Path(), env);
  run.capture_stdout = true;
  run.capture_stderr = true;
  Start(run);
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kTab));
  EXPECT_TRUE(ShownMarked("A.TXT")) << ListRows();
  // A.TXT's name on the first list row, and SUB's on the same row, which is not marked.
  const std::string row = term_.RowText(1);
  const auto column_of = [&row](std::string_view name) {
    int column = 0;
    for (std::size_t i = 0; i < row.find(name); ++i)
      column += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80 ? 1 : 0;
    return column;
  };
  const test_support::Cell marked = term_.CellAt(1, column_of("A.TXT"));
  const test_support::Cell plain = term_.CellAt(1, column_of("SUB"));
  if (monochrome) {
    EXPECT_EQ(marked.fg, test_support::Color::Default());
  } else {
    EXPECT_NE(marked.fg, plain.fg) << "a colour of its own";
  }
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

INSTANTIATE_TEST_SUITE_P(Command, MarksInColour, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "NoColor" : "Colour";
                         });

// F1 with -m tells the marking keys and what picks the marked entries.
TEST_F(CommandMarks, TheKeysWindowTellsTheMarkingKeys) {
  FixtureDir dir(kTree);
  Run({"-m"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kF1));
  const std::string screen = term_.ScreenText();
  EXPECT_NE(screen.find("Ins, Tab             mark or unmark the entry, and move on"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Enter with marks     pick every marked entry"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(Press("x"));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

// A marked file that has gone when the user picks is unmarked and named on the status line, and
// the pick goes on; the next pick prints what is left.
TEST_F(CommandMarks, AMarkedFileThatHasGoneIsDroppedAndSaid) {
  FixtureDir dir(kTree);
  Run({"-m"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (std::string_view key : {xterm::kTab, xterm::kTab})  // A.TXT and B.TXT
    ASSERT_NO_FATAL_FAILURE(Press(key));
  ASSERT_EQ(unlink((dir.Path() + "/a.txt").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kLeft));   // B.TXT
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));  // a.txt has gone
  EXPECT_NE(StatusLine().find("cannot pick a.txt: No such file or directory"), std::string::npos)
      << StatusLine();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "b.txt\n");
}

}  // namespace
