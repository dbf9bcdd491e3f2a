#pragma once
// The browser as a child process, with the two pipe ends of its DevTools
// connection.
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/posix/posix_util.h"
#include "platform/posix/process.h"

namespace fennick::chromium {

struct BrowserLaunch {
  std::string executable;
  std::vector<std::string> args;         // after the executable's name
  bool quiet = false;                    // its own output goes to /dev/null
  std::vector<std::string> environment;  // "NAME=value" changes to ours
};

// How a process ended, in words: "exited with status N" or "was killed by
// signal N (NAME)".
std::string describe_wait_status(int status);

// A started browser: its pid and our ends of the pipe it reads commands from
// (its fd 3) and writes answers to (its fd 4). The process and its group are
// ended and reaped when the object goes; the kernel ends it (SIGTERM) should
// this process die first.
class BrowserProcess {
 public:
  static Result<BrowserProcess> start(const BrowserLaunch& launch);

  // Our ends of the DevTools pipe; the caller takes them over.
  Fd take_command_fd() { return std::move(command_fd_); }
  Fd take_answer_fd() { return std::move(answer_fd_); }
  // Waits up to `grace_ms` for the process to end by itself, then kills it;
  // returns its wait status (nothing if it was already reaped).
  std::optional<int> stop(int grace_ms);
  // The wait status once the process has ended; nothing while it runs.
  std::optional<int> poll_exit();

 private:
  BrowserProcess() = default;

  std::optional<ChildProcess> child_;  // a group of its own, ended with it
  Fd command_fd_;
  Fd answer_fd_;
};

}  // namespace fennick::chromium
