// The test driver's main body, apart from the device the console is shown on, so that the
// same five passes run on the real terminal and on a scripted console.
#pragma once

namespace driver {

// Runs the five passes on the console as it stands (started, picker initialised) and ends the
// program with exit code 0.
[[noreturn]] void RunDriver();

}  // namespace driver
