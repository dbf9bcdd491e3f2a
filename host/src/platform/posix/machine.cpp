#include "platform/machine.h"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>

namespace fennick {

Machine this_machine() {
  Machine machine;
  utsname names{};
  if (::uname(&names) == 0) {
    machine.name = names.nodename;
    machine.os_version = version_triple(names.release);
  }
  // Where the distribution describes itself, the second place a fallback.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    machine.os = os_release_value(text, "PRETTY_NAME");
    if (machine.os.empty()) machine.os = os_release_value(text, "NAME");
    break;
  }
  if (machine.os.empty()) machine.os = "Linux";
  return machine;
}

}  // namespace fennick
