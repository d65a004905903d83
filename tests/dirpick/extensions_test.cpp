// The picker's additions for other programs: an admission filter, directories marked, the bar
// started on a chosen entry, the bar's moves reported, handlers of extended and ordinary keys,
// host entries kept for look-ups, and the mouse. Without them the picker is the one the other
// tests show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "dos/dos.h"
#include "tests/dirpick/picker_fixture.h"

namespace dirpick_test {
namespace {

using test_support::TreeEntryKind;

// What the hooks report, in the record each test hands them as the additions' context.
struct HookRecord {
  std::vector<std::string> bar_moves;  // names the bar was drawn on, in order
  std::string start_host;              // StartHere picks the entry of this host name
  int key_calls = 0;
  std::string key_saw;         // the name under the bar the key handler was given
  std::vector<bool> found;     // what HostNameOf said of the entry under the bar, in order
  std::string host_under_bar;  // the host name it gave last
};

// The record a hook is called with.
HookRecord& HooksOf(void* context) {
  return *static_cast<HookRecord*>(context);
}

// Leaves out "." as a command that walks folders does.
bool AdmitAllButDot(void*, const dos::SearchRec& rec) {
  return std::string_view(rec.Name) != ".";
}

bool StartOnHost(void* context, const dos::SearchRec& rec) {
  return dos::HostPathOf(rec).ends_with(HooksOf(context).start_host);
}

void NoteBar(void* context, const dirpick::EntryInfo& entry) {
  HooksOf(context).bar_moves.push_back(entry.Name.Str());
}

bool NeverOpen(void*, std::int64_t) {
  return false;
}

// A handler that draws over the screen, reads a key and puts everything back, as a help window
// does.
std::int16_t HelpWindow(void* context, const dirpick::EntryInfo& entry) {
  HookRecord& hooks = HooksOf(context);
  ++hooks.key_calls;
  hooks.key_saw = entry.Name.Str();
  std::uint8_t* cells = console::ScreenCells(console::kColorSegment);
  std::vector<std::uint8_t> saved(cells, cells + console::kScreenBytes);
  const console::Corners corners = console::WindowCorners();
  const std::uint8_t attr = console::CurrentAttr();
  console::SetWindow(30, 8, 50, 12);
  console::ClearWindow();
  console::WriteText("help");
  static_cast<void>(console::GetKey());
  std::copy(saved.begin(), saved.end(), cells);
  console::SetWindowCorners(corners);
  console::SetCurrentAttr(attr);
  return dirpick::PickGoesOn;
}

std::int16_t PickFolderShown(void* context, const dirpick::EntryInfo& entry) {
  HookRecord& hooks = HooksOf(context);
  ++hooks.key_calls;
  hooks.key_saw = entry.Name.Str();
  return 3;
}

// Looks up the host name of the entry under the bar, runs a directory search of its own to the
// end (which, with KeepHostEntries, replaces the listing the run time keeps), and looks it up
// again: a hook that lists another folder while the pick runs.
std::int16_t SearchAnotherFolder(void* context, const dirpick::EntryInfo& entry) {
  HookRecord& hooks = HooksOf(context);
  std::string directory;
  hooks.found.push_back(dirpick::HostNameOf(entry, directory, hooks.host_under_bar));
  dos::SearchRec rec;
  for (std::uint8_t status = dos::FindFirst("SUB\\*.*", dos::kAttrDirectory, rec);
       status == dos::kDosOk; status = dos::FindNext(rec)) {
  }
  hooks.found.push_back(dirpick::HostNameOf(entry, directory, hooks.host_under_bar));
  return dirpick::PickGoesOn;
}

// Takes Tab as a key that moves the bar on, 'r' as a key that does nothing, and 'z' as one that
// ends the pick with 7; leaves every other key to the picker. Notes each key it is given.
std::int16_t TakeSomeKeys(void* context, std::uint8_t key, const dirpick::EntryInfo& entry) {
  HookRecord& hooks = HooksOf(context);
  ++hooks.key_calls;
  hooks.key_saw = entry.Name.Str();
  if (key == '\t') return dirpick::PickGoesOnNext;
  if (key == 'r') return dirpick::PickGoesOn;
  if (key == 'z') return 7;
  return dirpick::PickOwnAction;
}

class ExtensionsTest : public PickerFixture {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    hooks = HookRecord{};
  }
  // Puts a set of additions in force with the test's record as their context.
  void SetExtensions(dirpick::PickerExtensions extensions) {
    extensions.Context = &hooks;
    dirpick::SetPickerExtensions(extensions);
  }
  std::int16_t Pick(const std::string& script, std::uint8_t attr = dos::kAttrDirectory) {
    PushScript(script);
    return dirpick::PickFile(name_, "Test", "*.*", attr);
  }
  dos::ShortString<12> name_;
  HookRecord hooks;
};

const std::vector<test_support::HostEntry> kTree = {
    {"sub", TreeEntryKind::kDirectory},
    {"long directory", TreeEntryKind::kDirectory},
    {"readme.txt"},
    {"longfilename.txt"},
};

TEST_F(ExtensionsTest, AdmittedEntriesOnlyWithDirectoriesMarked) {
  dirpick::PickerExtensions extensions;
  extensions.Admit = &AdmitAllButDot;
  extensions.MarkDirectories = true;
  SetExtensions(extensions);
  EnterTree(kTree);
  console::SetKeyWaitHook([] {
    if (console::KeysLeft() == 1) {
      EXPECT_EQ(Shown(2, 2, 79, 2),
                "  ..            \u25baLONGDI~1\\\u25c4     LONGFI~1.TXT   README.TXT     SUB\\");
    }
  });
  EXPECT_EQ(Pick("{R}{R}{L}\r"), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("LONGDI~1")) << "the name comes back without the mark";
  EXPECT_EQ(dirpick::PickedEntry().Name, std::string_view("LONGDI~1"));
  EXPECT_EQ(dirpick::PickedEntry().Attr & dos::kAttrDirectory, dos::kAttrDirectory);

  // The bar's pointers stay beside a marked name, and hiding the bar keeps the mark.
  console::SetKeyWaitHook([] {
    if (console::KeysLeft() == 1) {
      EXPECT_EQ(Shown(2, 2, 79, 2),
                "  ..             LONGDI~1\\      LONGFI~1.TXT   README.TXT    \u25baSUB\\\u25c4");
    }
  });
  EXPECT_EQ(Pick("{R}{R}{R}{R}{L}{R}\r"), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("SUB"));
}

TEST_F(ExtensionsTest, BarStartsOnTheChosenEntryWithItsRowInView) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i)
    names.push_back("f" + std::to_string(1000 + i) + ".txt");
  EnterDirectory(names);
  dirpick::PickerExtensions extensions;
  extensions.StartHere = &StartOnHost;
  extensions.BarMoved = &NoteBar;
  SetExtensions(extensions);

  // Within the first page: the first page, the bar on the entry.
  hooks.start_host = "/f1007.txt";
  EXPECT_EQ(Pick("\r", 0), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("F1007.TXT"));
  EXPECT_EQ(hooks.bar_moves, std::vector<std::string>{"F1007.TXT"});

  // Far down: whole rows scrolled, the entry's row in the middle of the 22 rows, in its column.
  hooks = HookRecord{};
  hooks.start_host = "/f1207.txt";
  console::SetKeyWaitHook([] {
    if (console::KeysLeft() == 2) {
      // Entry 207 is in row 41 (0-based) and column 2; rows 31.. are shown, so it is in row 11.
      EXPECT_EQ(Shown(2, 2, 79, 2).rfind("  F1155.TXT  ", 0), 0u) << Shown(2, 2, 79, 2);
      EXPECT_EQ(Shown(32, 12, 47, 12), " \u25baF1207.TXT\u25c4");
    }
  });
  EXPECT_EQ(Pick("{R}\r", 0), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("F1208.TXT"));
  EXPECT_EQ(hooks.bar_moves, (std::vector<std::string>{"F1207.TXT", "F1208.TXT"}));

  // A name that is not listed leaves the bar on the first entry.
  hooks = HookRecord{};
  hooks.start_host = "/missing";
  EXPECT_EQ(Pick("\r", 0), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("F1000.TXT"));
}

