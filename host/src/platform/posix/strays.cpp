#include "platform/posix/strays.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/process.h"

namespace fennick {
namespace {

// The whole of a small /proc file; empty when it cannot be read.
std::string read_small(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[512];
  ssize_t got;
  do {
    got = ::read(fd, buffer, sizeof buffer - 1);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// The process id the kernel gave out last, in this namespace (-1 unknown).
pid_t last_pid() {
  const std::string text = read_small("/proc/sys/kernel/ns_last_pid");
  return text.empty() ? -1 : static_cast<pid_t>(std::strtol(text.c_str(), nullptr, 10));
}

// Whether the id `pid` was given out after `first`, up to `last`, the ids
// going round past their largest value to the smallest.
bool given_after(pid_t pid, pid_t first, pid_t last) {
  if (first <= last) return pid > first && pid <= last;
  return pid > first || pid <= last;
}

// Our children given ids after `first` that ChildProcess::start did not make.
std::vector<pid_t> strays_after(pid_t first, pid_t last) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || !given_after(static_cast<pid_t>(pid), first, last)) continue;
    const std::string stat = read_small(("/proc/" + std::string(entry->d_name) + "/stat").c_str());
    // "pid (name) state ppid ...": the name may hold anything, so the fields
    // are counted from its last parenthesis.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    const long parent = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (parent == self && !started_here(static_cast<pid_t>(pid))) out.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return out;
}

}  // namespace

StrayCatcher::StrayCatcher() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

StrayCatcher::~StrayCatcher() {
  if (program_ > 0) end_strays();
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

void StrayCatcher::end_strays() const {
  const pid_t first = program_;
  // A fork bomb is not followed for ever; anything it still has running goes
  // to init when we stop being the reaper.
  for (int round = 0; round < 64; ++round) {
    const pid_t last = last_pid();
    // Nobody at all was started after the program: nothing can be left (the
    // usual case, and the cheap one).
    if (last == first) return;
    const std::vector<pid_t> strays = strays_after(first, last);
    if (strays.empty()) return;
    for (const pid_t pid : strays) {
      ::kill(-pid, SIGKILL);  // the group it may lead
      ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : strays) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

}  // namespace fennick
