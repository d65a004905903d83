// The entry arena: marks and releases, alignment, memory given back, and exhaustion as
// run-time error 203.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dos/dos.h"

namespace dos {
namespace {

// Each test starts and ends with what the arena held before it.
class ArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { start_ = MarkEntryArena(); }
  void TearDown() override { ReleaseEntryArena(start_); }
  ArenaMark start_ = 0;
};

TEST_F(ArenaTest, ReleaseFreesEverythingAfterTheMarkAndNestedMarksWork) {
  const std::size_t before = EntryArenaInUse();
  void* first = AllocateFromEntryArena(32);
  const ArenaMark outer = MarkEntryArena();
  void* second = AllocateFromEntryArena(100);
  const ArenaMark inner = MarkEntryArena();
  void* third = AllocateFromEntryArena(7);
  EXPECT_EQ(EntryArenaInUse(), before + 32 + 112 + 16);

  ReleaseEntryArena(inner);
  EXPECT_EQ(AllocateFromEntryArena(7), third) << "the inner release gives its block back";
  ReleaseEntryArena(outer);
  EXPECT_EQ(EntryArenaInUse(), before + 32);
  EXPECT_EQ(AllocateFromEntryArena(100), second);
  ReleaseEntryArena(start_);
  EXPECT_EQ(EntryArenaInUse(), before);
  EXPECT_EQ(AllocateFromEntryArena(1), first);
}

TEST_F(ArenaTest, BlocksAreAlignedTo16AndDoNotOverlap) {
  std::vector<char*> blocks;
  for (std::size_t size : {1u, 13u, 16u, 17u, 0u, 31u}) {
    auto* block = static_cast<char*>(AllocateFromEntryArena(size));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << size;
    std::memset(block, 0xAB, size);
    if (!blocks.empty()) {
      EXPECT_GT(block, blocks.back());
    }
    blocks.push_back(block);
  }
}

// Number of resident pages in a range.
std::size_t ResidentPages(void* start, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(bytes / page);
  EXPECT_EQ(mincore(start, bytes, resident.data()), 0);
  std::size_t count = 0;
  for (unsigned char bit : resident)
    count += bit & 1;
  return count;
}

TEST_F(ArenaTest, MemoryIsTakenAsUsedAndGivenBackOnRelease) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  constexpr std::size_t kBytes = std::size_t{16} << 20;
  // Start on a page boundary so that the range checked holds only this test's blocks.
  const std::size_t misalign = EntryArenaInUse() % page;
  if (misalign != 0) AllocateFromEntryArena(page - misalign);
  const ArenaMark mark = MarkEntryArena();
  auto* block = static_cast<char*>(AllocateFromEntryArena(kBytes));
  EXPECT_LT(ResidentPages(block, kBytes), 16u) << "nothing is touched before it is used";
  std::memset(block, 1, kBytes);
  EXPECT_EQ(ResidentPages(block, kBytes), kBytes / page);
  ReleaseEntryArena(mark);
  EXPECT_LT(ResidentPages(block, kBytes), 16u) << "a large release goes back to the system";
}

using ArenaDeathTest = ArenaTest;

TEST_F(ArenaDeathTest, ExhaustionIsRunError203) {
  EXPECT_EXIT(
      {
        alarm(10);
        SetEntryArenaCapacity(EntryArenaInUse() + 4096);
        AllocateFromEntryArena(4000);
        AllocateFromEntryArena(100);
      },
      ::testing::ExitedWithCode(203), "^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
}

// A capacity raised after the arena is in use must give the extra room even when the
// addresses just past the first capacity are taken by another mapping by then.
TEST_F(ArenaDeathTest, RaisedCapacityIsUsableAfterTheArenaIsInUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing reserved yet
  EXPECT_EXIT(
      {
        alarm(10);
        constexpr std::size_t kSmall = std::size_t{1} << 20;
        SetEntryArenaCapacity(kSmall);
        char* first = static_cast<char*>(AllocateFromEntryArena(4096));
        // Occupy the page after the small capacity, where a reservation of just that size ends.
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        mmap(first + kSmall, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1,
             0);
        SetEntryArenaCapacity(std::size_t{64} << 20);
        AllocateFromEntryArena(std::size_t{32} << 20);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dos
