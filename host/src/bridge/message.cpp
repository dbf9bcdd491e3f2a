#include "bridge/message.h"

#include <algorithm>

namespace fennick {
namespace {

using json = nlohmann::json;

Result<std::uint64_t> id_member(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) return Failure{std::string("missing field `") + name + "`"};
  if (!it->is_number_unsigned()) {
    return Failure{std::string("invalid type: ") + it->type_name() + ", expected u64 for field `" + name + "`"};
  }
  return it->get<std::uint64_t>();
}

}  // namespace

Result<CommandMessage> parse_command_message(std::string_view text) {
  json object;
  try {
    object = json::parse(text);
  } catch (const json::exception& e) {
    return Failure{e.what()};
  }
  if (!object.is_object())
    return Failure{std::string("invalid type: ") + object.type_name() + ", expected a command message object"};

  const auto cmd = object.find("cmd");
  if (cmd == object.end()) return Failure{"missing field `cmd`"};
  if (!cmd->is_string())
    return Failure{std::string("invalid type: ") + cmd->type_name() + ", expected a string for field `cmd`"};

  auto callback = id_member(object, "callback");
  if (!callback) return callback.failure();
  auto error = id_member(object, "error");
  if (!error) return error.failure();

  CommandMessage message;
  message.cmd = cmd->get<std::string>();
  message.callback = callback.value();
  message.error = error.value();
  for (auto& [key, value] : object.items()) {
    if (key == "cmd" || key == "callback" || key == "error") continue;
    if (key == kModuleMember) {
      // Moved, not copied: copying a JSON value recurses once per level of
      // nesting, and a posted text can nest deeper than the stack reaches.
      message.module = std::move(value);
      continue;
    }
    message.args[key] = std::move(value);
  }
  return message;
}

}  // namespace fennick
