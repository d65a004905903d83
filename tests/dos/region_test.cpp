// The region allocator: growing regions keep their bytes as they grow and move, and the count
// of bytes held, which the benchmarks report per entry, follows every mapping and returns to
// where it started.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "dos/region.h"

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
