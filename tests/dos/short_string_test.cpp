// Short strings: cutting to the capacity, the unsigned byte order, and moving between
// capacities.
#include <gtest/gtest.h>

#include <string>

#include "dos/short_string.h"

namespace dos {
namespace {

TEST(ShortStringTest, AssignmentKeepsAtMostTheCapacity) {
  ShortString<12> name("LONGFILENAME.TXT");
  EXPECT_EQ(name.View(), "LONGFILENAME");
  name = "A.TXT";
  EXPECT_EQ(name.View(), "A.TXT");
  ShortString<3> mask(std::string(300, '*'));
  EXPECT_EQ(mask.Length(), 3u);
  EXPECT_FALSE(mask.Append('x'));
  EXPECT_EQ(mask.View(), "***");
  ShortString<255> title(std::string(300, 'T'));
  EXPECT_EQ(title.Length(), 255u);
}

TEST(ShortStringTest, OrdersBytesUnsignedThenByLength) {
  struct Case {
    const char* smaller;
    const char* larger;
  };
  const Case cases[] = {
      {"AB", "AB.C"},      // a proper prefix is the smaller
      {"AB.C", "ABC"},     // 2Eh before 43h
      {"A.TXT", "AB"},     // the dot sorts before letters
      {"", "A"},           // the empty string first
      {"ZZZ", "\xE9"},     // a byte of 80h or more after every ASCII letter
      {"A\x7F", "A\x80"},  // no signed wrap at 80h
  };
  for (const Case& c : cases) {
    const ShortString<12> a(c.smaller), b(c.larger);
    EXPECT_TRUE(a < b) << c.smaller << " < " << c.larger;
    EXPECT_TRUE(b > a) << c.larger << " > " << c.smaller;
    EXPECT_FALSE(a == b);
  }
  EXPECT_TRUE(ShortString<12>("SAME") == ShortString<255>("SAME"));
}

TEST(ShortStringTest, ConvertsBetweenCapacitiesByCutting) {
  const ShortString<255> mask("SUBDIR\\*.TXT");
  const ShortString<12> name = mask;
  EXPECT_EQ(name.View(), "SUBDIR\\*.TXT");
  const ShortString<3> short_mask = mask;
  EXPECT_EQ(short_mask.View(), "SUB");
  const ShortString<255> back = short_mask;
  EXPECT_EQ(back.View(), "SUB");
  ShortString<12> text("ABCDEF");
  text.Truncate(2);
  EXPECT_EQ(text.View(), "AB");
  text.Truncate(-1);
  EXPECT_TRUE(text.Empty());
}

}  // namespace
}  // namespace dos
