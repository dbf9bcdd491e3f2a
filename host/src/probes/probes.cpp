#include "probes/probes.h"

#include <algorithm>
#include <vector>

#include "common/utf8.h"
#include "probes/cpu_name.h"
#include "probes/hardware_id.h"
#include "probes/powershell.h"
#include "probes/sizes.h"

namespace fennick {

namespace {

// Only standard output counts: any byte of it, even a lone line break, means
// the query listed something. Exit code and standard error are not evidence.
Result<bool> powershell_prints_anything(System& system, std::string_view script) {
  auto run = run_powershell(system, script);
  if (!run) return run.failure();
  return !run.value().out.empty();
}

Result<std::string> cmd_output(System& system, std::string_view command) {
  auto run = system.run_hidden("cmd", {"/C", std::string(command)});
  if (!run) return run.failure();
  return utf8_lossy(run.value().out);
}

}  // namespace

Result<CpuCheckResult> check_cpu(System& system) {
  auto run = run_powershell(system, kCpuQuery);
  if (!run) return run.failure().after(kCpuErrorPrefix);
  CpuCheckResult result;
  result.cpu = clean_cpu_name(utf8_lossy(run.value().out));
  result.ok = cpu_name_qualifies(result.cpu);
  return result;
}

MemoryInfo get_memory_info(System& system) { return memory_info_from(system.memory_status()); }

DiskInfo get_disk_info(System& system) { return disk_info_from(system.disk_space()); }

Result<bool> check_wifi_adapter(System& system) { return powershell_prints_anything(system, kWifiQuery); }

Result<bool> check_safe_exam_browser(System& system) {
  return powershell_prints_anything(system, kSafeExamBrowserQuery);
}

bool check_vmrc(System& system) {
  return std::any_of(kVmrcKeys.begin(), kVmrcKeys.end(),
                     [&](std::string_view key) { return system.hklm_key_opens(std::string(key)); });
}

Result<std::string> get_unique_hardware_hash(System& system) {
  auto ipconfig = cmd_output(system, kIpconfigCommand);
  if (!ipconfig) return ipconfig.failure();
  const auto adapter = extract_adapter_text(ipconfig.value());
  if (!adapter) return Failure{std::string(kMacNotFound)};

  auto wmic = cmd_output(system, kWmicCommand);
  std::optional<std::string> processor;
  if (wmic) processor = extract_processor_text(wmic.value());
  if (!processor) {
    // Without wmic the same value comes through PowerShell, so that the
    // laptop keeps its identifier.
    auto cim = run_powershell(system, kProcessorIdQuery);
    if (cim) processor = extract_bare_processor_text(utf8_lossy(cim.value().out));
    if (!processor && !wmic && !cim) return wmic.failure();
  }
  if (!processor) return Failure{std::string(kCpuIdNotFound)};

  return device_identifier(*adapter, *processor);
}

}  // namespace fennick
