#pragma once
// One command message as the page posts it: {"cmd", "callback", "error", ...args}.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/url.h"

namespace fennick {

// The member that would route a message to a built-in module of the shell.
inline constexpr std::string_view kModuleMember = "__module";

struct CommandMessage {
  std::string cmd;
  std::uint64_t callback = 0;
  std::uint64_t error = 0;
  nlohmann::json args = nlohmann::json::object();  // every other member
  std::optional<nlohmann::json> module;            // the built-in-module member, if present
};

// The failure text is the JSON reader's own message.
Result<CommandMessage> parse_command_message(std::string_view text);

}  // namespace fennick
