// Program end and run-time errors: the report's form and address, and the hand-back running
// once, before the report, in a child process.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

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

// A pipe whose write end is non-blocking, closed when the test ends.
struct NonBlockingPipe {
  NonBlockingPipe() {
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  ~NonBlockingPipe() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  int fds[2] = {-1, -1};  // read end, write end
};

// Counts the times the write asked whether it may wait, and lets it wait a little at most
// `allowed` times.
struct WaitCount {
  int asked = 0;
  int allowed = 0;
};

int WaitAWhile(void* context) {
  auto* count = static_cast<WaitCount*>(context);
  return count->asked++ < count->allowed ? 1 : -1;
}

// A megabyte through a pipe that holds far less, read at the other end meanwhile: every byte
// arrives, in order, whether the write waits as long as it takes or asks each time.
TEST(WriteAllTest, WaitsForRoomUntilEveryByteIsWritten) {
  for (const bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "asking" : "waiting as long as it takes");
    NonBlockingPipe pipe;
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(i * 7 % 251);
    std::string received;
    std::thread reader([&] {
      char chunk[4096];
      for (ssize_t n; (n = read(pipe.fds[0], chunk, sizeof chunk)) > 0;)
        received.append(chunk, static_cast<std::size_t>(n));
    });
    WaitCount count{0, 1 << 30};
    EXPECT_TRUE(ask ? WriteAll(pipe.fds[1], bytes.data(), bytes.size(), &WaitAWhile, &count)
                    : WriteAll(pipe.fds[1], bytes.data(), bytes.size()));
    close(pipe.fds[1]);
    pipe.fds[1] = -1;
    reader.join();
    EXPECT_EQ(received, bytes);
    if (ask) {
      EXPECT_GT(count.asked, 0) << "the pipe was never full";
    }
  }
}

// A descriptor that stays full is given up when the hook says so; one that cannot be written
// fails at once.
TEST(WriteAllTest, GivesUpWhenToldAndFailsOnABrokenPipe) {
  NonBlockingPipe full;
  const std::string bytes(1 << 20, 'x');
  WaitCount count{0, 3};
  EXPECT_FALSE(WriteAll(full.fds[1], bytes.data(), bytes.size(), &WaitAWhile, &count));
  EXPECT_EQ(count.asked, 4) << "three short waits, then the hook gave up";

  NonBlockingPipe broken;
  close(broken.fds[0]);
  broken.fds[0] = -1;
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(WriteAll(broken.fds[1], "x", 1));
  std::signal(SIGPIPE, previous);
  EXPECT_TRUE(WriteAll(broken.fds[1], "", 0)) << "nothing to write is written";
}

}  // namespace
}  // namespace dos
