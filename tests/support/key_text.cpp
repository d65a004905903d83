// Key events as text; see key_text.h.
#include "tests/support/key_text.h"

#include <cstdio>
#include <iterator>

namespace test_support {

// Formats each event by its kind into a small fixed buffer and appends it in input order, so an
// empty list gives an empty string.
std::string DescribeKeys(const std::vector<console::KeyEvent>& keys) {
  using Kind = console::KeyEvent::Kind;
  // The mouse event kinds in the order of console::MouseEvent::Kind.
  constexpr const char* kMouseKinds[] = {"press", "double", "up", "down"};
  std::string text;
  char item[32];
  for (const console::KeyEvent& key : keys) {
    if (!text.empty()) text += ' ';
    // The bound keeps the table lookup in range: code 3 gives "down", code 4 takes the numbered
    // form below.
    if (key.kind == Kind::kMouse && key.code < std::size(kMouseKinds)) {
      std::snprintf(item, sizeof item, "%s@%d,%d", kMouseKinds[key.code], key.x, key.y);
    } else if (key.kind == Kind::kMouse) {
      std::snprintf(item, sizeof item, "mouse%d@%d,%d", key.code, key.x, key.y);
    } else {
      // Two digits are a minimum, zero-padded: code 13 prints as "0D", or "0:0D" when extended.
      std::snprintf(item, sizeof item,
                    key.kind == Kind::kExtended ? "0:%02X"
                    : key.kind == Kind::kBreak  ? "break:%02X"
                                                : "%02X",
                    key.code);
    }
    text += item;
  }
  return text;
}

}  // namespace test_support
