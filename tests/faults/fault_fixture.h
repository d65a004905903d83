// Shared pieces of the fault tests: the real dirpick-driver started in a pseudo-terminal on the
// shared session harness, with or without the fault shim, and a check of its output bytes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/renderer_output.h"
#include "tests/support/session.h"

namespace faults {

using namespace std::chrono_literals;
using test_support::FixtureDir;
using test_support::HostEntry;
using test_support::kDriverPrompt;
using test_support::kLimit;
using test_support::TreeEntryKind;
namespace xterm = test_support::xterm;

// How to start the driver: in dir, on an xterm, plus the extra environment entries given.
inline test_support::LaunchOptions DriverRun(const std::string& dir,
                                             const std::vector<std::string>& extra_env = {}) {
  return test_support::XtermRun({DIRPICK_DRIVER_PATH}, dir, extra_env);
}

// The same run with the fault shim loaded and the given fault variables set.
inline test_support::LaunchOptions DriverRunWithFaults(const std::string& dir,
                                                       const std::vector<std::string>& faults) {
  std::vector<std::string> env = faults;
  env.push_back(std::string("LD_PRELOAD=") + FAULT_SHIM_PATH);
  // A sanitizer build wants its runtime first; the shim is not instrumented and may go first.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return DriverRun(dir, env);
}

// A test that runs the driver in a pseudo-terminal.
using DriverFixture = test_support::SessionTest;

using test_support::OnlyRendererControls;

}  // namespace faults
