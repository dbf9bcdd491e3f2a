#pragma once
// The host's end of the command bridge: the page calls a probe by name and
// gets exactly one answer, a success value or an error text.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/reply.h"
#include "common/result.h"
#include "system/system.h"

namespace fennick {

class CommandTable {
 public:
  explicit CommandTable(System& system) : system_(system) {}

  // Runs the command called exactly `name` (byte for byte, case-sensitive) to
  // completion. The value is the success value; a failure's text is the error
  // value, "command <name> not found" for a name outside the table.
  Result<nlohmann::ordered_json> run(const std::string& name);

  // Whether a command is called exactly `name`.
  static bool has(const std::string& name);
  // Every command's name, in the table's order.
  static std::vector<std::string_view> names();

 private:
  System& system_;
};

// A handler for the bridge that runs the command in `table`, which must
// outlive it, and answers through the reply channel before it returns.
CommandHandler command_handler(CommandTable& table);

}  // namespace fennick
