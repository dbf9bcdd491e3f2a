#include "probes/cpu_name.h"

#include "probes/regex.h"
#include "probes/white_space.h"

namespace fennick {

namespace {

std::string remove_all(std::string_view text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
    out.append(text.substr(from, at - from));
    from = at + what.size();
  }
  out.append(text.substr(from));
  return out;
}

bool matches(const Result<Regex>& regex, std::string_view subject) {
  return regex.ok() && regex.value().find(subject).has_value();
}

}  // namespace

std::string clean_cpu_name(std::string_view text) {
  std::string name = remove_all(trim_white_space(text), "Name");
  name = remove_all(name, "-");
  name = remove_all(name, ":");
  return std::string(trim_white_space(name));
}

bool cpu_name_qualifies(std::string_view cleaned_name) {
  // Compiled once: a search on a shared pattern keeps its state to itself.
  static const Result<Regex> intel = Regex::compile(kIntelPattern);
  static const Result<Regex> ryzen = Regex::compile(kRyzenPattern);
  return matches(intel, cleaned_name) || matches(ryzen, cleaned_name);
}

}  // namespace fennick
