// The additions' CursorOnBar: at every wait for a key the cursor is shown on the first cell of
// the name under the bar, in both views and after every kind of move, a key handler that moved
// it, and a new size of the screen; without it the cursor stays hidden while the pick runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "dos/dos.h"
#include "tests/dirpick/picker_fixture.h"

namespace dirpick_test {
namespace {

// What the cursor showed at one wait for a key: the name from its cell up to the bar's right
// pointer when it stands just after the bar's left pointer, in the bar's attribute; "hidden"
// when the cursor is hidden, "off the bar" when it is elsewhere.
std::string NameAtCursor() {
  if (!console::CursorShape().shown) return "hidden";
  const console::CellPos at = console::CursorAbsolute();
  const auto bar = static_cast<std::uint8_t>(dirpick::Options().BarAttr);
  if (console::CharAt(at.x - 1, at.y) != dirpick::BarPointerRight ||
      console::AttrAt(at.x, at.y) != bar) {
    return "off the bar";
  }
  std::string name;
  for (int x = at.x; x <= console::ScreenColumns(); ++x) {
    const std::uint8_t ch = console::CharAt(x, at.y);
    if (ch == dirpick::BarPointerLeft) break;
    name += static_cast<char>(ch);
  }
  return name;
}

// A handler that writes text elsewhere, which moves the cursor, and reads a key, as a window of
// help does; everything else it leaves as it found it.
std::int16_t WriteElsewhere(void*, const dirpick::EntryInfo&) {
  const console::Corners corners = console::WindowCorners();
  console::SetWindowCorners({0, 0});
  console::GotoCell(1, 1);
  console::WriteText("x");
  static_cast<void>(console::GetKey());
  console::SetWindowCorners(corners);
  return dirpick::PickGoesOn;
}

// One way through a pick: the additions beside CursorOnBar, the keys (pushed by a function, so
// that a mouse event or a new size can be among them) and the names the cursor stood on at each
// wait for a key, the first page's first.
struct CursorCase {
  const char* name;
  bool long_names;
  std::function<void()> push_keys;
  std::vector<std::string> expected;
};

void PrintTo(const CursorCase& c, std::ostream* out) {
  *out << c.name;
}

// A00 .. A19 and B00 .. B19 in a window of 4 rows of 2 columns: 8 names a page.
std::vector<std::string> Names() {
  std::vector<std::string> names = Numbered("a", 20);
  const std::vector<std::string> b = Numbered("b", 20);
  names.insert(names.end(), b.begin(), b.end());
  return names;
}

class CursorOnBarTest : public PickerFixture, public testing::WithParamInterface<CursorCase> {};

TEST_P(CursorOnBarTest, StandsOnTheNameUnderTheBarAtEveryWait) {
  const CursorCase& c = GetParam();
  EnterDirectory(Names());
  ASSERT_NO_FATAL_FAILURE(SetOptions(1, 1, 6, 2));
  dirpick::PickerExtensions extensions;
  extensions.CursorOnBar = true;
  extensions.LongNames = c.long_names;
  extensions.Mouse = true;
  extensions.Keys[console::kScanF3] = &WriteElsewhere;
  dirpick::SetPickerExtensions(extensions);
  std::vector<std::string> seen;
  console::SetKeyWaitHook([&seen] { seen.push_back(NameAtCursor()); });
  c.push_keys();
  console::PushKeys("\x1b");
  dos::ShortString<12> name;
  EXPECT_EQ(dirpick::PickFile(name, "Test", "*.*", 0), dirpick::PickCancelled);
  EXPECT_EQ(seen, c.expected);
  EXPECT_TRUE(console::CursorShape().shown) << "the cursor is shown after the pick as before";
}

INSTANTIATE_TEST_SUITE_P(
    Picker, CursorOnBarTest,
    testing::Values(
        CursorCase{"MovesAndPages",
                   false,
                   [] { PushScript("{R}{D}{PD}{PU}{L}"); },
                   {"A00", "A01", "A03", "A11", "A03", "A02"}},
        CursorCase{"ScrollsRowByRow",
                   false,
                   [] { PushScript("{D}{D}{D}{D}{U}{U}{U}{U}{U}"); },
                   {"A00", "A02", "A04", "A06", "A08", "A06", "A04", "A02", "A00", "A00"}},
        CursorCase{"TypeAheadJumpAndMiss",
                   false,
                   [] { PushScript("bqa{L}"); },
                   {"A00", "B00", "B00", "B00", "A19"}},
        CursorCase{"MouseClickAndWheel",
                   false,
                   [] {
                     console::PushMouse(console::MouseEvent::Kind::kPress, 19, 3);
                     console::PushMouse(console::MouseEvent::Kind::kWheelDown, 19, 3);
                   },
                   {"A00", "A03", "A05"}},
        CursorCase{"KeyHandlerThatMovedIt",
                   false,
                   [] { PushScript("{R}{F3}x"); },
                   {"A00", "A01", "off the bar", "A01"}},  // the handler's own wait third
        CursorCase{"NewSizeOfTheScreen",
                   false,
                   [] {
                     PushScript("{PD}");
                     console::PushResize(40, 12);
                     PushScript("{R}");
                   },
                   {"A00", "A08", "A08", "A09"}},
        CursorCase{"LongViewMovesAndTypeAhead",
                   true,
                   [] { PushScript("{R}{D}b{PD}"); },
                   {"a00", "a01", "a06", "b00", "b19"}}));

// Without the addition the cursor is hidden at every wait, as the picker always had it; with it,
// a window without list rows has no bar to show it on and hides it too.
TEST_F(PickerFixture, CursorHiddenWithoutTheAdditionOrWithoutListRows) {
  EnterDirectory(Names());
  struct Row {
    const char* name;
    bool cursor_on_bar;
    std::int16_t rows;
  };
  for (const Row& row : {Row{"off", false, 6}, Row{"no list rows", true, 2}}) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(SetOptions(1, 1, row.rows, 2));
    dirpick::PickerExtensions extensions;
    extensions.CursorOnBar = row.cursor_on_bar;
    dirpick::SetPickerExtensions(extensions);
    std::vector<std::string> seen;
    console::SetKeyWaitHook([&seen] { seen.push_back(NameAtCursor()); });
    PushScript("{R}b\r");
    dos::ShortString<12> name;
    EXPECT_EQ(dirpick::PickFile(name, "Test", "*.*", 0), dirpick::PickSelected);
    EXPECT_EQ(name, std::string_view("B00"));
    EXPECT_EQ(seen, std::vector<std::string>(3, "hidden"));
  }
}

}  // namespace
}  // namespace dirpick_test
