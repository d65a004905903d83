// Test support: checks that a stream of terminal output holds only what the renderer itself
// sends, so that no byte of a screen can reach a terminal as a control function.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Bytes as C-style text for a failure message: printable ASCII as itself (but '"' and '\\'),
// everything else as \xNN, in double quotes.
std::string Quoted(std::string_view bytes);

// Checks that a stream holds nothing a terminal would take as a control function beyond what
// the renderer itself sends: CSI sequences with digits, ';' and '?' ending in H, m, C, D, J,
// K, X, h or l, the bytes CR, LF and BEL, and the strings of the terminal's own description
// that it sends as they are (verbatim: those that enter and leave the alternate screen);
// everything else valid UTF-8 with no C1 control. On failure, *why says what was found where.
bool OnlyRendererControls(std::string_view out, std::string* why,
                          const std::vector<std::string_view>& verbatim = {});

// How a terminal fills the cells it erases (CSI J, K and X).
enum class ErasedCells : std::uint8_t {
  kCurrentColours,  // in the current colours and no other attribute: an xterm with bce
  kDefaultColours,  // in the terminal's default colours: a terminal without bce
};

// Rewrites what is sent to a terminal, piece after piece, for a libvterm screen so that it
// shows what a terminal that erases the given way shows. libvterm carries the whole current
// style into erased cells, attributes and all, which no common terminal does in full; so each
// erase goes with the style narrowed first (the colours kept and every attribute off, or the
// default colours) and brought back after it. Everything else passes as it is.
class EraseModel {
 public:
  explicit EraseModel(ErasedCells erased) : erased_(erased) {}
  // The bytes to feed the screen for bytes sent to the terminal.
  std::string Rewrite(std::string_view out);

 private:
  ErasedCells erased_;
  std::string style_;  // the SGR sequences since the last that reset the style
};

}  // namespace test_support
