#pragma once
// What the probes make of a tool's output, on arbitrary bytes: the processor
// name's cleaning and matching, the adapter address and processor ID taken
// from the ipconfig and wmic output, and the identifier built from them. The
// same bytes stand in for every tool, through a System that replays them.
#include <string>
#include <string_view>

#include "bridge/response.h"
#include "common/utf8.h"
#include "fuzz_support.h"
#include "probes/cpu_name.h"
#include "probes/hardware_id.h"
#include "probes/probes.h"
#include "probes/records.h"
#include "probes/white_space.h"

namespace fennick::fuzz {

namespace probe_detail {

class ReplayingSystem final : public System {
 public:
  explicit ReplayingSystem(std::string_view out) : out_(out) {}
  Result<ProcessOutput> run_hidden(const std::string&, const std::vector<std::string>&) override {
    return ProcessOutput{0, out_, ""};
  }
  bool hklm_key_opens(const std::string&) override { return false; }
  std::optional<MemoryStatus> memory_status() override { return std::nullopt; }
  std::optional<DiskSpace> disk_space() override { return std::nullopt; }

 private:
  std::string out_;
};

inline char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = static_cast<unsigned char>(text[at]) & kLeadMask[length];
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
  return cp;
}
// The first and the last code point of valid UTF-8 text.
inline char32_t first_code_point(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return decode(text, 0, length);
}
inline char32_t last_code_point(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0u) == 0x80u) --start;
  return decode(text, start, text.size() - start);
}
inline bool trimmed(std::string_view text) {
  return text.empty() || (!is_white_space(first_code_point(text)) && !is_white_space(last_code_point(text)));
}

inline bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The leftmost address-shaped run of 17 characters: pairs from 0-9, A-F, a-f
// and "-", separated by ":" or "-". The pattern has one fixed length and no
// choice of positions, so a window test finds what the engine must find.
inline std::optional<std::string> expected_adapter(std::string_view text) {
  for (std::size_t at = 0; at + 17 <= text.size(); ++at) {
    bool fits = true;
    for (std::size_t k = 0; k < 17 && fits; ++k) {
      const char c = text[at + k];
      fits = k % 3 == 2 ? (c == ':' || c == '-') : (is_hex(c) || c == '-');
    }
    if (!fits) continue;
    std::string adapter;
    for (char c : text.substr(at, 17)) {
      if (c != '-') adapter.push_back(c);
    }
    return adapter;
  }
  return std::nullopt;
}

}  // namespace probe_detail

inline std::string check_probe_text(std::string_view bytes) {
  using namespace probe_detail;
  Findings findings;
  ReplayingSystem system(bytes);
  const std::string text = utf8_lossy(bytes);

  // Processor name.
  const auto cpu = check_cpu(system);
  findings.expect(cpu.ok(), "check_cpu failed although PowerShell ran");
  if (cpu.ok()) {
    const std::string& name = cpu.value().cpu;
    findings.expect(is_valid_utf8(name), "a cleaned processor name that is not valid UTF-8");
    findings.expect(name.find_first_of("-:") == std::string::npos, "a cleaned processor name with '-' or ':'");
    findings.expect(name.size() <= text.size(), "cleaning made the name longer");
    if (is_valid_utf8(name)) findings.expect(trimmed(name), "white space left at an end of the processor name");
    findings.expect(cpu.value().ok == cpu_name_qualifies(name), "the verdict differs from the name's own match");
    for (const char* ryzen : {"Ryzen 5", "Ryzen 7", "Ryzen 9", "Ryzen\t5", "Ryzen\t7", "Ryzen\t9"}) {
      if (name.find(ryzen) != std::string::npos) findings.expect(cpu.value().ok, "a Ryzen 5, 7 or 9 did not qualify");
    }
    try {
      (void)to_json(cpu.value()).dump();  // the strict writer throws on invalid UTF-8
    } catch (const std::exception&) {
      findings.expect(false, "the CpuCheckResult cannot be written as JSON");
    }
  }

  // Adapter address and processor ID.
  const auto adapter = extract_adapter_text(text);
  findings.expect(adapter == expected_adapter(text), "the adapter text is not the leftmost address-shaped run");
  if (adapter) {
    findings.expect(adapter->size() <= 17, "an adapter text longer than 17 characters");
    findings.expect(adapter->find('-') == std::string::npos, "a hyphen left in the adapter text");
  }
  const auto processor = extract_processor_text(text);
  if (processor) {
    findings.expect(!processor->empty(), "an empty processor text");
    findings.expect(is_valid_utf8(*processor), "a processor text that is not valid UTF-8");
    findings.expect(processor->find('\n') == std::string::npos, "a line feed in the processor text");
    if (is_valid_utf8(*processor))
      findings.expect(trimmed(*processor), "white space left at an end of the processor text");
    const auto first_break = text.find('\n');
    findings.expect(
        first_break != std::string::npos && text.find(*processor, first_break + 1) < text.find('\n', first_break + 1),
        "the processor text is not taken from the second line");
  }

  // The identifier from both.
  const auto id = get_unique_hardware_hash(system);
  if (!adapter) {
    findings.expect(!id.ok() && id.error() == kMacNotFound, "no adapter address, yet not \"MAC address not found\"");
  } else if (!processor && !extract_bare_processor_text(text)) {
    // Neither wmic's table nor PowerShell's bare value (the same bytes here) holds one.
    findings.expect(!id.ok() && id.error() == kCpuIdNotFound, "no processor ID, yet not \"CPU ID not found\"");
  } else {
    // Where wmic's table holds none, the identifier comes from PowerShell's bare value.
    const std::string from = processor ? *processor : *extract_bare_processor_text(text);
    findings.expect(id.ok() && id.value() == device_identifier(*adapter, from),
                    "the identifier is not the hash of the extracted texts");
    if (id.ok()) {
      const std::string& digits = id.value();
      findings.expect(!digits.empty() && digits.size() <= 16 &&
                          digits.find_first_not_of("0123456789abcdef") == std::string::npos &&
                          (digits == "0" || digits.front() != '0'),
                      "an identifier that is not 1 to 16 lower-case hex digits without leading zeros");
    }
  }

  // Presence: any byte at all counts.
  const auto wifi = check_wifi_adapter(system);
  findings.expect(wifi.ok() && wifi.value() == !bytes.empty(), "presence is not \"any byte on standard output\"");
  return findings.first();
}

}  // namespace fennick::fuzz
