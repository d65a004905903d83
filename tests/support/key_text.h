// Test support: key events as short text, so that a test can compare the keys a parser gave
// against a literal and a failure message can show them. It needs only the console's headers
// (no GoogleTest), so that the fuzz checks use it too.
//
//   DescribeKeys(keys) == "61 0:48 press@5,3"
#pragma once

#include <string>
#include <vector>

#include "console/backend.h"

namespace test_support {

// Key events as text, one item each, separated by blanks: "0D" for a character, "0:48" for an
// extended key, "break:03" for the break key, and "press@5,3", "double@5,3", "up@5,3" or
// "down@5,3" for a mouse event (a press, a double press, the wheel up or down) at column 5,
// row 3; a mouse event of no known kind is "mouse7@5,3" with its kind's number.
std::string DescribeKeys(const std::vector<console::KeyEvent>& keys);

}  // namespace test_support
