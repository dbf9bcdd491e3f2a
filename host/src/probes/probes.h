#pragma once
// The seven commands the page can call. Each asks the system afresh through
// `System` and keeps nothing between calls; a failure is a message text, never
// an exception.
#include <array>
#include <string>
#include <string_view>

#include "common/result.h"
#include "probes/records.h"
#include "system/system.h"

namespace fennick {

inline constexpr std::string_view kCpuErrorPrefix = "Error executing PowerShell command: ";
inline constexpr std::string_view kWifiQuery = "Get-NetAdapter | Where-Object { $_.InterfaceType -eq 71 }";
inline constexpr std::string_view kSafeExamBrowserQuery =
    R"(Get-Service -Name "Safe Exam Browser Service" -ErrorAction SilentlyContinue)";
// Workstation, Player and Remote Console all bring the remote console; the
// paths name the 32-bit view themselves.
inline constexpr std::array<std::string_view, 3> kVmrcKeys = {
    R"(SOFTWARE\WOW6432Node\VMware, Inc.\VMware Workstation)",
    R"(SOFTWARE\WOW6432Node\VMware, Inc.\VMware Player)",
    R"(SOFTWARE\WOW6432Node\VMware, Inc.\VMware Remote Console)",
};
inline constexpr std::string_view kIpconfigCommand = "ipconfig /all";
inline constexpr std::string_view kWmicCommand = "wmic cpu get ProcessorId";
// The same WMI property where wmic is off or gone (new Windows 11
// installations, 25H2), printed bare.
inline constexpr std::string_view kProcessorIdQuery =
    "(Get-CimInstance -ClassName Win32_Processor | Select-Object -First 1).ProcessorId";
inline constexpr std::string_view kMacNotFound = "MAC address not found";
inline constexpr std::string_view kCpuIdNotFound = "CPU ID not found";

Result<CpuCheckResult> check_cpu(System& system);
MemoryInfo get_memory_info(System& system);
DiskInfo get_disk_info(System& system);
Result<bool> check_wifi_adapter(System& system);
Result<bool> check_safe_exam_browser(System& system);
bool check_vmrc(System& system);
Result<std::string> get_unique_hardware_hash(System& system);

}  // namespace fennick
