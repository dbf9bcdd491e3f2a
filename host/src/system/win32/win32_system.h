#pragma once
// The real system queries of the Windows build.
//
// run_hidden: CreateProcessW with CREATE_NO_WINDOW, our environment, and the
// system folder as the child's current folder. The bare name gets ".exe";
// "cmd" is the system folder's, "powershell" the one in the system folder's
// WindowsPowerShell\v1.0, else sought like any other name in the system
// folder, the Windows folder and the absolute PATH entries. Neither this
// executable's folder nor the current one ever supplies a program. The full
// path found is what gets started. Standard input is NUL; both outputs are
// overlapped named pipes drained together on this thread. The child runs in a
// job of its own, ended as a whole when its time is up. A registry key is
// RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ), closed at once;
// memory is GlobalMemoryStatusEx; the disk is GetDiskFreeSpaceW on the root
// of the volume that holds the Windows folder (GetVolumePathNameW, else the
// folder's drive), whatever the current folder is.
#include <string>
#include <vector>

#include "platform/win32/win32_util.h"
#include "system/native_system.h"

namespace fennick {

// The command line that makes the C runtime's argument parser (and
// CommandLineToArgvW) hand the child exactly `program` and `args`.
std::wstring windows_command_line(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace fennick
