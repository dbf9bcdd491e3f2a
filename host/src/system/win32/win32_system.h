#pragma once
// The real system queries of the Windows build.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "system/system.h"
#include "platform/win32/win32_util.h"

namespace fennick {

class Win32System final : public System {
 public:
  explicit Win32System(std::chrono::milliseconds time_limit = kChildTimeLimit) : time_limit_(time_limit) {}

  // CreateProcessW with CREATE_NO_WINDOW, our environment, and the system
  // folder as the child's current folder. The bare name gets ".exe"; "cmd"
  // is the system folder's, "powershell" the one in the system folder's
  // WindowsPowerShell\v1.0, else sought like any other name in the system
  // folder, the Windows folder and the absolute PATH entries. Neither this
  // executable's folder nor the current one ever supplies a program. The full
  // path found is what gets started. Standard input is NUL; both outputs are
  // overlapped named pipes drained together on this thread. The child runs in
  // a job of its own, ended as a whole when its time is up.
  Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) override;

  // RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ), closed at once.
  bool hklm_key_opens(const std::string& subkey) override;

  // GlobalMemoryStatusEx.
  std::optional<MemoryStatus> memory_status() override;

  // GetDiskFreeSpaceA(NULL, ...): the volume of the current directory.
  std::optional<DiskSpace> disk_space() override;

 private:
  std::chrono::milliseconds time_limit_;
};

// The command line that makes the C runtime's argument parser (and
// CommandLineToArgvW) hand the child exactly `program` and `args`.
std::wstring windows_command_line(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace fennick
