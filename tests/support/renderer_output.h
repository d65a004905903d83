// Test support: checks that a stream of terminal output holds only what the renderer itself
// sends, so that no byte of a screen can reach a terminal as a control function.
#pragma once

#include <string>
#include <string_view>

namespace renderer_output {

// Checks that a stream holds nothing a terminal would take as a control function beyond what
// the renderer itself sends: CSI sequences with digits, ';' and '?' ending in H, m, C, D, J,
// h or l, and the bytes CR, LF and BEL; everything else valid UTF-8 with no C1 control. On
// failure, *why says what was found where.
bool OnlyRendererControls(std::string_view out, std::string* why);

}  // namespace renderer_output
