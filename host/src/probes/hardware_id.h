#pragma once
// The device identifier: what we take from the `ipconfig /all` and the `wmic`
// output, and how the two texts become 1 to 16 hex digits. Every step is fixed
// byte for byte, since the same machine must give the same text on any build.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fennick {

inline constexpr std::string_view kMacPattern = "([0-9A-Fa-f-]{2}[:-]){5}([0-9A-Fa-f-]{2})";

// The first 17-character match of the address pattern with every hyphen
// removed; colons and letter case stay. `ipconfig_text` is valid UTF-8.
std::optional<std::string> extract_adapter_text(std::string_view ipconfig_text);

// The second line-feed-separated piece, trimmed by Unicode White_Space; nothing
// when there is no second piece or it is blank.
std::optional<std::string> extract_processor_text(std::string_view wmic_text);

// The processor text from PowerShell's bare `ProcessorId` value: its first
// line that is not blank, trimmed by Unicode White_Space as the wmic text is;
// nothing when there is none.
std::optional<std::string> extract_bare_processor_text(std::string_view powershell_text);

// adapter ‖ 0xFF ‖ processor ‖ 0xFF: 0xFF never occurs in UTF-8, so it marks
// each end unambiguously.
std::string hardware_hash_message(std::string_view adapter, std::string_view processor);

// Lower-case hexadecimal without prefix and without leading zeros.
std::string format_identifier(std::uint64_t hash);

// SipHash-1-3 under the zero key of the message above, formatted.
std::string device_identifier(std::string_view adapter, std::string_view processor);

}  // namespace fennick
