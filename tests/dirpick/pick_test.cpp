// PickFile end to end on the scripted console: result codes, the restore on every path, the
// search step after Enter and Esc, keys that do nothing, and the test driver's geometries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/scripted.h"
#include "dirpick/dirpick.h"
#include "dos/dos.h"
#include "tests/dirpick/picker_fixture.h"

namespace dirpick_test {
namespace {

class PickTest : public PickerFixture {
 protected:
  std::int16_t Pick(const std::string& script) {
    PushScript(script);
    return dirpick::PickFile(name_, "Test Dirpick", "*.*", 0);
  }

  dos::ShortString<12> name_ = "OLD.NAM";
};

const std::vector<std::string> kFiles = {"CONFIG.SYS", "AUX.TXT", "README.TXT", "AUTOEXEC.BAT"};

// Every way out gives its code and name, and leaves the caller's cells, window and attribute
// exactly as they were, the cursor in the standard shape and the arena as it was.
TEST_F(PickTest, ResultCodesAndExactRestore) {
  struct Case {
    std::string keys;
    std::int16_t result;
    std::string name;
  };
  const Case cases[] = {
      {"\r", dirpick::PickSelected, "AUTOEXEC.BAT"},  // Enter right after opening
      {"{R}\r", dirpick::PickSelected, "AUX.TXT"},
      {"{R}{R}{L}{D}\r", dirpick::PickSelected, "README.TXT"},  // Down stops on the last entry
      {"\x1b", dirpick::PickCancelled, ""},
      {"{F1}", dirpick::PickF1, ""},
      {"r\r", dirpick::PickSelected, "README.TXT"},
      {"{HOME}{END}{F2}\r", dirpick::PickSelected, "AUTOEXEC.BAT"},
      {"{PD}\r", dirpick::PickSelected, "README.TXT"},  // less than a page: to the last
      {"{PD}{PU}\r", dirpick::PickSelected, "AUTOEXEC.BAT"},
      {"{R}{R}{R}{R}\r", dirpick::PickSelected, "README.TXT"},  // Right on the last beeps
      {"{U}\x1b", dirpick::PickCancelled, ""},
  };
  EnterDirectory(kFiles);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    console::StartScripted();
    PaintCallerScreen();
    console::SetWindow(3, 2, 78, 24);
    console::SetCurrentAttr(0x2A);
    console::SetCursorShape(0, 13);
    const auto cells = ScreenBytes();
    const console::Corners corners = console::WindowCorners();
    const std::size_t arena = dos::EntryArenaInUse();
    name_ = "OLD.NAM";
    EXPECT_EQ(Pick(c.keys), c.result);
    EXPECT_EQ(name_.Str(), c.name);
    EXPECT_EQ(console::KeysLeft(), 0u);
    EXPECT_EQ(ScreenBytes(), cells);
    EXPECT_EQ(console::WindowCorners().min, corners.min);
    EXPECT_EQ(console::WindowCorners().max, corners.max);
    EXPECT_EQ(console::CurrentAttr(), 0x2A);
    EXPECT_EQ(console::CursorShape(), (console::CursorShapeInfo{6, 7, true}));
    EXPECT_EQ(dos::EntryArenaInUse(), arena);
  }
}

// With no entry the pick returns at once: no key read, nothing drawn, the name emptied and the
// cursor shown in the adapter's standard shape all the same.
TEST_F(PickTest, NoEntriesDrawsNothing) {
  EnterDirectory({});
  for (std::uint16_t equipment : {console::kEquipmentColor80, console::kEquipmentMono80}) {
    SCOPED_TRACE(equipment);
    console::StartScripted(equipment);
    PaintCallerScreen();
    console::SetCurrentAttr(0x2A);
    console::SetCursorShape(0, 13);
    const auto cells = ScreenBytes();
    EXPECT_EQ(Pick(""), dirpick::PickNoEntries);
    EXPECT_TRUE(name_.Empty());
    EXPECT_EQ(console::KeysRead(), 0u);
    EXPECT_EQ(ScreenBytes(), cells);
    EXPECT_EQ(console::CurrentAttr(), 0x2A);
    EXPECT_EQ(console::CursorShape(),
              (equipment == console::kEquipmentColor80 ? console::CursorShapeInfo{6, 7, true}
                                                       : console::CursorShapeInfo{11, 12, true}));
  }
}

// Enter and Esc are followed by the search step: a text without a match beeps once more, and a
// bar moved off the match walks back to it (the cursor ends behind the match's bar), while the
// name returned stays the one under the bar when Enter was read.
TEST_F(PickTest, SearchStepRunsAfterEnterAndEsc) {
  EnterDirectory(kFiles);
  EXPECT_EQ(Pick("qq\r"), dirpick::PickSelected);
  EXPECT_EQ(name_.Str(), "AUTOEXEC.BAT");
  EXPECT_EQ(Beeps(), 3);

  console::ClearDeviceRecord();
  EXPECT_EQ(Pick("q\x1b"), dirpick::PickCancelled);
  EXPECT_EQ(Beeps(), 2);

  console::ClearDeviceRecord();
  EXPECT_EQ(Pick("c{L}\r"), dirpick::PickSelected);  // C: CONFIG.SYS, then back to AUX.TXT
  EXPECT_EQ(name_.Str(), "AUX.TXT");
  EXPECT_EQ(Beeps(), 0);
  // CONFIG.SYS stands in the third column of the first row: its bar ends at x 43 of the list
  // area, which begins at screen column 2, so the walk back leaves the cursor at column 45
  // (the echo alone would have left it on row 24).
  EXPECT_EQ(console::CursorAbsolute(), (console::CellPos{45, 2}));
}

// Extended keys other than the six moves and F1 draw nothing, not even the echo, and no
// extended key is followed by the search step.
TEST_F(PickTest, OtherExtendedKeysDoNothing) {
  EnterDirectory(kFiles);
  std::vector<std::vector<std::uint8_t>> screens;
  console::SetKeyWaitHook([&screens] { screens.push_back(ScreenBytes()); });
  EXPECT_EQ(Pick("{HOME}{END}{F2}\r"), dirpick::PickSelected);
  ASSERT_EQ(screens.size(), 4u);
  for (std::size_t i = 1; i < screens.size(); ++i)
    EXPECT_EQ(screens[i], screens[0]) << i;

  console::ClearDeviceRecord();
  EXPECT_EQ(Pick("q{R}{HOME}{L}\r"), dirpick::PickSelected);
  EXPECT_EQ(Beeps(), 2);  // the q and the Enter, none for the extended keys
}

// The five option sets of the test driver: the window, frame, title and bar stand where they
// should, in the right colours, and nothing outside the window is touched.
TEST_F(PickTest, DriverGeometries) {
  struct Case {
    std::int16_t row, col, rows, columns, bar, normal;
    int x2, y2;  // the window's bottom-right cell
  };
  const Case cases[] = {
      {1, 1, 24, 5, 112, 31, 80, 24},  {1, 1, 10, 1, 112, 31, 20, 10},
      {1, 1, 10, 2, 112, 31, 35, 10},  {5, 15, 10, 3, 112, 31, 64, 14},
      {5, 15, 10, 3, 31, 112, 64, 14},
  };
  EnterDirectory(Numbered("F", 30));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.row << "," << c.col << "," << c.rows << "," << c.columns << " bar " << c.bar);
    console::StartScripted();
    SetOptions(c.row, c.col, c.rows, c.columns, c.bar, c.normal, 1);
    const auto before = ScreenBytes();
    std::string top, corners, bar, second;
    std::vector<std::uint8_t> attrs;
    console::SetKeyWaitHook([&] {
      top = Shown(c.col, c.row, c.col + 17, c.row);
      corners = Shown(c.x2, c.row, c.x2, c.row) + Shown(c.col, c.y2, c.col, c.y2) +
                Shown(c.x2, c.y2, c.x2, c.y2);
      bar = Shown(c.col + 2, c.row + 1, c.col + 6, c.row + 1);
      second = Shown(c.col + 2, c.row + 2, c.col + 6, c.row + 2);
      attrs = {console::AttrAt(c.col + 2, c.row + 1), console::AttrAt(c.col + 3, c.row + 2),
               console::AttrAt(c.col, c.row), console::AttrAt(c.col + 4, c.y2)};
      if (c.col > 1) attrs.push_back(console::AttrAt(c.col - 1, c.row));
      if (c.x2 < 80) attrs.push_back(console::AttrAt(c.x2 + 1, c.y2));
      if (c.y2 < 25) attrs.push_back(console::AttrAt(c.col, c.y2 + 1));
    });
    EXPECT_EQ(Pick("\x1b"), dirpick::PickCancelled);
    EXPECT_EQ(top, "╔═╡ Test Dirpick ╞");
    EXPECT_EQ(corners, "╗╚╝");
    EXPECT_EQ(bar, "►F00◄");
    EXPECT_EQ(second, c.columns == 1 ? " F01" : " F0" + std::to_string(c.columns));
    std::vector<std::uint8_t> expected = {
        static_cast<std::uint8_t>(c.bar), static_cast<std::uint8_t>(c.normal),
        static_cast<std::uint8_t>(c.normal), static_cast<std::uint8_t>(c.normal)};
    if (c.col > 1) expected.push_back(0x07);
    if (c.x2 < 80) expected.push_back(0x07);
    if (c.y2 < 25) expected.push_back(0x07);
    EXPECT_EQ(attrs, expected);
    EXPECT_EQ(ScreenBytes(), before);
  }
}

