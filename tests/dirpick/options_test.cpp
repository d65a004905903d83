// The picker's options: defaults and the all-or-nothing checks of SetPickerOptions.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "dirpick/dirpick.h"
#include "dirpick/options.h"

namespace dirpick {
namespace {

// Seven option values in call order.
struct OptionValues {
  // All seven share one type, so a swapped pair still compiles; every braced list below must keep
  // this order, position before size: {1, 1, 24, 5, ...} is 24 rows by 5 columns.
  std::int16_t Row, Col, Rows, Columns, BarAttr, NormalAttr, FrameStyle;
};

// EXPECT_EQ and ASSERT_EQ need this. It compares all seven fields, so a set stored only in part
// equals neither the values passed nor the ones before.
bool operator==(const OptionValues& a, const OptionValues& b) {
  return a.Row == b.Row && a.Col == b.Col && a.Rows == b.Rows && a.Columns == b.Columns &&
         a.BarAttr == b.BarAttr && a.NormalAttr == b.NormalAttr && a.FrameStyle == b.FrameStyle;
}

// Lets a failed comparison print the values in call order; the message in the table test streams
// them too.
std::ostream& operator<<(std::ostream& out, const OptionValues& v) {
  return out << "(" << v.Row << ", " << v.Col << ", " << v.Rows << ", " << v.Columns << ", "
             << v.BarAttr << ", " << v.NormalAttr << ", " << v.FrameStyle << ")";
}

// Returns a copy of the stored options, which a later Set cannot change.
OptionValues Current() {
  const PickerOptions& o = Options();
  return {o.Row, o.Col, o.Rows, o.Columns, o.BarAttr, o.NormalAttr, o.FrameStyle};
}

// Accepted or refused is not reported here; the tests tell it by reading Current() afterwards.
void Set(const OptionValues& v) {
  SetPickerOptions(v.Row, v.Col, v.Rows, v.Columns, v.BarAttr, v.NormalAttr, v.FrameStyle);
}

constexpr OptionValues kDefaults{1, 1, 24, 5, 112, 31, 1};

// A valid starting point far from the defaults, so that a check made on the stored options
// instead of the values passed (Row 20 + Rows 24, Col 60 + Columns 20) gives a different answer.
constexpr OptionValues kBaseline{20, 60, 4, 20, 7, 8, 2};

TEST(PickerOptions, InitSetsTheDefaultsAgainAfterAChange) {
  InitDirpick();
  EXPECT_EQ(Current(), kDefaults);
  Set(kBaseline);
  // Proves that the options really changed; otherwise the last check would pass even if
  // InitDirpick did nothing the second time.
  ASSERT_EQ(Current(), kBaseline);
  InitDirpick();
  EXPECT_EQ(Current(), kDefaults);
}

struct OptionCase {
  const char* what;
  OptionValues values;
  bool accepted;
};

// The 16-bit limits catch sums that wrap: Row 25 + Rows 32767 - 1 is 32791, which cut to 16 bits
// is -32745 and would pass an upper limit of 24.
constexpr std::int16_t kMax = 32767;
constexpr std::int16_t kMin = -32768;

// No value here equals the baseline's value for the same field, so even one field stored from a
// refused set shows up. The last case has six good values before the bad one, which catches
// storing while checking. Col 2 with Columns 5 passes as 2 + 5 = 7, though that window, 5 * 15 + 5
// = 80 cells wide, would end at column 81.
constexpr OptionCase kOptionCases[] = {
    {"the defaults", {1, 1, 24, 5, 112, 31, 1}, true},
    // Row: 1..25, then the bottom edge Row + Rows - 1 may reach 24 only.
    {"Row 0", {0, 1, 10, 5, 112, 31, 1}, false},
    {"Row 1 Rows 24", {1, 1, 24, 5, 112, 31, 1}, true},
    {"Row 1 Rows 25", {1, 1, 25, 5, 112, 31, 1}, false},
    {"Row 24 Rows 1", {24, 1, 1, 5, 112, 31, 1}, true},
    {"Row 25 Rows 1", {25, 1, 1, 5, 112, 31, 1}, false},
    {"Row 26 Rows 0", {26, 1, 0, 5, 112, 31, 1}, false},
    {"Row 2 Rows 23", {2, 1, 23, 5, 112, 31, 1}, true},
    {"Row 2 Rows 24", {2, 1, 24, 5, 112, 31, 1}, false},
    // Rows: at least 1; tiny windows are allowed even with a frame.
    {"Rows 0", {1, 1, 0, 5, 112, 31, 1}, false},
    {"Rows 1 framed", {1, 1, 1, 5, 112, 31, 1}, true},
    {"Rows 2 framed", {1, 1, 2, 5, 112, 31, 1}, true},
    {"Rows 32767", {1, 1, kMax, 5, 112, 31, 1}, false},
    {"Rows 32767 Row 25", {25, 1, kMax, 5, 112, 31, 1}, false},
    {"Row 32767 Rows 32767", {kMax, 1, kMax, 5, 112, 31, 1}, false},
    {"Rows -32768", {1, 1, kMin, 5, 112, 31, 1}, false},
    // Col: 1..65, then Col + Columns compared with 80 (not the window's right edge).
    {"Col 0", {1, 0, 24, 5, 112, 31, 1}, false},
    {"Col 65 Columns 1", {1, 65, 24, 1, 112, 31, 1}, true},
    {"Col 66 Columns 1", {1, 66, 24, 1, 112, 31, 1}, false},
    {"Col 65 Columns 15", {1, 65, 24, 15, 112, 31, 1}, true},
    {"Col 65 Columns 16", {1, 65, 24, 16, 112, 31, 1}, false},
    {"Col 1 Columns 79", {1, 1, 24, 79, 112, 31, 1}, true},
    {"Col 1 Columns 80", {1, 1, 24, 80, 112, 31, 1}, false},
    {"Col 2 Columns 5 (right edge past 80)", {1, 2, 24, 5, 112, 31, 1}, true},
    {"Columns 0", {1, 1, 24, 0, 112, 31, 1}, false},
    {"Columns 32767", {1, 1, 24, kMax, 112, 31, 1}, false},
    {"Columns 32767 Col 65", {1, 65, 24, kMax, 112, 31, 1}, false},
    {"Columns -1", {1, 1, 24, -1, 112, 31, 1}, false},
    // Attributes: 0..255 each.
    {"BarAttr -1", {1, 1, 24, 5, -1, 31, 1}, false},
    {"BarAttr 0", {1, 1, 24, 5, 0, 31, 1}, true},
    {"BarAttr 255", {1, 1, 24, 5, 255, 31, 1}, true},
    {"BarAttr 256", {1, 1, 24, 5, 256, 31, 1}, false},
    {"BarAttr -32768", {1, 1, 24, 5, kMin, 31, 1}, false},
    {"NormalAttr -1", {1, 1, 24, 5, 112, -1, 1}, false},
    {"NormalAttr 0", {1, 1, 24, 5, 112, 0, 1}, true},
    {"NormalAttr 255", {1, 1, 24, 5, 112, 255, 1}, true},
    {"NormalAttr 256", {1, 1, 24, 5, 112, 256, 1}, false},
    {"NormalAttr 32767", {1, 1, 24, 5, 112, kMax, 1}, false},
    // Frame styles: FrameNone..FrameAscii.
    {"FrameStyle -1", {1, 1, 24, 5, 112, 31, -1}, false},
    {"FrameStyle 0", {1, 1, 24, 5, 112, 31, 0}, true},
    {"FrameStyle 3", {1, 1, 24, 5, 112, 31, 3}, true},
    {"FrameStyle 4 alone bad", {1, 1, 24, 5, 112, 31, 4}, false},
};

TEST(PickerOptions, AcceptsAllSevenOrKeepsAllSeven) {
  for (const OptionCase& c : kOptionCases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from the baseline, so values accepted by the case before cannot pass
    // for this one's result.
    InitDirpick();
    Set(kBaseline);
    // Ends the whole loop on failure, since a refusal can only be judged against a baseline that
    // was stored.
    ASSERT_EQ(Current(), kBaseline);
    Set(c.values);
    EXPECT_EQ(Current(), c.accepted ? c.values : kBaseline) << "passed " << c.values;
  }
}

}  // namespace
}  // namespace dirpick
