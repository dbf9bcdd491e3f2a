#pragma once
// The browser as a child process: where it is, which profile it gets, and the
// process itself with the two pipe ends of its DevTools connection.
#include <sys/types.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "common/result.h"

namespace fennick {

// The browser executable on `path` (colon-separated) under its usual names,
// chromium first.
std::optional<std::string> find_chromium(const std::string& path);

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>; empty when
// neither can be determined.
std::string default_user_data_dir(const std::string& identifier);

// True when a live browser process holds the profile's singleton lock.
bool profile_in_use(const std::string& dir);

// The profile folder a browser runs on: the one asked for while no other
// instance holds it, else a temporary one that goes with this object.
class Profile {
 public:
  static Result<Profile> take(const std::string& wanted);
  Profile(Profile&& other) noexcept;
  Profile& operator=(Profile&& other) noexcept;
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
  ~Profile();

  const std::string& dir() const { return dir_; }

 private:
  Profile() = default;
  void clear();

  std::string dir_;
  bool temporary_ = false;
  int lock_fd_ = -1;
};

struct BrowserLaunch {
  std::string executable;
  std::vector<std::string> args;  // after the executable's name
  bool quiet = false;             // its own output goes to /dev/null
};

// How a process ended, in words: "exited with status N" or "was killed by
// signal N (NAME)".
std::string describe_wait_status(int status);

// A started browser: its pid and our ends of the pipe it reads commands from
// (its fd 3) and writes answers to (its fd 4). The process is ended and
// reaped when the object goes.
class BrowserProcess {
 public:
  static Result<BrowserProcess> start(const BrowserLaunch& launch);
  BrowserProcess(BrowserProcess&& other) noexcept;
  BrowserProcess& operator=(BrowserProcess&& other) noexcept;
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;
  ~BrowserProcess();

  pid_t pid() const { return pid_; }
  // Our ends of the DevTools pipe; the caller takes them over.
  int take_command_fd() { return std::exchange(command_fd_, -1); }
  int take_answer_fd() { return std::exchange(answer_fd_, -1); }
  // Waits up to `grace_ms` for the process to end by itself, then kills it;
  // returns its wait status (nothing if it was already reaped).
  std::optional<int> stop(int grace_ms);
  // The wait status once the process has ended; nothing while it runs.
  std::optional<int> poll_exit();

 private:
  BrowserProcess() = default;
  void close_fds();

  pid_t pid_ = -1;
  int command_fd_ = -1;
  int answer_fd_ = -1;
  std::optional<int> status_;
};

}  // namespace fennick