// A key that walks the bar over many entries reports only where it stops, so that what a
// program looks up for the entry under the bar (a status line) costs once per key however far
// the bar goes; a key that does not move the bar reports nothing.
TEST_F(ExtensionsTest, BarMovedHearsOnceForEachPlaceTheBarStops) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i)
    names.push_back("f" + std::to_string(1000 + i) + ".txt");
  EnterDirectory(names);
  dirpick::PickerExtensions extensions;
  extensions.BarMoved = &NoteBar;
  SetExtensions(extensions);
  // Left on the first entry beeps, "f1" stays on F1000.TXT, "f12" walks 200 entries, PgDn goes
  // to the last, "x" finds nothing.
  EXPECT_EQ(Pick("{L}f12{PD}x\r", 0), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("F1299.TXT"));
  EXPECT_EQ(hooks.bar_moves, (std::vector<std::string>{"F1000.TXT", "F1200.TXT", "F1299.TXT"}));
}

TEST_F(ExtensionsTest, BeforeOpenCanEndThePickBeforeAnythingIsDrawn) {
  EnterTree(kTree);
  dirpick::PickerExtensions extensions;
  extensions.BeforeOpen = &NeverOpen;
  SetExtensions(extensions);
  PaintCallerScreen();
  const std::vector<std::uint8_t> before = ScreenBytes();
  name_ = "OLD";
  EXPECT_EQ(Pick(""), dirpick::PickNoEntries);
  EXPECT_TRUE(name_.Empty());
  EXPECT_EQ(ScreenBytes(), before);
}

