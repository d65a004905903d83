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

}  // namespace fuzz_check
