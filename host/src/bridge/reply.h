#pragma once
// What a command handler sees of the bridge: the command's name, its arguments
// and a channel that takes exactly one answer.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace fennick {

// Replies keep their members in the order they were written, so records reach
// the page as {"ok", "cpu"} and not sorted by name.
using JsonValue = nlohmann::ordered_json;

class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  virtual void resolve(const JsonValue& value) = 0;
  virtual void reject(const JsonValue& value) = 0;
};

using CommandHandler = std::function<void(const std::string& name, const nlohmann::json& args, ReplyChannel& reply)>;

}  // namespace fennick
