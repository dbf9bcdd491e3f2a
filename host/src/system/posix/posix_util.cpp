#include "system/posix/posix_util.h"

#include <cstdint>
#include <system_error>

namespace fennick {

std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

Failure os_failure(int code) { return Failure{os_error_text(code), static_cast<std::uint32_t>(code)}; }

}  // namespace fennick
