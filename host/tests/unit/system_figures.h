#pragma once
// The memory and disk figures as the system itself reports them, read by the
// tests their own way, to hold what the program reports against: totals
// exactly, free figures within what moves between two readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "probes/probes.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/statvfs.h>

#include <fstream>
#include <sstream>
#endif

namespace fennick::testing {

// Total and free, in KiB.
struct Figures {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
};

// A free figure the program read at some moment between two readings of the
// test's fits when it lies between them, give or take `slack` KiB for what
// moved away and back meanwhile.
inline ::testing::AssertionResult free_figure_fits(std::uint64_t reported, std::uint64_t before, std::uint64_t after,
                                                   std::uint64_t slack) {
  const std::uint64_t low = std::min(before, after);
  const std::uint64_t high = std::max(before, after);
  if (reported + slack >= low && reported <= high + slack) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << reported << " KiB free reported, the system read " << before << " and "
                                       << after << " KiB (slack " << slack << " KiB)";
}

#ifdef _WIN32

// GlobalMemoryStatusEx: physical memory and what of it is available.
inline Figures memory_figures() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  EXPECT_TRUE(GlobalMemoryStatusEx(&status));
  return {status.ullTotalPhys / 1024, status.ullAvailPhys / 1024};
}

// GetDiskFreeSpaceExW of the volume holding Windows (the root of the Windows
// folder): its size and what this user may still write.
inline Figures disk_figures() {
  wchar_t windows[MAX_PATH + 1] = {};
  EXPECT_NE(GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
  const std::wstring root = std::wstring(windows).substr(0, 3);
  ULARGE_INTEGER available{}, total{}, free{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free));
  return {total.QuadPart / 1024, available.QuadPart / 1024};
}

#else

// /proc/meminfo: MemTotal and MemFree, which it gives in KiB.
inline Figures memory_figures() {
  std::ifstream meminfo("/proc/meminfo");
  Figures figures;
  std::string line;
  while (std::getline(meminfo, line)) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t kib = 0;
    fields >> name >> kib;
    if (name == "MemTotal:") figures.total = kib;
    if (name == "MemFree:") figures.free = kib;
  }
  EXPECT_GT(figures.total, 0u) << "no MemTotal in /proc/meminfo";
  return figures;
}

// statvfs of the root file system: its size and what an unprivileged user may
// still write (the blocks kept for root are not free to a student).
inline Figures disk_figures() {
  struct statvfs volume {};
  EXPECT_EQ(::statvfs("/", &volume), 0);
  const auto block = static_cast<std::uint64_t>(volume.f_frsize);
  return {static_cast<std::uint64_t>(volume.f_blocks) * block / 1024,
          static_cast<std::uint64_t>(volume.f_bavail) * block / 1024};
}

#endif

// The program's figures, read by `reported` between two of the test's own
// readings by `read`: the same total, not zero, and the free figure between
// the two readings, give or take total / `slack_share`.
inline ::testing::AssertionResult read_between(System& system, Figures (*read)(), Figures (*reported)(System&),
                                               std::uint64_t slack_share) {
  const Figures before = read();
  const Figures program = reported(system);
  const Figures after = read();
  if (program.total != before.total) {
    return ::testing::AssertionFailure() << program.total << " KiB in all reported, the system read " << before.total
                                         << " KiB";
  }
  if (program.total == 0) return ::testing::AssertionFailure() << "no total reported";
  return free_figure_fits(program.free, before.free, after.free, before.total / slack_share);
}

inline Figures reported_memory(System& system) {
  const MemoryInfo memory = get_memory_info(system);
  return {memory.total_memory, memory.avail_memory};
}
inline Figures reported_disk(System& system) {
  const DiskInfo disk = get_disk_info(system);
  return {disk.total_disk, disk.avail_disk};
}

// The program's memory and disk figures (get_memory_info, get_disk_info on
// `system`) held against the system's: the free memory may move by 1/256 of
// the whole meanwhile, the free space by 1/1024.
inline ::testing::AssertionResult memory_read_between(System& system) {
  return read_between(system, memory_figures, reported_memory, 256);
}
inline ::testing::AssertionResult disk_read_between(System& system) {
  return read_between(system, disk_figures, reported_disk, 1024);
}

}  // namespace fennick::testing
