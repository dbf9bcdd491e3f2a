#include "platform/machine.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

namespace fennick {
namespace {

// GetVersionEx answers 6.2 to a program whose manifest does not name the
// newer systems; ntdll's RtlGetVersion answers what the system is.
std::string real_version() {
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");  // in every process, never unloaded
  if (ntdll == nullptr) return {};
  const auto get_version =
      reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (get_version == nullptr) return {};
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get_version(&info) != 0) return {};
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

// The name %COMPUTERNAME% holds, which an administrator names files after.
std::string computer_name() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNameNetBIOS, nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!GetComputerNameExW(ComputerNameNetBIOS, name.data(), &size)) return {};
  name.resize(size);
  return narrow(name);
}

}  // namespace

Machine this_machine() { return Machine{computer_name(), "Windows", real_version()}; }

}  // namespace fennick
