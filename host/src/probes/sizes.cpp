#include "probes/sizes.h"

namespace fennick {

std::uint64_t kib_from_bytes(std::uint64_t bytes) { return bytes >> 10; }

std::uint64_t kib_from_clusters(std::uint64_t clusters, std::uint64_t bytes_per_cluster) {
  const double kib = static_cast<double>(clusters) * static_cast<double>(bytes_per_cluster) * 0.0009765625;
  // 2^64 itself is not representable as the target type; converting it or
  // anything above would be undefined.
  constexpr double kLimit = 18446744073709551616.0;
  if (kib >= kLimit) return UINT64_MAX;
  return static_cast<std::uint64_t>(kib);
}

MemoryInfo memory_info_from(const std::optional<MemoryStatus>& status) {
  if (!status) return {};
  return {kib_from_bytes(status->total_phys), kib_from_bytes(status->avail_phys)};
}

DiskInfo disk_info_from(const std::optional<DiskSpace>& space) {
  if (!space) return {};
  const std::uint64_t bytes_per_cluster = space->sectors_per_cluster * space->bytes_per_sector;
  return {kib_from_clusters(space->total_clusters, bytes_per_cluster),
          kib_from_clusters(space->free_clusters, bytes_per_cluster)};
}

}  // namespace fennick
