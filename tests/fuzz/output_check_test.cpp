// The output check the renderer's fuzz target and the fault tests rely on: it must pass what
// the renderer sends and name the first byte of anything a terminal would act on otherwise.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/renderer_output.h"

namespace {

struct Case {
  std::string bytes;
  const char* fault;  // what the check must report, or nullptr when the bytes pass
};

// The strings that enter and leave an xterm's alternate screen, as its description gives them:
// passed only as these whole strings.
const std::vector<std::string_view> kXtermScreenSwitch = {"\x1b[?1049h\x1b[22;0;0t",
                                                          "\x1b[?1049l\x1b[23;0;0t"};

TEST(OutputCheck, PassesTheRendererOwnBytesAndNamesEverythingElse) {
  const Case cases[] = {
      {"", nullptr},
      {"\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[0;97;44mX\x1b[6;11H\x1b[3C\x1b[D\r\n\a\x1b[?25h",
       nullptr},
      {"\xe2\x95\x94\xc2\xa0\xce\xb1\xe2\x96\x88", nullptr},  // box corner, no-break space, ...
      {"\x1b[37;40m\x1b[K\x1b[2;3H\x1b[12X\x1b[X", nullptr},  // erasing a line's end, characters
      {"\x1b[?1049h\x1b[22;0;0t\x1b[?1000h\x1b[?1006hA\x1b[?1006l\x1b[?1000l\x1b[?1049l\x1b[23;0;"
       "0t",
       nullptr},
      {"\x1b[22;0;0tA", "unexpected CSI sequence at byte 0"},  // a part of one on its own
      {"\x1b]0;title\a", "escape that is no CSI at byte 0"},
      {"ab\x1b", "escape that is no CSI at byte 2"},
      {"\x1b[1;24r", "unexpected CSI sequence"},  // a scrolling region
      {"\x1b[>c", "unexpected CSI sequence"},
      {"\x1b[12", "unexpected CSI sequence"},  // cut short
      {"a\x08", "control byte at byte 1"},
      {"\x0e", "control byte"},  // shift out: another character set
      {"\x7f", "control byte"},
      {"\xc2\x9b"
       "2J",
       "C1 control"},  // CSI as one C1 byte
      {"\x80", "bad UTF-8"},
      {"\xff", "bad UTF-8"},
      {"\xc0\xaf", "bad UTF-8"},          // an overlong '/'
      {"\xe0\x80\xaf", "bad UTF-8"},      // the same in three bytes
      {"\xed\xa0\x80", "bad UTF-8"},      // a surrogate
      {"\xf4\x90\x80\x80", "bad UTF-8"},  // past U+10FFFF
      {"\xe2\x94", "bad UTF-8"},          // cut short
      {"\xe2\x94"
       "A",
       "bad UTF-8"},
  };
  for (const Case& c : cases) {
    std::string why;
    const bool passed = test_support::OnlyRendererControls(c.bytes, &why, kXtermScreenSwitch);
    if (c.fault == nullptr) {
      EXPECT_TRUE(passed) << testing::PrintToString(c.bytes) << ": " << why;
    } else {
      EXPECT_FALSE(passed) << testing::PrintToString(c.bytes);
      EXPECT_NE(why.find(c.fault), std::string::npos)
          << testing::PrintToString(c.bytes) << ": " << why;
    }
  }
}

}  // namespace
