// The dirpick command's long-name view (-l, --long) for real, in a pseudo-terminal read back
// through libvterm: host names in the grid, folders marked, ".." first, type-ahead on the long
// names, the status line, the keys window and the host path printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/command/command_session.h"
#include "tests/support/session.h"

namespace {

using namespace command_test;

// Case twins, a name with blanks, one beyond ASCII, a byte that is not UTF-8 and a folder with
// a blank in its name. In the view: "..", A.txt, a.txt, bad?.txt, Quarterly report.pdf,
// sub dir/, Ünïcödé.txt, in three columns 23 cells apart (the longest name takes 20).
const std::vector<HostEntry> kTree = {
    {"a.txt"},
    {"A.txt"},
    {"Quarterly report.pdf"},
    {"\xc3\x9cn\xc3\xaf"
     "c\xc3\xb6"
     "d\xc3\xa9.txt"},
    {"bad\xff.txt"},
    {"sub dir", TreeEntryKind::kDirectory},
    {"sub dir/inner file.txt"},
};

class CommandLongTest : public CommandSession {};

TEST_F(CommandLongTest, ShowsHostNamesWithFoldersMarkedAndDotsFirst) {
  FixtureDir dir(kTree);
  Run({"--long"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_EQ(term_.RowText(1) + "\n" + term_.RowText(2) + "\n" + term_.RowText(3),
            "\u2551  ..                    \u25baA.txt\u25c4                 a.txt"
            "                         \u2551\n"
            "\u2551  bad\u00bf.txt               Quarterly report.pdf   sub dir/"
            "                      \u2551\n"
            "\u2551  \u00dcn\u00efc\u00f6d\u00e9.txt"
            "                                                                 \u2551")
      << term_.ScreenText();
  EXPECT_NE(StatusLine().find("A.txt"), std::string::npos) << StatusLine();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

// What each way through the view prints: the host's own name, byte for byte (standard output is
// not a terminal), whatever the 8.3 name under it; type-ahead without regard to case and with
// blanks; a folder opened and left again.
struct LongCase {
  const char* name;
  std::vector<std::string_view> keys;
  const char* printed;
};

void PrintTo(const LongCase& c, std::ostream* out) {
  *out << c.name;
}

class LongWays : public CommandLongTest, public testing::WithParamInterface<LongCase> {};

TEST_P(LongWays, PrintsTheHostPath) {
  FixtureDir dir(kTree);
  Run({"-l"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (std::string_view key : GetParam().keys)
    ASSERT_NO_FATAL_FAILURE(Press(key));
  ExpectResult(0, GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Command, LongWays,
    testing::Values(LongCase{"CaseTwin", {xterm::kRight, xterm::kEnter}, "a.txt\n"},
                    LongCase{"TypeAheadWithBlank",
                             {"q", "u", "a", "r", "t", "e", "r", "l", "y", " ", "r", xterm::kEnter},
                             "Quarterly report.pdf\n"},
                    LongCase{"NotUtf8", {"B", "A", "D", xterm::kEnter}, "bad\xff.txt\n"},
                    LongCase{"BeyondAscii",
                             {xterm::kDown, xterm::kRight, xterm::kRight, xterm::kEnter},
                             "\xc3\x9cn\xc3\xaf"
                             "c\xc3\xb6"
                             "d\xc3\xa9.txt\n"},
                    LongCase{"IntoAFolder",
                             {"s", "u", "b", " ", xterm::kEnter, xterm::kEnter},
                             "sub dir/inner file.txt\n"},
                    LongCase{"OutAgainOnTheFolderLeft",
                             {"s", "u", "b", xterm::kEnter, xterm::kLeft, xterm::kEnter,
                              xterm::kEnter, xterm::kEnter},
                             "sub dir/inner file.txt\n"}),
    [](const testing::TestParamInfo<LongCase>& info) { return info.param.name; });

// Inside a folder the title is its DOS path as in the 8.3 view, the status line tells the host
// name under the bar, and F1's window tells how the view finds names.
TEST_F(CommandLongTest, TitleStatusLineAndKeysWindowWorkInTheView) {
  FixtureDir dir(kTree);
  Run({"-l"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press("s"));
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_NE(term_.RowText(0).find("\\SUBDIR~1"), std::string::npos) << term_.RowText(0);
  EXPECT_EQ(UnderBar(), "inner file.txt");
  EXPECT_NE(StatusLine().find("inner file.txt"), std::string::npos) << StatusLine();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kF1));
  const std::string screen = term_.ScreenText();
  EXPECT_NE(screen.find("letters, digits, ' ' jump to the first name"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("-l, --long"), std::string::npos) << screen;
  ASSERT_NO_FATAL_FAILURE(Press("x"));
  EXPECT_EQ(UnderBar(), "inner file.txt");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectResult(1, "");
}

// Enter on a file deleted since the folder was listed: the pick goes on with the bar on the name
// that followed it in the view, although "+x.txt", before it there, has an alias (_X~1.TXT)
// that sorts after its BRAVOR~1.TXT.
TEST_F(CommandLongTest, AfterAFileThatIsGoneTheBarIsOnTheNameThatFollowedIt) {
  FixtureDir dir({{"+x.txt"}, {"Bravo report.txt"}, {"charlie.txt"}});
  Run({"-l"}, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kRight));
  ASSERT_EQ(UnderBar(), "Bravo report.txt");
  ASSERT_EQ(unlink((dir.Path() + "/Bravo report.txt").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  EXPECT_NE(StatusLine().find("cannot pick"), std::string::npos) << StatusLine();
  EXPECT_EQ(UnderBar(), "charlie.txt");
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEnter));
  ExpectResult(0, "charlie.txt\n");
}

}  // namespace
