// The seven commands against the real Win32 calls, Wine's registry, our fake
// powershell.exe where Windows keeps it, and Wine's cmd or, for the
// identifier's exact value, our fake cmd.exe in its place.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probes/probes.h"
#include "system/win32/program_lookup.h"
#include "system/win32/win32_system.h"
#include "platform/win32/win32_util.h"
#include "system_figures.h"
#include "win32_test_support.h"

namespace fennick {
namespace {

// The handles this process holds, counted in the system's handle table.
// GetProcessHandleCount would be the obvious call, but Wine answers it with 0
// whatever is open, which would make a leak test pass on nothing.
std::size_t open_handles() {
  struct Entry {
    void* object;
    ULONG_PTR process_id;
    ULONG_PTR handle;
    ULONG access;
    USHORT backtrace;
    USHORT type;
    ULONG attributes;
    ULONG reserved;
  };
  struct Header {
    ULONG_PTR count;
    ULONG_PTR reserved;
  };
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  constexpr int kSystemExtendedHandleInformation = 64;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004L);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status =
        query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0) return 0;
    break;
  }
  const auto* header = reinterpret_cast<const Header*>(buffer.data());
  const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(Header));
  std::size_t ours = 0;
  for (ULONG_PTR i = 0; i < header->count; ++i) {
    if (entries[i].process_id == GetCurrentProcessId()) ++ours;
  }
  return ours;
}

constexpr wchar_t kVendorKey[] = L"SOFTWARE\\WOW6432Node\\VMware, Inc.";

// Every test here starts and ends without any of the VMware keys.
class Win32Vmrc : public ::testing::Test {
 protected:
  void SetUp() override { remove_vendor_key(); }
  void TearDown() override { remove_vendor_key(); }

  static void remove_vendor_key() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey); }

  static void create_key(std::string_view path) {
    const std::wstring wide(path.begin(), path.end());
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
  }

  NativeSystem system_;
};

TEST_F(Win32Vmrc, NoKeyMeansNoRemoteConsole) { EXPECT_FALSE(check_vmrc(system_)); }

TEST_F(Win32Vmrc, EachKeyAloneIsEnough) {
  for (std::string_view key : kVmrcKeys) {
    create_key(key);
    EXPECT_TRUE(check_vmrc(system_)) << key;
    EXPECT_TRUE(system_.hklm_key_opens(std::string(key))) << key;
    remove_vendor_key();
    EXPECT_FALSE(check_vmrc(system_)) << key;
  }
}

TEST_F(Win32Vmrc, TheVendorKeyAloneIsNoProduct) {
  create_key("SOFTWARE\\WOW6432Node\\VMware, Inc.");
  create_key("SOFTWARE\\WOW6432Node\\VMware, Inc.\\VMware Tools");
  EXPECT_FALSE(check_vmrc(system_));
}

