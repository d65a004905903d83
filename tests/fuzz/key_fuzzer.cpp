// libFuzzer entry for the key-parser check: any broken check stops the run with its report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/checks.h"

// Runs one input through the key-parser check and aborts, so the fuzzer keeps the input, on a
// fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string report = fuzz_check::CheckKeys(data, size);
  if (!report.empty()) {
    std::fprintf(stderr, "key check failed:\n%s", report.c_str());
    std::abort();
  }
  return 0;
}
