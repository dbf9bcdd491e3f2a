#pragma once
// The memory and disk figures as the system itself reports them, read by the
// tests their own way, to hold what the program reports against: totals
// exactly, free figures within what moves between two readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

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

}  // namespace fennick::testing
