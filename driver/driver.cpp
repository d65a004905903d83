// The picker's test driver: five picks in the current directory, the first with the module's
// defaults and four with other option sets, each followed by a report and a key press.
#include "driver/driver.h"

#include <cstdint>
#include <string>

#include "console/console.h"
#include "dirpick/dirpick.h"
#include "dos/dos.h"
#include "dos/short_string.h"

namespace driver {
namespace {

// The seven option values of one pass, in SetPickerOptions order.
struct PassOptions {
  std::int16_t Row, Col, Rows, Columns, BarAttr, NormalAttr, FrameStyle;
};

// Passes 2 to 5; pass 1 runs with the defaults.
constexpr PassOptions kPassOptions[] = {
    {1, 1, 10, 1, 0x70, 0x1F, 1},
    {1, 1, 10, 2, 0x70, 0x1F, 1},
    {5, 15, 10, 3, 0x70, 0x1F, 1},
    {5, 15, 10, 3, 0x1F, 0x70, 1},
};

// Writes one line of text followed by a line break.
void WriteLine(const std::string& text) {
  console::WriteText(text + "\r\n");
}

// One pass: pick, clear, report the result code and the name, wait for a key.
void RunPass(dos::ShortString<12>& filname, const dos::ShortString<3>& mask,
             std::uint16_t attribute) {
  const std::int16_t IRetVal =
      dirpick::PickFile(filname, "Test Dirpick", mask, static_cast<std::uint8_t>(attribute));
  console::ClearWindow();
  WriteLine("IRetVal = " + std::to_string(IRetVal));
  WriteLine("filname = " + filname.Str());
  console::WriteText("Hit a key to continue...");
  // One key read: an extended key leaves its scan code pending for the next pick.
  static_cast<void>(console::GetKey());
}

}  // namespace

void RunDriver() {
  dos::ShortString<12> filname;
  const dos::ShortString<3> mask = "*.*";
  const std::uint16_t attribute = 0;

  RunPass(filname, mask, attribute);
  for (const PassOptions& o : kPassOptions) {
    dirpick::SetPickerOptions(o.Row, o.Col, o.Rows, o.Columns, o.BarAttr, o.NormalAttr,
                              o.FrameStyle);
    RunPass(filname, mask, attribute);
  }
  dos::Halt(0);
}

}  // namespace driver
