#include "platform/machine.h"

namespace fennick {

std::string version_triple(std::string_view release) {
  std::string out;
  std::size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    const std::size_t start = at;
    while (at < release.size() && release[at] >= '0' && release[at] <= '9') ++at;
    if (at == start) {
      if (part == 0) return {};
      out.append(".0");
      continue;
    }
    if (part > 0) out.push_back('.');
    out.append(release.substr(start, at - start));
    // Only a dot followed by a digit continues the version.
    if (at + 1 < release.size() && release[at] == '.' && release[at + 1] >= '0' && release[at + 1] <= '9') {
      ++at;
    } else {
      at = release.size();
    }
  }
  return out;
}

std::string os_release_value(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view value = line.substr(key.size() + 1);
    if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::string(value);
    // Quoted as a shell would: single quotes take everything literally,
    // double quotes let a backslash escape $ " \ and `.
    const char quote = value.front();
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
      const char c = value[i];
      if (c == quote) break;
      if (quote == '"' && c == '\\' && i + 1 < value.size()) {
        const char next = value[i + 1];
        if (next == '$' || next == '"' || next == '\\' || next == '`') {
          out.push_back(next);
          ++i;
          continue;
        }
      }
      out.push_back(c);
    }
    return out;
  }
  return {};
}

}  // namespace fennick
