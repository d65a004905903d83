// The dirpick command's help key besides F1, Ctrl-G, for real in a pseudo-terminal: it shows the
// window of keys in both views and with -d, any key closes it, and the pick goes on with the bar
// and the typed text as they were; the status line's hint names it down to the narrowest screen,
// and --help names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/request.h"
#include "tests/command/command_session.h"
#include "tests/support/session.h"

namespace command_test {
namespace {

constexpr std::string_view kCtrlG = "\x07";

const std::vector<HostEntry> kTree = {
    {"f100.txt"}, {"f150.txt"},      {"f151.txt"},
    {"g200.txt"}, {"Long name.txt"}, {"sub", TreeEntryKind::kDirectory},
};

// A pick with Ctrl-G among its keys: the arguments, the keys before it and those after the key
// that closes its window (the last ends the pick), the window's title, and what is printed.
struct HelpKeyCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string_view> before;
  std::vector<std::string_view> after;
  const char* title;
  const char* printed;
};

void PrintTo(const HelpKeyCase& c, std::ostream* out) {
  *out << c.name;
}

class HelpKey : public CommandSession, public testing::WithParamInterface<HelpKeyCase> {};

TEST_P(HelpKey, ShowsTheKeysAndLeavesThePickAsItWas) {
  const HelpKeyCase& c = GetParam();
  FixtureDir dir(kTree);
  Run(c.args, dir.Path());
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  for (std::string_view key : c.before)
    ASSERT_NO_FATAL_FAILURE(Press(key));
  const std::string under_bar = UnderBar();
  const std::string status = StatusLine();
  ASSERT_NO_FATAL_FAILURE(Press(kCtrlG));
  const std::string window = term_.ScreenText();
  EXPECT_NE(window.find(c.title), std::string::npos) << window;
  EXPECT_NE(window.find("F1, Ctrl-G           this window"), std::string::npos) << window;
  ASSERT_NO_FATAL_FAILURE(Press("x"));  // closes the window and does nothing else
  EXPECT_EQ(term_.ScreenText().find(c.title), std::string::npos) << term_.ScreenText();
  EXPECT_EQ(UnderBar(), under_bar);
  EXPECT_EQ(StatusLine(), status);
  for (std::string_view key : c.after)
    ASSERT_NO_FATAL_FAILURE(Press(key));
  ExpectResult(0, c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Command, HelpKey,
    testing::Values(
        HelpKeyCase{"ShortNames",
                    {},
                    {xterm::kRight},
                    {xterm::kEnter},
                    "Keys of dirpick: pick a file",
                    "f150.txt\n"},
        // Ctrl-G typed between letters is no part of the text: "f1" and "5" find f150.txt.
        HelpKeyCase{"BetweenLettersTyped",
                    {},
                    {"f", "1"},
                    {"5", xterm::kEnter},
                    "Keys of dirpick: pick a file",
                    "f150.txt\n"},
        HelpKeyCase{"LongNames",
                    {"-l"},
                    {"l", "o"},
                    {"n", "g", " ", xterm::kEnter},
                    "Keys of dirpick: pick a file",
                    "Long name.txt\n"},
        HelpKeyCase{
            "Folders", {"-d"}, {}, {xterm::kF2}, "Keys of dirpick -d: pick a folder", ".\n"}),
    [](const testing::TestParamInfo<HelpKeyCase>& info) { return info.param.name; });

// On the narrowest screen, 20 columns, the status line still ends with the whole hint, beside
// what the entry is.
class HelpKeyHint : public CommandSession {};

TEST_F(HelpKeyHint, FitsTheNarrowestScreen) {
  FixtureDir dir(kTree);
  RunSized({}, dir.Path(), 8, 20);
  ASSERT_NO_FATAL_FAILURE(WaitForPicker());
  EXPECT_EQ(term_.RowText(7), " ...file ^G/F1 keys") << term_.ScreenText();
  ASSERT_NO_FATAL_FAILURE(Press(xterm::kEsc));
  ExpectHandedBack(ScreenUse::kAlternateLeft);
}

// --help names both help keys and --cursor.
TEST(HelpKeyText, HelpNamesBothKeysAndTheCursorOption) {
  const std::string help = command::HelpText();
  for (const char* mentioned : {"F1 or Ctrl-G", "--cursor"})
    EXPECT_NE(help.find(mentioned), std::string::npos) << mentioned;
}

}  // namespace
}  // namespace command_test
