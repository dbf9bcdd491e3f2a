#include "probes/hardware_id.h"

#include <algorithm>

#include "probes/regex.h"
#include "probes/siphash.h"
#include "probes/white_space.h"

namespace fennick {

std::optional<std::string> extract_adapter_text(std::string_view ipconfig_text) {
  static const Result<Regex> regex = Regex::compile(kMacPattern);
  if (!regex) return std::nullopt;
  const auto match = regex.value().find(ipconfig_text);
  if (!match) return std::nullopt;
  std::string adapter(ipconfig_text.substr(match->offset, match->length));
  adapter.erase(std::remove(adapter.begin(), adapter.end(), '-'), adapter.end());
  return adapter;
}

std::optional<std::string> extract_processor_text(std::string_view wmic_text) {
  const auto first_break = wmic_text.find('\n');
  if (first_break == std::string_view::npos) return std::nullopt;
  auto second = wmic_text.substr(first_break + 1);
  second = second.substr(0, second.find('\n'));
  const auto trimmed = trim_white_space(second);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> extract_bare_processor_text(std::string_view powershell_text) {
  auto rest = trim_white_space(powershell_text);
  rest = trim_white_space(rest.substr(0, rest.find('\n')));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::string hardware_hash_message(std::string_view adapter, std::string_view processor) {
  std::string message;
  message.reserve(adapter.size() + processor.size() + 2);
  message.append(adapter);
  message.push_back('\xFF');
  message.append(processor);
  message.push_back('\xFF');
  return message;
}

std::string format_identifier(std::uint64_t hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[hash & 0xF]);
    hash >>= 4;
  } while (hash != 0);
  return text;
}

std::string device_identifier(std::string_view adapter, std::string_view processor) {
  return format_identifier(siphash13(hardware_hash_message(adapter, processor)));
}

}  // namespace fennick
