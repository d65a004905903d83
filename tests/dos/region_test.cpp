// The region allocator: growing regions keep their bytes as they grow and move, and the count
// of bytes held, which the benchmarks report per entry, follows every mapping and returns to
// where it started.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "dos/name_table/region.h"

namespace dos::internal {
namespace {

TEST(RegionTest, GrowingRegionKeepsItsBytesAndCountsOnlyThePagesWritten) {
  const std::size_t base = RegionBytesInUse();
  GrowingRegion region;
  // Records of 1000 bytes up to 1 MiB: past the first mapping and several growths.
  constexpr std::size_t kRecord = 1000;
  std::uint8_t record[kRecord];
  std::size_t records = 0;
  while (region.used < (std::size_t{1} << 20)) {
    MakeRoomIn(region, kRecord);
    std::memset(record, static_cast<int>(records % 251), kRecord);
    std::memcpy(region.data + region.used, record, kRecord);
    CommitToRegion(region, kRecord);
    ++records;
    ASSERT_EQ(RegionBytesInUse() - base, PageRoundUp(region.used)) << "after record " << records;
  }
  for (std::size_t i = 0; i < records; ++i) {
    ASSERT_EQ(region.data[i * kRecord], i % 251) << "record " << i;
    ASSERT_EQ(region.data[i * kRecord + kRecord - 1], i % 251) << "record " << i;
  }

  // Trimmed, the region is a fixed mapping of its bytes, and unmapping it counts them off.
  std::uint8_t* const data = region.data;
  const std::size_t kept = TrimRegion(region);
  EXPECT_EQ(kept, records * kRecord);
  EXPECT_EQ(data[kept - 1], (records - 1) % 251);
  UnmapFixedRegion(data, kept);
  EXPECT_EQ(RegionBytesInUse(), base);

  GrowingRegion abandoned;
  MakeRoomIn(abandoned, 5000);
  CommitToRegion(abandoned, 5000);
  ReleaseRegion(abandoned);
  EXPECT_EQ(RegionBytesInUse(), base);
  EXPECT_EQ(abandoned.data, nullptr);
}

// Pages given back while a region is read, or from the start of a fixed mapping, are counted
// off once, in whole pages only, and unmapping counts off the rest; what was not given back
// keeps its bytes.
TEST(RegionTest, PagesGivenBackAreCountedOffOnce) {
  const std::size_t page = PageSize();
  const std::size_t base = RegionBytesInUse();
  GrowingRegion region;
  MakeRoomIn(region, 10 * page);
  std::memset(region.data, 7, 10 * page);
  CommitToRegion(region, 10 * page);
  ReturnFrontPages(region, 3 * page + 5);  // three whole pages
  EXPECT_EQ(RegionBytesInUse() - base, 7 * page);
  ReturnFrontPages(region, 2 * page);  // already given back
  EXPECT_EQ(RegionBytesInUse() - base, 7 * page);
  EXPECT_EQ(region.data[3 * page], 7);
  ReleaseRegion(region);
  EXPECT_EQ(RegionBytesInUse(), base);

  auto* block = static_cast<std::uint8_t*>(MapFixedRegion(6 * page));
  std::memset(block, 9, 6 * page);
  std::size_t returned = ReturnFixedPages(block, 0, 2 * page + page / 2);
  EXPECT_EQ(returned, 2 * page);
  returned += ReturnFixedPages(block, returned, 2 * page + page / 2);  // nothing more
  EXPECT_EQ(returned, 2 * page);
  EXPECT_EQ(RegionBytesInUse() - base, 4 * page);
  EXPECT_EQ(block[2 * page], 9);
  UnmapFixedRegion(block, 6 * page, returned);
  EXPECT_EQ(RegionBytesInUse(), base);
}

TEST(RegionTest, FixedRegionsAreZeroFilledWholePagesAndThePeakIsTheMostHeldAtOnce) {
  const std::size_t page = PageRoundUp(1);
  const std::size_t base = RegionBytesInUse();
  ResetRegionPeak();
  struct Case {
    std::size_t bytes;
    std::size_t counted;
  };
  const Case cases[] = {{0, page}, {1, page}, {page, page}, {page + 1, 2 * page}};
  void* blocks[std::size(cases)];
  std::size_t held = 0;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    blocks[k] = MapFixedRegion(cases[k].bytes);
    held += cases[k].counted;
    EXPECT_EQ(RegionBytesInUse() - base, held) << "bytes " << cases[k].bytes;
    const auto* bytes = static_cast<const std::uint8_t*>(blocks[k]);
    for (std::size_t i = 0; i < cases[k].counted; ++i)
      ASSERT_EQ(bytes[i], 0) << "bytes " << cases[k].bytes << ", byte " << i;
  }
  for (std::size_t k = 0; k < std::size(cases); ++k)
    UnmapFixedRegion(blocks[k], cases[k].bytes);
  EXPECT_EQ(RegionBytesInUse(), base);
  EXPECT_EQ(RegionPeakBytes(), base + held);
  UnmapFixedRegion(nullptr, 100);
  EXPECT_EQ(RegionBytesInUse(), base);
}

}  // namespace
}  // namespace dos::internal