TEST_F(ExtensionsTest, KeyHandlersTakeTheKeysPlaceAndMayEndThePick) {
  EnterTree(kTree);
  dirpick::PickerExtensions extensions;
  extensions.Keys[console::kScanF1] = &HelpWindow;
  extensions.Keys[console::kScanF2] = &PickFolderShown;
  SetExtensions(extensions);

  // F1 shows the help and the pick goes on where it was; any key closes the help.
  console::SetKeyWaitHook([] {
    if (console::KeysLeft() == 2) {
      EXPECT_EQ(Shown(30, 8, 50, 8), "help") << "the help window while it waits";
    }
  });
  EXPECT_EQ(Pick("{R}{F1}x\r"), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("..")) << "the key that closed the help did nothing else";
  EXPECT_EQ(hooks.key_calls, 1);
  EXPECT_EQ(hooks.key_saw, "..");

  // F2 ends the pick with the handler's result and the entry under the bar.
  console::SetKeyWaitHook({});
  hooks = HookRecord{};
  EXPECT_EQ(Pick("{R}{R}{F2}"), 3);
  EXPECT_EQ(name_, std::string_view("LONGDI~1"));
  EXPECT_EQ(dirpick::PickedEntry().Name, std::string_view("LONGDI~1"));
}

// TypedKey hears every ordinary key first: it may leave the key to the picker (type-ahead,
// Enter), take it, move the bar on (never past the last entry) or end the pick.
TEST_F(ExtensionsTest, TypedKeyTakesOrLeavesEachOrdinaryKey) {
  EnterTree(kTree);  // . .. LONGDI~1 LONGFI~1.TXT README.TXT SUB
  dirpick::PickerExtensions extensions;
  extensions.TypedKey = &TakeSomeKeys;
  SetExtensions(extensions);
  struct Case {
    const char* script;
    std::int16_t result;
    const char* name;
    int key_calls;
  };
  const Case cases[] = {
      {"\t\t\r", dirpick::PickSelected, "LONGDI~1", 3},  // Tab moves on, Enter is the picker's
      {"r\r", dirpick::PickSelected, ".", 2},            // 'r' taken: no jump to README.TXT
      {"su\r", dirpick::PickSelected, "SUB", 3},         // type-ahead as always
      {"s\t\t\r", dirpick::PickSelected, "SUB", 4},      // the bar stays on the last entry
      {"\tz", 7, "..", 2},                               // the handler's result ends the pick
  };
  for (const Case& c : cases) {
    hooks = HookRecord{};
    EXPECT_EQ(Pick(c.script), c.result) << c.script;
    EXPECT_EQ(name_, std::string_view(c.name)) << c.script;
    EXPECT_EQ(hooks.key_calls, c.key_calls) << c.script;
  }
}

