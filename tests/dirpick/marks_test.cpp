// The picker's marks: a program that tells which entries are marked gets them drawn in an
// attribute of their own with a check mark beside the name, off the bar and under it, on every
// page the list scrolls to and in every later pick.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "dos/dos.h"
#include "tests/dirpick/picker_fixture.h"

namespace dirpick_test {
namespace {

constexpr std::int16_t kMarkedAttr = 0x1E;

// The DOS names a test has marked.
struct Marks {
  std::set<std::string> names;
};

// Marked when the name is in the set.
bool IsMarked(void* context, const dirpick::EntryInfo& entry) {
  return static_cast<Marks*>(context)->names.contains(entry.Name.Str());
}

// Tab marks or unmarks the entry under the bar and moves the bar on; other keys are the picker's.
std::int16_t ToggleOnTab(void* context, std::uint8_t key, const dirpick::EntryInfo& entry) {
  if (key != '\t') return dirpick::PickOwnAction;
  std::set<std::string>& names = static_cast<Marks*>(context)->names;
  if (!names.erase(entry.Name.Str())) names.insert(entry.Name.Str());
  return dirpick::PickGoesOnNext;
}

class MarksTest : public PickerFixture {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    EnterDirectory(Numbered("F", 9));  // F00 .. F08
    // Two columns of three rows: F00..F05 on the first page.
    SetOptions(1, 1, 5, 2);
    dirpick::PickerExtensions extensions;
    extensions.Context = &marks_;
    extensions.IsMarked = &IsMarked;
    extensions.TypedKey = &ToggleOnTab;
    extensions.MarkedAttr = kMarkedAttr;
    dirpick::SetPickerExtensions(extensions);
  }
  // Runs a pick of the files with a key script; Esc ends it when the script has not.
  std::int16_t Pick(const std::string& script) {
    PushScript(script);
    screen_at_end_.clear();
    console::SetKeyWaitHook([this] {
      if (console::KeysLeft() == 1) screen_at_end_ = ListArea();
      if (console::KeysLeft() == 1) attrs_at_end_ = ListAttrs();
    });
    return dirpick::PickFile(name_, "", "*.*", 0);
  }
  // The list area's three rows.
  static std::string ListArea() { return Shown(2, 2, 34, 4); }
  // Its attributes: 'n' normal, 'b' bar, 'm' marked.
  static std::string ListAttrs() {
    return console::ScreenAttrs(2, 2, 22, 4, {{0x1F, 'n'}, {0x70, 'b'}, {kMarkedAttr, 'm'}});
  }
  Marks marks_;
  dos::ShortString<12> name_;
  std::string screen_at_end_;
  std::string attrs_at_end_;
};

// Tab marks and moves on; the entry left shows its mark before the name in the marked
// attribute, the bar on a marked entry has the mark in its trailing cell, and a second Tab
// unmarks. On the last entry the bar stays and shows the mark at once.
TEST_F(MarksTest, MarkedEntriesShowTheirMarkOffTheBarAndUnderIt) {
  struct Case {
    const char* script;  // ends in Esc, whose wait is read before it
    const char* screen;
    const char* attrs;
  };
  const Case cases[] = {
      {"\t\x1b",
       " \xE2\x88\x9A"
       "F00           \xE2\x96\xBA"
       "F01\xE2\x97\x84\n"
       "  F02            F03\n"
       "  F04            F05",
       "nmmmmmnnnnnnnnnnbbbbb\nnnnnnnnnnnnnnnnnnnnnn\nnnnnnnnnnnnnnnnnnnnnn"},
      {"\t{L}\x1b",  // back on the marked entry: the mark in the bar's trailing cell
       " \xE2\x96\xBA"
       "F00\xE2\x88\x9A           F01\n"
       "  F02            F03\n"
       "  F04            F05",
       "nbbbbbnnnnnnnnnnnnnnn\nnnnnnnnnnnnnnnnnnnnnn\nnnnnnnnnnnnnnnnnnnnnn"},
      {"\t{L}\t\x1b",  // unmarked again: drawn plainly
       "  F00           \xE2\x96\xBA"
       "F01\xE2\x97\x84\n"
       "  F02            F03\n"
       "  F04            F05",
       "nnnnnnnnnnnnnnnnbbbbb\nnnnnnnnnnnnnnnnnnnnnn\nnnnnnnnnnnnnnnnnnnnnn"},
  };
  for (const Case& c : cases) {
    marks_ = {};
    EXPECT_EQ(Pick(c.script), dirpick::PickCancelled) << c.script;
    EXPECT_EQ(screen_at_end_, c.screen) << c.script;
    EXPECT_EQ(attrs_at_end_, c.attrs) << c.script;
  }
  // The last entry: Tab marks it and the bar, which cannot move on, shows the mark.
  marks_ = {};
  EXPECT_EQ(Pick("F08\t\x1b"), dirpick::PickCancelled);
  EXPECT_EQ(marks_.names, std::set<std::string>{"F08"});
  EXPECT_NE(screen_at_end_.find("\xE2\x96\xBA"
                                "F08\xE2\x88\x9A"),
            std::string::npos)
      << screen_at_end_;
}

// A marked entry scrolled out of view comes back marked, row by row and on a new pick's first
// page; Enter still picks the entry under the bar.
TEST_F(MarksTest, MarksShowOnEveryPageAndInTheNextPick) {
  marks_.names = {"F01", "F07"};
  EXPECT_EQ(Pick("{D}{D}{D}\x1b"), dirpick::PickCancelled);  // F06: the row of F06, F07 scrolls in
  EXPECT_EQ(screen_at_end_,
            "  F02            F03\n"
            "  F04            F05\n"
            " \xE2\x96\xBA"
            "F06\xE2\x97\x84"
            "          \xE2\x88\x9A"
            "F07");
  EXPECT_EQ(Pick("{D}{D}{D}{U}{U}{U}\x1b"), dirpick::PickCancelled);  // F00 .. F01 back in
  EXPECT_EQ(screen_at_end_,
            " \xE2\x96\xBA"
            "F00\xE2\x97\x84"
            "          \xE2\x88\x9A"
            "F01\n"
            "  F02            F03\n"
            "  F04            F05");
  EXPECT_EQ(Pick("\t\r"), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("F01")) << "Enter picks the entry under the bar";
  EXPECT_EQ(marks_.names, (std::set<std::string>{"F00", "F01", "F07"}));
}

}  // namespace
}  // namespace dirpick_test
