// The long-name view: host names in the grid in place of 8.3 names, in their case-blind order,
// in columns as wide as the longest needs, cut where the window ends, drawn in code page 437,
// and found by type-ahead; the pick still hands back the 8.3 name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "dirpick/entry_list.h"
#include "dos/dos.h"
#include "tests/dirpick/picker_fixture.h"

namespace dirpick_test {
namespace {

using test_support::TreeEntryKind;

// Leaves out "." as a program that walks folders does.
bool AdmitAllButDot(void*, const dos::SearchRec& rec) {
  return std::string_view(rec.Name) != ".";
}

class LongViewTest : public PickerFixture {
 protected:
  // Turns the view on, with the directory marks, ".." first and the host entries kept, as the
  // command does.
  void SetUp() override {
    PickerFixture::SetUp();
    dirpick::PickerExtensions extensions;
    extensions.LongNames = true;
    extensions.MarkDirectories = true;
    extensions.DotsFirst = true;
    extensions.KeepHostEntries = true;
    extensions.Mouse = true;
    extensions.Admit = &AdmitAllButDot;
    dirpick::SetPickerExtensions(extensions);
  }
  std::int16_t Pick(const std::string& script) {
    PushScript(script);
    return dirpick::PickFile(name_, "Test", "*.*", dos::kAttrDirectory);
  }
  // The host name of the entry the last pick picked.
  static std::string PickedHostName() {
    std::string directory, host_name;
    if (!dirpick::HostNameOf(dirpick::PickedEntry(), directory, host_name)) return "(none)";
    return host_name;
  }
  // Checks the screen cells x1..x2 of rows y1..y2 (by default the list area's columns) when the
  // script has one key left, that is just before its last key is acted on.
  static void ExpectBeforeLastKey(int y1, int y2, std::string expected, int x2 = 79, int x1 = 2) {
    console::SetKeyWaitHook([=] {
      if (console::KeysLeft() == 1) {
        EXPECT_EQ(Shown(x1, y1, x2, y2), expected);
      }
    });
  }
  dos::ShortString<12> name_;
};

// Case twins, names beyond ASCII with and without a glyph in the code page, a byte that is not
// UTF-8 and a folder, in one window of four columns sixteen cells apart (the longest name,
// "Zeta notes.md", takes 13 cells).
const std::vector<test_support::HostEntry> kMixedTree = {
    {"beta"},
    {"a.txt"},
    {"Zeta notes.md"},
    {"\xc3\x9cn\xc3\xaf"
     "c\xc3\xb6"
     "d\xc3\xa9.txt"},                 // Ünïcödé.txt: every letter in CP437
    {"\xe6\x97\xa5\xe6\x9c\xac.txt"},  // 日本.txt: no glyph for either
    {"bad\xff.txt"},                   // a byte that starts no UTF-8 character
    {"A.txt"},
    {"Projects", TreeEntryKind::kDirectory},
};

TEST_F(LongViewTest, HostNamesInCaseBlindOrderInColumnsOfTheLongest) {
  EnterTree(kMixedTree);
  ExpectBeforeLastKey(
      2, 4,
      " \u25ba..\u25c4             A.txt           a.txt           bad\u00bf.txt\n"
      "  beta            Projects/       Zeta notes.md   \u00dcn\u00efc\u00f6d\u00e9.txt\n"
      "  \u00bf\u00bf.txt");
  EXPECT_EQ(Pick("\r"), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view(".."));

  // Right walks the list order; the bar's pointers hug the name in its wider column, and the
  // pick gives the 8.3 name, the host name one call away.
  const struct {
    std::string keys;
    std::string dos_name;
    std::string host_name;
  } kCases[] = {
      {"{R}\r", "A.TXT", "A.txt"},
      {"{R}{R}\r", "A~1.TXT", "a.txt"},
      {"{D}{R}\r", "PROJECTS", "Projects"},
      {"{D}{R}{R}{R}\r",
       "\x9a"
       "NIC\x99"
       "D~1.TXT",
       "\xc3\x9cn\xc3\xaf"
       "c\xc3\xb6"
       "d\xc3\xa9.txt"},
      {"{D}{D}\r", "__~1.TXT", "\xe6\x97\xa5\xe6\x9c\xac.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    console::SetKeyWaitHook(nullptr);
    EXPECT_EQ(Pick(c.keys), dirpick::PickSelected);
    EXPECT_EQ(PickedHostName(), c.host_name);
    EXPECT_EQ(name_.Str(), dirpick::PickedEntry().Name.Str()) << "FileName is the 8.3 name";
    EXPECT_EQ(name_.Str(), c.dos_name);
  }
  ExpectBeforeLastKey(3, 3,
                      "  beta           \u25baProjects/\u25c4      Zeta notes.md   "
                      "\u00dcn\u00efc\u00f6d\u00e9.txt");
  EXPECT_EQ(Pick("{D}{R}{R}{L}\r"), dirpick::PickSelected);
  EXPECT_EQ(PickedHostName(), "Projects");
}

// The order of a folder's entries in the view, read back from the list: ASCII letters compared
// as capitals (so "_" comes after every letter, as in the 8.3 view), twins by their bytes, and
// names beyond ASCII by their UTF-8 bytes after all of ASCII.
TEST_F(LongViewTest, OrderIsCaseBlindWithBytesBreakingTies) {
  EnterDirectory({"b_c", "Bab", "BAB", "bab", "\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9", "zz", "Z",
                  "10", "1-0", "readme.txt", "README"});
  dirpick::EntryNode* head = nullptr;
  ASSERT_GT(dirpick::ReadEntries("*.*", 0, head), 0);
  std::vector<std::string> order;
  for (const dirpick::EntryNode* node = head; node != nullptr; node = node->Next) {
    std::string directory, host_name;
    ASSERT_TRUE(dirpick::HostNameOf(dirpick::InfoOf(node), directory, host_name));
    order.push_back(host_name);
  }
  const std::vector<std::string> expected = {
      "1-0",
      "10",
      "BAB",
      "Bab",
      "bab",
      "b_c",
      "README",
      "readme.txt",
      "Z",
      "zz",
      "\xc3\x89t\xc3\xa9",  // Été: C3 89
      "\xc3\xa9t\xc3\xa9",  // été: C3 A9
  };
  EXPECT_EQ(order, expected);
}

// Chooses every entry but "..", as the command does to start the bar on the first name.
bool AllButDots(void*, const dos::SearchRec& rec) {
  return std::string_view(rec.Name) != "..";
}

// A name that sorts before ".." in the view ("+" comes before ".") while its DOS alias sorts
// after it: ".." still heads the list, and the bar starts on the first chosen name in the view's
// order, not in that of the 8.3 names.
TEST_F(LongViewTest, DotsFirstAndTheStartFollowTheViewsOrder) {
  EnterDirectory({"alpha.txt", "+plus.txt"});
  dirpick::PickerExtensions extensions;
  extensions.LongNames = true;
  extensions.DotsFirst = true;
  extensions.KeepHostEntries = true;
  extensions.Admit = &AdmitAllButDot;
  extensions.StartHere = &AllButDots;
  dirpick::SetPickerExtensions(extensions);
  ExpectBeforeLastKey(2, 2, "  ..         \u25ba+plus.txt\u25c4  alpha.txt");
  EXPECT_EQ(Pick("\r"), dirpick::PickSelected);
  EXPECT_EQ(PickedHostName(), "+plus.txt");
}

// A name longer than the window can show is cut and ends in the cut glyph, a folder's mark kept
// behind it; the column then takes the whole width, and names that fit are drawn whole.
TEST_F(LongViewTest, NamesLongerThanTheWindowAreCutAndMarked) {
  const std::string long_file(100, 'f');
  const std::string long_folder = "Folder " + std::string(93, 'd');
  EnterTree({{long_file}, {long_folder, TreeEntryKind::kDirectory}, {"short.txt"}});
  ExpectBeforeLastKey(2, 5,
                      " \u25ba..\u25c4\n"
                      "  " +
                          std::string(71, 'f') +
                          "\u00bb\n"
                          "  Folder " +
                          std::string(63, 'd') +
                          "\u00bb/\n"
                          "  short.txt");
  EXPECT_EQ(Pick("\r"), dirpick::PickSelected);

  // A window of one name column has room for twelve cells a name.
  SetOptions(1, 1, 24, 1);
  ExpectBeforeLastKey(2, 5,
                      " \u25ba..\u25c4\n  fffffffffff\u00bb\n  Folder ddd\u00bb/\n  short.txt", 18);
  EXPECT_EQ(Pick("\r"), dirpick::PickSelected);
}

// Type-ahead matches the start of the host name whatever its case, blanks included, and its echo
// grows past the 8.3 view's twelve characters to what the bottom border holds.
TEST_F(LongViewTest, TypeAheadMatchesTheLongNameAndEchoesItWhole) {
  EnterDirectory(
      {"Quarterly report 2024.pdf", "Quarterly review.txt", "quartet.wav", "a.txt", "A.txt"});
  const struct {
    std::string keys;
    std::string host_name;
  } kCases[] = {
      {"a\r", "A.txt"},  // the twin first in byte order
      {"quarterly r\r", "Quarterly report 2024.pdf"},
      {"QUARTERLY REV\r", "Quarterly review.txt"},
      {"quarte\r", "Quarterly report 2024.pdf"},
      {"quartet\r", "quartet.wav"},
      {"quarterly report 2024.pdf\r", "Quarterly report 2024.pdf"},
      {"quarterly rx\r", "Quarterly report 2024.pdf"},  // no match: the bar stays
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Pick(c.keys), dirpick::PickSelected);
    EXPECT_EQ(PickedHostName(), c.host_name);
  }
  // The echo of a 25-character text on the bottom border (row 24).
  ExpectBeforeLastKey(24, 24,
                      "\u255a\u2550\u2561 QUARTERLY REPORT 2024.PDF \u255e\u2550\u2550\u2550"
                      "\u2550\u2550\u2550\u2550\u2550\u2550",
                      40, 1);
  EXPECT_EQ(Pick("quarterly report 2024.pdf\r"), dirpick::PickSelected);
}

// The search text stops where its echo would reach the window's bottom-right corner.
TEST_F(LongViewTest, SearchTextStopsAtTheBorder) {
  EnterDirectory({std::string(90, 'x')});
  console::SetKeyWaitHook([] {
    if (console::KeysLeft() == 1) {
      const std::string border = Shown(1, 24, 80, 24);
      EXPECT_EQ(border, "\u255a\u2550\u2561 " + std::string(71, 'X') + " \u255e\u2550\u2550\u255d");
    }
  });
  EXPECT_EQ(Pick(std::string(90, 'x') + "\r"), dirpick::PickSelected);
}

// Many names of one length: two columns of 30 cells on 22 rows, so Down steps two entries,
// PgDn a page of 44, and scrolling draws the incoming row in the wide columns; a press on a
// name in the second column puts the bar on it.
TEST_F(LongViewTest, BarPagingScrollingAndTheMouseOnWideColumns) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i)
    names.push_back("Report number " + std::to_string(100 + i) + " final.pdf");
  EnterDirectory(names);
  const struct {
    std::string keys;
    int entry;  // the index of the name picked; ".." comes first, so names[i] is entry i + 1
  } kCases[] = {
      {"{R}\r", 0},
      {"{D}\r", 1},
      {"{PD}\r", 43},
      {"{PD}{PD}\r", 87},
      {"{PD}{PD}{PU}\r", 43},
      {"{PD}{PD}{PD}{D}{D}{D}\r", 99},  // the last entry: the moves past it beep
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Pick(c.keys), dirpick::PickSelected);
    EXPECT_EQ(PickedHostName(), names[static_cast<std::size_t>(c.entry)]);
  }
  // After two rows scrolled in, the last list row holds entries 46 and 47 (names 45 and 46).
  ExpectBeforeLastKey(23, 23,
                      "  Report number 145 final.pdf  \u25baReport number 146 final.pdf\u25c4");
  EXPECT_EQ(Pick("{PD}{D}{R}\r"), dirpick::PickSelected);

  // Row 3 of the screen is the second list row: names 1 and 2; column 2 starts at screen column
  // 33.
  console::SetKeyWaitHook(nullptr);
  console::PushMouse(console::MouseEvent::Kind::kPress, 40, 3);
  EXPECT_EQ(Pick("\r"), dirpick::PickSelected);
  EXPECT_EQ(PickedHostName(), names[2]);
}

}  // namespace
}  // namespace dirpick_test
