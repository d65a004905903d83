// The test driver keeps the terminal's own palette whatever the terminal says of its colours:
// told that it shows 24-bit colour, it sends exactly the bytes it sends without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/renderer_output.h"
#include "tests/support/session.h"

namespace {

using namespace std::chrono_literals;

// What the driver sends up to its first pick's first page in a fresh terminal with these extra
// environment entries; the session ends (killed) when it goes.
std::string FirstPage(const std::vector<std::string>& env) {
  test_support::FixtureDir dir({"readme.txt", "config.sys", "zebra.dat"});
  test_support::PtySession term;
  EXPECT_TRUE(term.Start(test_support::XtermRun({DIRPICK_DRIVER_PATH}, dir.Path(), env)));
  EXPECT_TRUE(term.WaitForText(test_support::kBarGlyph, test_support::kLimit)) << term.ScreenText();
  term.Settle(50ms, 1s);
  EXPECT_EQ(term.CellAt(0, 0).bg, test_support::Color::Indexed(4))
      << test_support::DescribeCell(term.CellAt(0, 0));
  return term.Output();
}

TEST(DriverColours, ColortermChangesNoByte) {
  const std::string plain = FirstPage({});
  for (const char* colorterm : {"COLORTERM=truecolor", "COLORTERM=24bit"}) {
    const std::string told = FirstPage({colorterm});
    EXPECT_EQ(told.find("8;2;"), std::string::npos) << colorterm;
    EXPECT_EQ(told, plain) << colorterm << "\n"
                           << test_support::Quoted(told) << "\n"
                           << test_support::Quoted(plain);
  }
}

}  // namespace
