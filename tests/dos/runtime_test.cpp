// Program end and run-time errors: the report's form and address, and the hand-back running
// once, before the report, in a child process.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "dos/dos.h"

namespace dos {
namespace {

// The image base of this test program.
const char* ImageBase() {
  Dl_info info{};
  EXPECT_NE(dladdr(reinterpret_cast<const void*>(&ImageBase), &info), 0);
  return static_cast<const char*>(info.dli_fbase);
}

TEST(RunErrorReportTest, NamesTheNumberAndTheOffsetInTheImage) {
  const char* base = ImageBase();
  EXPECT_EQ(FormatRunErrorReport(203, base + 0x12345), "Runtime error 203 at 0001:2345.\n");
  EXPECT_EQ(FormatRunErrorReport(5, base + 0xABCDEF), "Runtime error 005 at 00AB:CDEF.\n");
  EXPECT_EQ(FormatRunErrorReport(101, base), "Runtime error 101 at 0000:0000.\n");
}

// Writes a marker so that the tests can see when and how often the hand-back ran.
void MarkHandBack() {
  static const char kMarker[] = "handed back\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMarker, sizeof kMarker - 1);
}

using RuntimeDeathTest = ::testing::Test;

TEST_F(RuntimeDeathTest, RunErrorHandsBackOnceThenReportsAndExitsWithTheNumber) {
  EXPECT_EXIT(
      {
        alarm(10);
        SetHandBack(&MarkHandBack);
        HandBackNow();
        RunError(kErrorWriteFault);
      },
      ::testing::ExitedWithCode(101),
      "^handed back\nRuntime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
}

TEST_F(RuntimeDeathTest, HaltHandsBackAndExitsWithTheCode) {
  EXPECT_EXIT(
      {
        alarm(10);
        SetHandBack(&MarkHandBack);
        Halt(255);
      },
      ::testing::ExitedWithCode(255), "^handed back\n$");
}

TEST_F(RuntimeDeathTest, ReportComesOutWithStandardErrorNonBlocking) {
  EXPECT_EXIT(
      {
        alarm(10);
        fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK);
        RunErrorAt(kErrorHeapOverflow, ImageBase() + 0x20010);
      },
      ::testing::ExitedWithCode(203), "^Runtime error 203 at 0002:0010\\.\n$");
}

}  // namespace
}  // namespace dos
