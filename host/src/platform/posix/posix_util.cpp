#include "platform/posix/posix_util.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace fennick {

std::string system_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

Failure system_failure(int code) {
  return Failure{system_error_text(code), FailureKind::kOther, static_cast<std::uint32_t>(code)};
}

Failure system_failure(const std::string& what, int code) {
  return Failure{what + ": " + system_error_text(code), FailureKind::kOther, static_cast<std::uint32_t>(code)};
}

int kill_and_reap(pid_t pid) noexcept {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace fennick
