#include "probes/powershell.h"

#include <string>
#include <vector>

namespace fennick {

Result<ProcessOutput> run_powershell(System& system, std::string_view script) {
  return system.run_hidden("powershell", {"-NoProfile", "-Command", std::string(script)});
}

}  // namespace fennick
