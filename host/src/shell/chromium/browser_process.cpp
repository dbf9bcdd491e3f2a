#include "shell/chromium/browser_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace fennick::chromium {
namespace {

void close_all(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = ::sigabbrev_np(sig);
    return "was killed by signal " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : std::string());
  }
  return "ended (wait status " + std::to_string(status) + ")";
}

Result<BrowserProcess> BrowserProcess::start(const BrowserLaunch& launch) {
  int raw[2][2] = {{-1, -1}, {-1, -1}};
  for (auto& fds : raw) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      const int err = errno;
      for (auto& pair : raw) close_all({pair[0], pair[1]});
      return system_failure("cannot create a pipe", err);
    }
  }
  const Fd to_browser_read(raw[0][0]), from_browser_write(raw[1][1]);
  Fd command(raw[0][1]), answer(raw[1][0]);

  Launch child_launch;
  child_launch.executable = launch.executable;
  child_launch.args = launch.args;
  child_launch.extra = {{to_browser_read.get(), 3}, {from_browser_write.get(), 4}};
  child_launch.ends_with_us = true;
  child_launch.environment = launch.environment;
  if (!launch.quiet) {
    child_launch.out = STDOUT_FILENO;
    child_launch.err = STDERR_FILENO;
  }
  auto child = ChildProcess::start(child_launch);
  if (!child)
    return system_failure("cannot start " + launch.executable, static_cast<int>(child.failure().code.value_or(0)));

  BrowserProcess process;
  process.child_.emplace(std::move(child).value());
  process.command_fd_ = std::move(command);
  process.answer_fd_ = std::move(answer);
  return process;
}

std::optional<int> BrowserProcess::poll_exit() { return child_ ? child_->poll_exit() : std::nullopt; }

std::optional<int> BrowserProcess::stop(int grace_ms) {
  if (!child_) return std::nullopt;
  if (const auto status = child_->wait_for(grace_ms)) return status;
  return child_->kill_group();
}

}  // namespace fennick::chromium