TEST_F(ExtensionsTest, KeptHostEntriesGiveTheHostNameBehindAnAlias) {
  EnterTree(kTree);
  dirpick::PickerExtensions extensions;
  extensions.KeepHostEntries = true;
  SetExtensions(extensions);
  for (const char* keys : {"l\r", "s\r", "..\r", "{R}{R}{R}\r"}) {
    SCOPED_TRACE(keys);
    ASSERT_EQ(Pick(keys), dirpick::PickSelected);
    std::string directory, host;
    ASSERT_TRUE(dirpick::HostNameOf(dirpick::PickedEntry(), directory, host));
    EXPECT_EQ(directory, dos::HostPathForDosPath("."));
    const std::string name = name_.Str();
    const char* expected = name == "LONGDI~1" ? "long directory"
                           : name == "SUB"    ? "sub"
                           : name == ".."     ? ".."
                                              : "longfilename.txt";
    EXPECT_EQ(host, expected) << name;
  }

  // A listing that a later search has replaced answers no more, rather than with the name of
  // another folder's entry of the same number: here a key handler lists SUB while the pick runs.
  extensions.Keys[console::kScanF3] = &SearchAnotherFolder;
  SetExtensions(extensions);
  ASSERT_EQ(Pick("l{F3}\r"), dirpick::PickSelected);
  EXPECT_EQ(hooks.found, (std::vector<bool>{true, false}));
  EXPECT_EQ(hooks.host_under_bar, "long directory");
  std::string directory, host;
  EXPECT_FALSE(dirpick::HostNameOf(dirpick::PickedEntry(), directory, host));

  // Without the addition an entry has no host name to look up.
  SetExtensions({});
  ASSERT_EQ(Pick("l\r"), dirpick::PickSelected);
  EXPECT_FALSE(dirpick::HostNameOf(dirpick::PickedEntry(), directory, host));
}

TEST_F(ExtensionsTest, MouseMovesTheBarPicksAndScrolls) {
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i)
    names.push_back("f" + std::to_string(1000 + i) + ".txt");
  EnterDirectory(names);
  dirpick::PickerExtensions extensions;
  extensions.Mouse = true;
  SetExtensions(extensions);
  using Kind = console::MouseEvent::Kind;
  struct Case {
    std::vector<std::tuple<Kind, int, int>> events;  // then Enter, unless a double press picks
    bool enter;
    const char* picked;
  };
  // The default window: names of column c at screen column 4 + 15 c, list rows from row 2.
  const Case cases[] = {
      {{{Kind::kPress, 20, 2}}, true, "F1001.TXT"},  // on the name
      {{{Kind::kPress, 18, 2}}, true, "F1001.TXT"},  // on its bar cell
      {{{Kind::kPress, 35, 4}}, true, "F1012.TXT"},  // two rows down
      {{{Kind::kPress, 35, 4}, {Kind::kDoublePress, 35, 4}}, false, "F1012.TXT"},
      {{{Kind::kDoublePress, 35, 4}}, true, "F1012.TXT"},  // a double on another name moves
      {{{Kind::kPress, 2, 2}}, true, "F1000.TXT"},         // the frame: nothing
      {{{Kind::kPress, 20, 25}}, true, "F1000.TXT"},       // below the window: nothing
      {{{Kind::kWheelDown, 40, 10}, {Kind::kWheelDown, 40, 10}}, true, "F1010.TXT"},
      {{{Kind::kWheelDown, 40, 10}, {Kind::kWheelUp, 40, 10}}, true, "F1000.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picked);
    for (const auto& [kind, x, y] : c.events)
      console::PushMouse(kind, x, y);
    if (c.enter) console::PushKeys("\r");
    EXPECT_EQ(dirpick::PickFile(name_, "Test", "*.*", 0), dirpick::PickSelected);
    EXPECT_EQ(name_, std::string_view(c.picked));
    EXPECT_EQ(console::KeysLeft(), 0u);
  }
}

// A press on a cell past the last entry shows no entry, and without the addition mouse events
// are keys that do nothing.
TEST_F(ExtensionsTest, MousePressesOnNoEntryOrWithoutTheAdditionDoNothing) {
  EnterDirectory({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"});
  dirpick::PickerExtensions extensions;
  extensions.Mouse = true;
  SetExtensions(extensions);
  console::PushMouse(console::MouseEvent::Kind::kPress, 20, 3);  // G.TXT: column 2 of row 2
  console::PushMouse(console::MouseEvent::Kind::kPress, 50, 3);  // nothing in column 3
  console::PushKeys("\r");
  EXPECT_EQ(dirpick::PickFile(name_, "Test", "*.*", 0), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("G.TXT"));

  dirpick::SetPickerExtensions({});
  console::PushMouse(console::MouseEvent::Kind::kDoublePress, 20, 2);
  console::PushKeys("\r");
  EXPECT_EQ(dirpick::PickFile(name_, "Test", "*.*", 0), dirpick::PickSelected);
  EXPECT_EQ(name_, std::string_view("A.TXT"));
}

}  // namespace
}  // namespace dirpick_test
