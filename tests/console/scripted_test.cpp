// The scripted device's screen readers: glyphs as UTF-8, attribute maps from a legend, clipping.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/scripted.h"

namespace console {
namespace {

TEST(ScriptedScreen, RendersARectangleAsGlyphsAndAsAnAttributeMap) {
  StartScripted();
  SetCurrentAttr(0x1F);
  WriteText("\xC9\xCD\xBB");
  SetCurrentAttr(0x70);
  GotoCell(2, 2);
  WriteText("\x10\x41\x11");
  SetCurrentAttr(0x4E);
  WriteText("\xFF");
  EXPECT_EQ(ScreenText(1, 1, 5, 2),
            "╔═╗  \n"
            " ►A◄\u00A0");
  // The last cell was written in 4Eh, which the legend does not list, so it shows as '?'.
  EXPECT_EQ(ScreenAttrs(1, 1, 5, 2, {{0x1F, 'N'}, {0x70, 'B'}, {0x07, '.'}}),
            "NNN..\n"
            ".BBB?");
}

TEST(ScriptedScreen, RectanglesAreClippedToTheScreen) {
  StartScripted();
  GotoCell(79, 25);
  // PutCharAttr fills the last cell without the scroll that WriteText would cause there.
  PutCharAttr('#', 0x07, 2);
  EXPECT_EQ(ScreenText(79, 24, 200, 300), "  \n##");
  // Columns -5 to 2 leave only columns 1 and 2, hence two blanks.
  EXPECT_EQ(ScreenText(-5, 1, 2, 1), "  ");
  EXPECT_EQ(ScreenText(10, 1, 9, 1), "");
  EXPECT_EQ(CharAt(81, 1), 0);
  EXPECT_EQ(AttrAt(0, 0), 0);
}

}  // namespace
}  // namespace console
