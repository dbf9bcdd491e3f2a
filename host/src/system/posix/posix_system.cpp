#include "system/posix/posix_system.h"

#include "platform/posix/process.h"
#include "platform/posix/strays.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace fennick {

namespace {

struct Pipe {
  Fd read;
  Fd write;
};

// Keeps a pipe end off 0, 1 and 2: when this process was started with a
// standard stream closed, a pipe could land there and be clobbered by the
// child's own redirections before it is duplicated.
Result<Fd> above_standard_streams(Fd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return system_failure(errno);
  return Fd(moved);
}

// Close-on-exec from birth, so a child started meanwhile by another thread
// never holds our write end open and keeps us waiting for an end of file.
Result<Pipe> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return system_failure(errno);
  auto read_end = above_standard_streams(Fd(fds[0]));
  auto write_end = above_standard_streams(Fd(fds[1]));
  if (!read_end) return read_end.failure();
  if (!write_end) return write_end.failure();
  return Pipe{std::move(read_end).value(), std::move(write_end).value()};
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll(); 0 once it has passed.
int ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// How a wait for the child came to an end.
enum class Waited { kDone, kOutOfTime, kStopped };

// Reads both pipes until both report end of file, whichever has data first,
// so a child blocked writing to one of them is always served. When the child
// ends first, its group goes with it (see ChildProcess::poll_exit), and so do
// the strays it left in sessions of their own, so that a background child
// that still holds a pipe never keeps the call waiting.
// Ends early when the deadline comes or `stop_fd` becomes readable.
Result<Waited> drain(ChildProcess& child, const StrayCatcher& strays, Fd out, Fd err, int stop_fd,
                     Clock::time_point deadline, std::pair<std::string, std::string>& captured) {
  std::array<pollfd, 4> watched{
      {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {child.exit_fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&captured.first, &captured.second};
  std::array<char, 65536> buffer;  // read() fills it; zeroing 64 KiB per child cost more than our own work
  int open_streams = 2;
  while (open_streams > 0) {
    const int woke = ::poll(watched.data(), watched.size(), ms_until(deadline));
    if (woke < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (woke == 0) return Waited::kOutOfTime;
    if (watched[3].revents != 0) return Waited::kStopped;
    const int were_open = open_streams;
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      // With every writer gone, what is left is read now, and the end with
      // it, rather than after another wait.
      const bool writers_gone = (watched[i].revents & POLLHUP) != 0;
      for (;;) {
        const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
        if (got > 0) {
          sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
          if (writers_gone) continue;
        } else if (got == 0) {
          watched[i].fd = -1;  // poll() skips negative descriptors
          --open_streams;
        } else if (errno != EINTR && errno != EAGAIN) {
          return system_failure(errno);
        }
        break;
      }
    }
    if (were_open == 2 && open_streams == 1 && watched[2].fd >= 0 && watched[2].revents == 0) {
      // One stream has just ended, most often because the child is ending:
      // on a shared processor it finishes that (the other stream's end, then
      // its own) before we look again, instead of waking us for each.
      ::sched_yield();
    }
    if (watched[2].fd >= 0 && watched[2].revents != 0) {
      // What left the group may hold a pipe too. With both at their end
      // there is nothing to free: the caller's own look comes soon enough.
      if (child.poll_exit() && open_streams > 0) strays.end_strays();
      watched[2].fd = -1;
    }
  }
  return Waited::kDone;
}

// Waits for the child to end after it closed its outputs; its wait status,
// or why there is none.
std::pair<Waited, int> wait_exit(ChildProcess& child, int stop_fd, Clock::time_point deadline) {
  for (;;) {
    if (const auto status = child.poll_exit()) return {Waited::kDone, *status};
    const int left = ms_until(deadline);
    if (left == 0) return {Waited::kOutOfTime, 0};
    if (child.exit_fd() < 0) {
      // Without a descriptor for its end, it is looked at in short steps.
      pollfd stop{stop_fd, POLLIN, 0};
      if (::poll(&stop, 1, std::min(left, 20)) > 0) return {Waited::kStopped, 0};
      continue;
    }
    std::array<pollfd, 2> watched{{{child.exit_fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), left) > 0 && watched[1].revents != 0) return {Waited::kStopped, 0};
  }
}

}  // namespace

NativeSystem::NativeSystem(std::chrono::milliseconds time_limit)
    : time_limit_(time_limit), stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

NativeSystem::~NativeSystem() {
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void NativeSystem::stop() {
  stopped_.store(true);
  const std::uint64_t one = 1;
  if (stop_fd_ >= 0) (void)!::write(stop_fd_, &one, sizeof one);
}

Result<ProcessOutput> NativeSystem::run_hidden(const std::string& program, const std::vector<std::string>& args) {
  if (stopped_.load()) return Failure{std::string(kStopped)};
  const char* path_env = std::getenv("PATH");
  auto path = find_program(program, path_env != nullptr ? path_env : "");
  if (!path) return path.failure();

  auto out = make_pipe();
  if (!out) return out.failure();
  auto err = make_pipe();
  if (!err) return err.failure();

  Launch launch;
  launch.executable = path.value();
  launch.args = args;
  launch.out = out.value().write.get();
  launch.err = err.value().write.get();
  // Declared before the child, so that it looks for strays once the child is
  // gone, however the call ends.
  StrayCatcher strays;
  auto started = ChildProcess::start(launch);
  if (!started) return started.failure();
  strays.started(started.value().pid());
  // Out of time or given up on, the child's owner ends its whole group on
  // the way out; once the child has ended, so does the group.
  ChildProcess child = std::move(started).value();

  // Our copies of the write ends must go, or the reads below never see EOF.
  out.value().write.reset();
  err.value().write.reset();

  const auto deadline = Clock::now() + time_limit_;

  // Out of time or stopped, `child` ends its group on the way out.
  std::pair<std::string, std::string> captured;
  auto drained =
      drain(child, strays, std::move(out.value().read), std::move(err.value().read), stop_fd_, deadline, captured);
  if (!drained) return drained.failure();
  const auto [waited, wait_status] =
      drained.value() == Waited::kDone ? wait_exit(child, stop_fd_, deadline) : std::pair{drained.value(), 0};
  if (waited == Waited::kStopped) return Failure{std::string(kStopped)};
  if (waited == Waited::kOutOfTime) return time_limit_failure(time_limit_);
  const std::optional<int> status = wait_status;

  ProcessOutput result;
  if (WIFEXITED(*status)) {
    result.exit_code = static_cast<std::uint32_t>(WEXITSTATUS(*status));
  } else if (WIFSIGNALED(*status)) {
    result.exit_code = static_cast<std::uint32_t>(128 + WTERMSIG(*status));
  } else {
    result.exit_code = static_cast<std::uint32_t>(*status);
  }
  result.out = std::move(captured.first);
  result.err = std::move(captured.second);
  return result;
}

bool NativeSystem::hklm_key_opens(const std::string& /*subkey*/) { return false; }

std::optional<MemoryStatus> NativeSystem::memory_status() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  const auto unit = static_cast<std::uint64_t>(info.mem_unit);
  return MemoryStatus{static_cast<std::uint64_t>(info.totalram) * unit,
                      static_cast<std::uint64_t>(info.freeram) * unit};
}

std::optional<DiskSpace> NativeSystem::disk_space() {
  struct statvfs info {};
  // The root file system, as Windows' figures are those of the volume
  // Windows is on, never the current folder's.
  if (::statvfs("/", &info) != 0) return std::nullopt;
  DiskSpace space;
  space.sectors_per_cluster = 1;
  space.bytes_per_sector = static_cast<std::uint64_t>(info.f_frsize);
  space.free_clusters = static_cast<std::uint64_t>(info.f_bavail);
  space.total_clusters = static_cast<std::uint64_t>(info.f_blocks);
  return space;
}

std::unique_ptr<System> make_native_system() { return std::make_unique<NativeSystem>(); }

}  // namespace fennick