// With one or two rows there is no list row: the window stays blank, yet the keys move the
// unseen bar and Enter returns the entry under it.
TEST_F(PickTest, NoListRowsStillPicks) {
  EnterDirectory(kFiles);
  for (std::int16_t rows : {1, 2}) {
    SCOPED_TRACE(rows);
    console::StartScripted();
    SetOptions(1, 1, rows, 2);
    std::string shown;
    console::SetKeyWaitHook([&shown, rows] { shown = Shown(1, 1, 35, rows); });
    EXPECT_EQ(Pick("{R}{R}{L}\r"), dirpick::PickSelected);
    EXPECT_EQ(name_.Str(), "AUX.TXT");
    EXPECT_EQ(shown, rows == 1 ? "" : "\n");
  }
}

// Geometries the options accept but the screen cannot hold as asked (a window past column 80,
// a single row, no frame on the last rows) still pick and give back every cell.
TEST_F(PickTest, OddGeometriesPickAndRestoreExactly) {
  struct Case {
    std::int16_t row, col, rows, columns, frame;
  };
  const Case cases[] = {
      {1, 65, 10, 1, 1}, {2, 2, 20, 5, 2},   {24, 1, 1, 3, 0},
      {20, 30, 5, 3, 0}, {1, 60, 24, 19, 3}, {12, 1, 2, 1, 1},
  };
  EnterDirectory(Numbered("F", 30));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << "," << c.rows << "," << c.columns
                                    << " frame " << c.frame);
    console::StartScripted();
    SetOptions(c.row, c.col, c.rows, c.columns, 112, 31, c.frame);
    PaintCallerScreen();
    const auto before = ScreenBytes();
    const std::string keys =
        "{PD}{PD}{D}{R}f1{R}abcdefghijklm" + std::string(12, '\b') + "{PU}{L}{U}f0{R}{R}\r";
    EXPECT_EQ(Pick(keys), dirpick::PickSelected);
    EXPECT_EQ(name_.Str(), "F02");
    EXPECT_EQ(ScreenBytes(), before);
  }
}

}  // namespace
}  // namespace dirpick_test
