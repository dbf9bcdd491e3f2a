#pragma once
// The real system queries of the Windows build.
#include <cstdint>
#include <string>
#include <vector>

#include "system/system.h"
#include "platform/win32/win32_util.h"

namespace fennick {

class Win32System final : public System {
 public:
  // CreateProcessW with CREATE_NO_WINDOW, our environment and current
  // directory. The bare name gets ".exe" and is sought in this executable's
  // folder, the system folder, the Windows folder and then PATH; the full path
  // found is what gets started, so the current directory never supplies a
  // program. Standard input is NUL; both outputs are overlapped named pipes
  // drained together on this thread.
  Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) override;

  // RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ), closed at once.
  bool hklm_key_opens(const std::string& subkey) override;

  // GlobalMemoryStatusEx.
  std::optional<MemoryStatus> memory_status() override;

  // GetDiskFreeSpaceA(NULL, ...): the volume of the current directory.
  std::optional<DiskSpace> disk_space() override;
};

// The command line that makes the C runtime's argument parser (and
// CommandLineToArgvW) hand the child exactly `program` and `args`.
std::wstring windows_command_line(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace fennick
