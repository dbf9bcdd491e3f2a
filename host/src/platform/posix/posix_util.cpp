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

std::vector<std::string> path_candidates(std::string_view path_list, std::string_view program) {
  std::vector<std::string> candidates;
  while (!path_list.empty()) {
    const auto colon = path_list.find(':');
    const auto dir = path_list.substr(0, colon);
    path_list = colon == std::string_view::npos ? std::string_view{} : path_list.substr(colon + 1);
    if (dir.empty()) continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate.push_back('/');
    candidate += program;
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

}  // namespace fennick
