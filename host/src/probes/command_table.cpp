#include "probes/command_table.h"

#include <algorithm>

#include <array>
#include <string_view>
#include <utility>

#include "probes/probes.h"

namespace fennick {

namespace {

using Json = nlohmann::ordered_json;
using Probe = Result<Json> (*)(System&);

Json json_of(const CpuCheckResult& value) { return to_json(value); }
Json json_of(const MemoryInfo& value) { return to_json(value); }
Json json_of(const DiskInfo& value) { return to_json(value); }
Json json_of(bool value) { return Json(value); }
Json json_of(const std::string& value) { return Json(value); }

template <class T>
Result<Json> answer(const Result<T>& result) {
  if (!result) return result.failure();
  return json_of(result.value());
}

template <class T>
Result<Json> answer(const T& value) {
  return json_of(value);
}

constexpr std::array<std::pair<std::string_view, Probe>, 7> kCommands = {{
    {"check_cpu", [](System& s) { return answer(check_cpu(s)); }},
    {"get_memory_info", [](System& s) { return answer(get_memory_info(s)); }},
    {"get_disk_info", [](System& s) { return answer(get_disk_info(s)); }},
    {"check_wifi_adapter", [](System& s) { return answer(check_wifi_adapter(s)); }},
    {"check_safe_exam_browser", [](System& s) { return answer(check_safe_exam_browser(s)); }},
    {"check_vmrc", [](System& s) { return answer(check_vmrc(s)); }},
    {"get_unique_hardware_hash", [](System& s) { return answer(get_unique_hardware_hash(s)); }},
}};

}  // namespace

Result<Json> CommandTable::run(const std::string& name) {
  for (const auto& [command, probe] : kCommands) {
    if (command == name) return probe(system_);
  }
  return Failure{"command " + name + " not found"};
}

bool CommandTable::has(const std::string& name) {
  return std::any_of(kCommands.begin(), kCommands.end(), [&name](const auto& entry) { return entry.first == name; });
}

std::vector<std::string_view> CommandTable::names() {
  std::vector<std::string_view> out;
  for (const auto& entry : kCommands) out.push_back(entry.first);
  return out;
}

CommandHandler command_handler(CommandTable& table) {
  // Arguments are never read: no command takes any. What a probe throws
  // (running out of memory, say) is the bridge's to answer.
  return [&table](const std::string& name, const nlohmann::json& /*args*/, ReplyChannel& reply) {
    const Result<Json> answer = table.run(name);
    if (answer.ok()) {
      reply.resolve(answer.value());
    } else {
      reply.reject(answer.error());
    }
  };
}

}  // namespace fennick
