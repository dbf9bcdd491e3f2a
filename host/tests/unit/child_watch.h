#pragma once
// Watching the processes a test's fake programs start: whether one ends, and
// a FIFO through which a child says that it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/posix_util.h"

namespace fennick::testing {

// Whether process `pid` has ended, or ends within `ms` milliseconds: a
// process descriptor becomes readable at its end.
inline bool ends_within(const std::string& pid, int ms) {
  const int raw = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(pid), 0));
  if (raw < 0) return errno == ESRCH;
  const Fd watch(raw);
  pollfd p{watch.get(), POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

// Whether process `pid` has ended, or ends. The bound keeps a survivor from
// holding the suite.
inline bool ends(const std::string& pid) { return ends_within(pid, 60000); }

// A FIFO through which a child says that it runs, with the process id of what
// it started: its first line.
class StartedSignal {
 public:
  explicit StartedSignal(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path_;
    // Read and write: the open does not wait for the child, and reading never
    // sees an end of file before the child has written.
    fd_ = Fd(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
  }

  const std::filesystem::path& path() const { return path_; }

  // The first line the child wrote. The bound only keeps a child that never
  // starts from holding the suite: no verdict rests on it.
  std::string wait() {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    char c = 0;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_.get(), POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      if (::read(fd_.get(), &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    ADD_FAILURE() << "the child never said that it runs";
    return line;
  }

 private:
  std::filesystem::path path_;
  Fd fd_;
};

// Whether process `pid` runs (and is no zombie) at this moment.
inline bool running(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace fennick::testing
