#include "common/version.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace fennick {
namespace {

// The number a version part stands for; text that is not one counts as 0.
std::uint64_t part_value(std::string_view part) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  return error == std::errc() && end == part.data() + part.size() ? value : 0;
}

// Takes the next part off the front of `version`, and the dot after it.
std::string_view next_part(std::string_view& version) {
  const auto dot = version.find('.');
  const std::string_view part = version.substr(0, dot);
  version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
  return part;
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
  // One walk over both: a version of many thousand parts costs no more than
  // its length.
  while (!a.empty() || !b.empty()) {
    const std::uint64_t x = part_value(next_part(a)), y = part_value(next_part(b));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace fennick
