// Replays every kept fuzz input through the same checks the fuzz targets run: the seed corpora
// and the inputs that once found a fault, so each fault stays fixed in every build, with or
// without a fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/checks.h"

namespace fuzz_check {
namespace {

namespace fs = std::filesystem;

// Where the kept inputs live in the source tree.
const fs::path kFuzzDir = DIRPICK_FUZZ_DIR;

// A kept input whose fault lies in code still being changed elsewhere: replayed only once the
// fault is fixed there, with the reason shown as the skip message.
struct KnownFault {
  const char* file;    // path below the fuzz folder
  const char* reason;  // what fails and where
};
constexpr std::array<KnownFault, 0> kKnownFaults = {};  // none open at present

// The files of one folder below the fuzz folder, in name order; none when it does not exist.
std::vector<fs::path> InputsIn(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(kFuzzDir / folder, ignored)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The bytes of one kept input.
std::vector<std::uint8_t> ReadInput(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reason a kept input is not replayed yet, or nullptr.
const char* KnownFaultOf(const fs::path& path) {
  const std::string relative = fs::relative(path, kFuzzDir).generic_string();
  for (const KnownFault& fault : kKnownFaults) {
    if (relative == fault.file) return fault.reason;
  }
  return nullptr;
}

using Check = std::string (*)(const std::uint8_t*, std::size_t);

// Runs every input of the target's corpus and regression folders through its check, except
// the known faults.
void ReplayTarget(const std::string& target, Check check) {
  std::vector<fs::path> inputs = InputsIn("corpus/" + target);
  const std::vector<fs::path> regressions = InputsIn("regressions/" + target);
  ASSERT_FALSE(inputs.empty()) << "no seed inputs in " << (kFuzzDir / "corpus" / target);
  inputs.insert(inputs.end(), regressions.begin(), regressions.end());
  for (const fs::path& path : inputs) {
    if (KnownFaultOf(path) != nullptr) continue;
    SCOPED_TRACE(path.string());
    const std::vector<std::uint8_t> bytes = ReadInput(path);
    EXPECT_EQ(check(bytes.data(), bytes.size()), "");
  }
}

TEST(FuzzRegression, PickInputs) {
  ReplayTarget("pick", &CheckPick);
}

TEST(FuzzRegression, SearchInputs) {
  ReplayTarget("search", &CheckSearch);
}

TEST(FuzzRegression, KeyInputs) {
  ReplayTarget("key", &CheckKeys);
}

TEST(FuzzRegression, RenderInputs) {
  ReplayTarget("render", &CheckRender);
}

// Names the kept inputs whose fault is still open, so the run shows them as skipped.
TEST(FuzzRegression, KnownFaultsStillOpen) {
  if (kKnownFaults.empty()) return;
  std::string message = "known faults, their inputs not replayed until fixed:";
  for (const KnownFault& fault : kKnownFaults) {
    EXPECT_TRUE(fs::exists(kFuzzDir / fault.file)) << fault.file;
    message += std::string("\n  ") + fault.file + ": " + fault.reason;
  }
  GTEST_SKIP() << message;
}

}  // namespace
}  // namespace fuzz_check
