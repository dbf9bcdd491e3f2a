#pragma once
// Which computer a report comes from, for an administrator who collects the
// reports of many: its name and its operating system, read from the system.
// Nothing else about the machine or its user is read here.
#include <string>
#include <string_view>

namespace fennick {

struct Machine {
  // Windows: the computer name, as %COMPUTERNAME% gives it; Linux: the host name.
  std::string name;
  // Windows: "Windows"; Linux: the distribution's PRETTY_NAME from os-release
  // ("Debian GNU/Linux 12 (bookworm)"), or "Linux" without one.
  std::string os;
  // "major.minor.build": Windows the version the system itself reports (not
  // the one lowered for a program without a compatibility manifest), Linux
  // the kernel's release ("6.1.0" of "6.1.0-18-amd64").
  std::string os_version;
};

// This computer, each member empty when the system would not say.
Machine this_machine();

// The first three numbers of a release text ("6.1.0-18-amd64", "5.15"),
// missing ones as 0: "6.1.0", "5.15.0"; empty when it starts with no number.
std::string version_triple(std::string_view release);

// The value of `key` in an os-release file's text (KEY=value lines, the value
// perhaps quoted with shell escapes); empty when the key is missing.
std::string os_release_value(std::string_view text, std::string_view key);

}  // namespace fennick
