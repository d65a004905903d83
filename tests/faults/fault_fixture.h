// Shared pieces of the fault tests: the real dirpick-driver started in a pseudo-terminal on the
// shared session harness, with or without the fault shim, and a check of its output bytes.
#pragma once

#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session.h"

namespace faults {

using namespace std::chrono_literals;
using test_support::EntryKind;
using test_support::FixtureDir;
using test_support::HostEntry;
using test_support::kDriverPrompt;
using test_support::kLimit;
namespace xterm = test_support::xterm;

// How to start the driver: in dir, on an xterm, plus the extra environment entries given.
inline pty_vterm::LaunchOptions DriverRun(const std::string& dir,
                                          const std::vector<std::string>& extra_env = {}) {
  return test_support::XtermRun({DIRPICK_DRIVER_PATH}, dir, extra_env);
}

// The same run with the fault shim loaded and the given fault variables set.
inline pty_vterm::LaunchOptions DriverRunWithFaults(const std::string& dir,
                                                    const std::vector<std::string>& faults) {
  std::vector<std::string> env = faults;
  env.push_back(std::string("LD_PRELOAD=") + FAULT_SHIM_PATH);
  // A sanitizer build wants its runtime first; the shim is not instrumented and may go first.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return DriverRun(dir, env);
}

// A test that runs the driver in a pseudo-terminal.
using DriverFixture = test_support::SessionTest;

// Checks that a stream holds nothing a terminal would take as a control function beyond what
// the renderer itself sends: CSI sequences with digits, ';' and '?' ending in H, m, C, D, J,
// h or l, and the bytes CR, LF and BEL; everything else valid UTF-8 with no C1 control. On
// failure, *why says what was found where.
inline bool OnlyRendererControls(std::string_view out, std::string* why) {
  auto fail = [&](std::size_t at, const char* what) {
    *why = std::string(what) + " at byte " + std::to_string(at) + ": " +
           testing::PrintToString(std::string(out.substr(at > 8 ? at - 8 : 0, 24)));
    return false;
  };
  for (std::size_t i = 0; i < out.size();) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    if (byte == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') return fail(i, "escape that is no CSI");
      std::size_t j = i + 2;
      while (j < out.size() &&
             (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';' || out[j] == '?')) {
        ++j;
      }
      if (j >= out.size() || std::string_view("HmCDJhl").find(out[j]) == std::string_view::npos) {
        return fail(i, "unexpected CSI sequence");
      }
      i = j + 1;
    } else if (byte < 0x20 || byte == 0x7F) {
      if (byte != '\r' && byte != '\n' && byte != '\a') return fail(i, "control byte");
      ++i;
    } else if (byte < 0x80) {
      ++i;
    } else {
      // One UTF-8 character: its lead byte, its continuation bytes, and not U+0080..U+009F.
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      if (length == 0 || byte > 0xF4 || i + length > out.size()) return fail(i, "bad UTF-8");
      for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<std::uint8_t>(out[i + k]) & 0xC0) != 0x80) return fail(i, "bad UTF-8");
      }
      if (byte == 0xC2 && static_cast<std::uint8_t>(out[i + 1]) < 0xA0) {
        return fail(i, "C1 control");
      }
      i += length;
    }
  }
  return true;
}

}  // namespace faults
