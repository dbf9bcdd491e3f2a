#include "shell/chromium/browser_lookup.h"

#include <utility>

#include "platform/posix/process.h"

namespace fennick::chromium {

std::optional<std::string> find_chromium(const std::string& path) {
  for (const char* name : kChromiumNames) {
    if (auto found = find_program(name, path)) return std::move(found).value();
  }
  return std::nullopt;
}

}  // namespace fennick::chromium