// A key that opens must be closed again too: with none present every open
// fails and there is nothing to leak.
TEST_F(Win32Vmrc, NoHandleLeaksWhicheverKeysArePresent) {
  struct Case {
    const char* name;
    std::vector<std::string_view> present;
  };
  const Case cases[] = {
      {"none", {}},
      {"one", {kVmrcKeys.back()}},
      {"all", {kVmrcKeys.begin(), kVmrcKeys.end()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove_vendor_key();
    for (std::string_view key : c.present) create_key(key);
    const auto probe_every_key = [this] {
      const bool found = check_vmrc(system_);
      for (std::string_view key : kVmrcKeys) (void)system_.hklm_key_opens(std::string(key));
      return found;
    };
    EXPECT_EQ(probe_every_key(), !c.present.empty());
    const std::size_t before = open_handles();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 200; ++i) probe_every_key();
    EXPECT_EQ(open_handles(), before);
  }
}

// The identifier as the program reaches its tools: the system folder's
// cmd.exe, here our fake, whose ipconfig and wmic answers carry the address
// and processor ID a case sets. The identifiers were worked out by hand from
// each case's hash message, not with the program's hash.
TEST(Win32Probes, HardwareHashFromTheSystemsCommandInterpreter) {
  testing::ReplacedProgram cmd(system_folder(), L"cmd.exe", testing::test_program_folder() + L"\\fake_cmd.exe");
  ASSERT_TRUE(cmd.in_place());
  struct Case {
    const char* name;
    const wchar_t* mac;
    const wchar_t* cpu_id;
    bool ok;
    std::string text;               // the identifier, or the error
    const wchar_t* no_wmic = L"0";  // "1": a Windows without wmic, PowerShell answers
  };
  const Case cases[] = {
      {"hyphens removed", L"00-1A-2B-3C-4D-5E", L"BFEBFBFF00012345", true, "b1de6ae5e506a9de"},
      {"colons and case kept", L"00:1a:2b:3c:4d:5e", L"BFEBFBFF00012345", true, "b1d6260e6f6c6815"},
      {"an address of hyphens only", L"-----------------", L"BFEBFBFF00012345", true, "9baaff7ca1712c17"},
      {"no leading zero", L"00-1A-2B-3C-4D-5E", L"BFEBFBFF00000009", true, "2340b95cb38f237"},
      {"no address printed", L"", L"BFEBFBFF00012345", false, "MAC address not found"},
      {"no processor ID printed", L"00-1A-2B-3C-4D-5E", L"", false, "CPU ID not found"},
      {"without wmic", L"00-1A-2B-3C-4D-5E", L"BFEBFBFF00012345", true, "b1de6ae5e506a9de", L"1"},
      {"without wmic, no leading zero", L"00-1A-2B-3C-4D-5E", L"BFEBFBFF00000009", true, "2340b95cb38f237", L"1"},
      {"without wmic, no processor ID", L"00-1A-2B-3C-4D-5E", L"", false, "CPU ID not found", L"1"},
  };
  NativeSystem system;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedVariable mac(L"FENNICK_FAKE_MAC", c.mac);
    testing::ScopedVariable cpu_id(L"FENNICK_FAKE_CPUID", c.cpu_id);
    testing::ScopedVariable no_wmic(L"FENNICK_FAKE_NO_WMIC", c.no_wmic);
    const auto hash = get_unique_hardware_hash(system);
    ASSERT_EQ(hash.ok(), c.ok) << (hash.ok() ? hash.value() : hash.error());
    EXPECT_EQ(c.ok ? hash.value() : hash.error(), c.text);
  }
}

// Totals as the system gives them to the test; free figures between the
// test's readings before and after the program's.
TEST(Win32Probes, MemoryFiguresAreWhatTheSystemReports) {
  NativeSystem system;
  EXPECT_TRUE(testing::memory_read_between(system));
}

// The figures of the volume Windows is on, also when the program runs from
// another one: scripts/test-windows maps drive T: to a file system of its
// own (a USB stick, a share, as far as the program can tell).
TEST(Win32Probes, DiskFiguresAreThoseOfTheWindowsVolumeFromAnyFolder) {
  NativeSystem system;
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 2u);
  const std::wstring root = std::wstring(windows).substr(0, 3);
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters));
  DWORD other_sectors = 0, other_bytes = 0, other_free = 0, other_clusters = 0;
  if (!GetDiskFreeSpaceW(L"T:\\", &other_sectors, &other_bytes, &other_free, &other_clusters) ||
      std::uint64_t{other_clusters} * other_sectors * other_bytes == std::uint64_t{clusters} * sectors * bytes) {
    GTEST_SKIP() << "no drive T: of another size (scripts/test-windows maps it)";
  }
  wchar_t before[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(L"T:\\"));
  const auto raw = system.disk_space();
  SetCurrentDirectoryW(before);
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->sectors_per_cluster, sectors);
  EXPECT_EQ(raw->bytes_per_sector, bytes);
  EXPECT_EQ(raw->total_clusters, clusters);
}

TEST(Win32Probes, DiskFiguresAreWhatTheSystemReportsForTheWindowsVolume) {
  NativeSystem system;
  EXPECT_TRUE(testing::disk_read_between(system));
}

TEST(Win32Probes, NoHandleLeaksOverThreeRoundsOfEveryCommand) {
  NativeSystem system;
  const auto all_commands = [&system] {
    (void)check_cpu(system);
    (void)get_memory_info(system);
    (void)get_disk_info(system);
    (void)check_wifi_adapter(system);
    (void)check_safe_exam_browser(system);
    (void)check_vmrc(system);
    (void)get_unique_hardware_hash(system);
  };
  // The first round may open what the system keeps for the process's life.
  all_commands();
  const std::size_t before = open_handles();
  ASSERT_GT(before, 0u);
  // Counts compare exactly, so a handle left behind by any call shows in
  // three rounds as well as in hundreds.
  for (int i = 0; i < 3; ++i) all_commands();
  EXPECT_EQ(open_handles(), before);
}

}  // namespace
}  // namespace fennick

#endif  // _WIN32
