// Memory and volume figures in KiB from the raw counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "probes/sizes.h"

namespace fennick {
namespace {

TEST(MemoryInfoTest, ShiftsBytesToKibibytes) {
  struct Case {
    std::uint64_t bytes;
    std::uint64_t kib;
  };
  for (const auto c : {Case{17179869184ULL, 16777216}, Case{17179869183ULL, 16777215}, Case{1023, 0},
                       Case{UINT64_MAX, UINT64_MAX >> 10}}) {
    const auto info = memory_info_from(MemoryStatus{c.bytes, c.bytes - 1});
    EXPECT_EQ(info.total_memory, c.kib) << c.bytes;
    EXPECT_EQ(info.avail_memory, (c.bytes - 1) >> 10) << c.bytes;
  }
}

TEST(MemoryInfoTest, FailedQueryGivesZeros) {
  const auto info = memory_info_from(std::nullopt);
  EXPECT_EQ(info.total_memory, 0u);
  EXPECT_EQ(info.avail_memory, 0u);
}

TEST(DiskInfoTest, ClustersToKibibytes) {
  struct Case {
    DiskSpace space;
    std::uint64_t total;
    std::uint64_t avail;
  };
  const Case cases[] = {
      // 4096-byte clusters of eight 512-byte sectors.
      {{8, 512, 10'000'000, 31'250'000}, 125'000'000, 40'000'000},
      // 512-byte clusters: three free are 1.5 KiB, the half is dropped.
      {{1, 512, 3, 5}, 2, 1},
      // Past 2^53 bytes the product is taken in double precision: 2^53 + 1
      // clusters of 1 KiB come out as 2^53.
      {{1, 1024, (1ULL << 53) + 1, (1ULL << 53) + 1}, 1ULL << 53, 1ULL << 53},
      // Beyond what the type holds: the largest figure, not a wrapped one.
      {{1, 1ULL << 20, 0, UINT64_MAX}, UINT64_MAX, 0},
      {{0, 512, 7, 9}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto info = disk_info_from(c.space);
    EXPECT_EQ(info.total_disk, c.total) << c.space.total_clusters;
    EXPECT_EQ(info.avail_disk, c.avail) << c.space.free_clusters;
  }
}

TEST(DiskInfoTest, FailedQueryGivesZeros) {
  const auto info = disk_info_from(std::nullopt);
  EXPECT_EQ(info.total_disk, 0u);
  EXPECT_EQ(info.avail_disk, 0u);
}

}  // namespace
}  // namespace fennick
