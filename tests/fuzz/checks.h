// The checks the fuzz targets run on every input, shared with the regression test program
// that replays the kept inputs in every build. Each returns an empty string when every check
// holds, otherwise one line per broken check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_check {

// Builds a scratch directory, an option set, a caller's screen and a key stream from the input,
// runs one PickFile on the scripted console and checks its result, its name and that everything
// it borrowed was given back.
std::string CheckPick(const std::uint8_t* data, std::size_t size);

// Turns the input into host names and masks and checks the directory search: the DOS names it
// shows, the listing of "*.*" and of each mask, and the template matcher.
std::string CheckSearch(const std::uint8_t* data, std::size_t size);

// Turns the input into the key strings a terminal's description adds and a stream of bytes and
// time-ups, and checks the key parser: only keys the console knows, never more held than a key
// string's worth, the same keys however the bytes are split across reads, and each complete
// known sequence giving its key whatever came before it.
std::string CheckKeys(const std::uint8_t* data, std::size_t size);

// Drives a series of screens, terminal sizes and renderer modes from the input and feeds every
// frame to a libvterm screen, which must show exactly the emulated screen and cursor; checks
// that the bytes hold only the renderer's own sequences and that an unchanged frame sends none.
std::string CheckRender(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz_check
