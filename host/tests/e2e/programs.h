#pragma once
// The built programs started as a person starts them, for the end-to-end
// tests that watch them as processes: in the background with an environment
// of their own, their browser child, and a scratch folder of the test's.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_handle.h"

namespace fennick::e2e {

using namespace std::chrono_literals;

inline const std::string kFennick = std::string(FENNICK_BINARY_DIR) + "/host/fennick";
inline const std::string kCheck = std::string(FENNICK_BINARY_DIR) + "/host/fennick-check";

class Background {
 public:
  // Without `output`, its standard error goes to /dev/null; with it, both its
  // outputs go to output.out and output.err.
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             const std::string& output = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!output.empty()) {
        const int out = ::open((output + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((output + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
      } else if (const int null_fd = ::open("/dev/null", O_WRONLY); null_fd >= 0) {
        // The browser's own chatter (D-Bus, GPU) is no part of what is tested.
        ::dup2(null_fd, 2);
      }
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      // As a shell starts it: the suite's own ignored SIGPIPE is not handed on.
      ::signal(SIGPIPE, SIG_DFL);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    pid_.reset(pid);
  }
  pid_t pid() const { return pid_.get(); }
  // The exit status once the process ends within `timeout`, else -1 (with no
  // time at all: whether it has ended already).
  int wait(std::chrono::milliseconds timeout) {
    if (!pid_) return -1;  // already collected
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
      if (::waitpid(pid_.get(), &status, WNOHANG) == pid_.get()) {
        static_cast<void>(pid_.release());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(50ms);
    }
  }

 private:
  // Asked to end and reaped, unless the test has collected it.
  struct Traits {
    using type = pid_t;
    static constexpr pid_t empty() noexcept { return -1; }
    static void release(pid_t pid) noexcept {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  };
  UniqueHandle<Traits> pid_;
};

inline std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The browser process that a fennick process started.
inline pid_t browser_child(pid_t parent) {
  const std::string children = shell("pgrep -P " + std::to_string(parent));
  return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fennick-profile-* folders in `dir`.
inline std::vector<std::string> temporary_profiles(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().filename().string().starts_with("fennick-profile-")) out.push_back(entry.path());
  }
  return out;
}

// A folder of the test's own, gone afterwards.
struct Scratch {
  explicit Scratch(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "tmp");
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::filesystem::path dir;
};

// Everything in `dir`.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) out.push_back(entry.path());
  return out;
}

}  // namespace fennick::e2e
