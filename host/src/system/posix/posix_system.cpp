#include "system/posix/posix_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace fennick {

namespace {

constexpr std::string_view kNotFound = "program not found";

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

class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll(); 0 once it has passed.
int ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// A started child is always reaped: if we give up on it early (a failed read
// or wait, or its time is up), its process group is killed first, so that no
// zombie and nothing it started stays behind.
struct GroupLeaderTraits {
  using type = pid_t;
  static constexpr pid_t empty() noexcept { return -1; }
  static void release(pid_t pid) noexcept {
    ::kill(-pid, SIGKILL);
    kill_and_reap(pid);
  }
};

class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}

  // Nothing when the deadline passes first; the owner then kills it.
  Result<std::optional<std::uint32_t>> wait(Clock::time_point deadline) {
    int status = 0;
    // Readable once the child has ended, where the kernel offers it.
    const Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid_.get(), 0)));
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      const pid_t done = ::waitpid(pid_.get(), &status, WNOHANG);
      if (done == pid_.get()) break;
      if (done < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        if (error == ECHILD) static_cast<void>(pid_.release());  // nothing left to reap
        return system_failure(error);
      }
      if (Clock::now() >= deadline) return std::optional<std::uint32_t>();
      if (ended) {
        pollfd p{ended.get(), POLLIN, 0};
        ::poll(&p, 1, ms_until(deadline));
      } else {
        // Its outputs are closed already, so it is all but gone as a rule;
        // one that lingers is looked at less and less often.
        std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(ms_until(deadline))));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
      }
    }
    static_cast<void>(pid_.release());
    if (WIFEXITED(status)) return std::optional<std::uint32_t>(static_cast<std::uint32_t>(WEXITSTATUS(status)));
    if (WIFSIGNALED(status)) return std::optional<std::uint32_t>(static_cast<std::uint32_t>(128 + WTERMSIG(status)));
    return std::optional<std::uint32_t>(static_cast<std::uint32_t>(status));
  }

 private:
  // Given up on early (a failed read or wait), it is killed and reaped.
  UniqueHandle<GroupLeaderTraits> pid_;
};

// 0 when `path` is a regular file we may execute; otherwise why not, with
// anything missing or not a file reported as ENOENT.
int check_candidate(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return ENOENT;
  if (::access(path.c_str(), X_OK) != 0) return errno;
  return 0;
}

// Like execvp, a file we may not execute does not end the search, but if no
// better one turns up, its refusal is the answer rather than "not found".
Result<std::string> locate(const std::string& program) {
  if (program.empty()) return Failure{std::string(kNotFound)};

  std::vector<std::string> candidates;
  if (program.find('/') != std::string::npos) {
    candidates.push_back(program);
  } else {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) candidates.push_back((self.parent_path() / program).string());
    const char* path_env = std::getenv("PATH");
    for (std::string& candidate : path_candidates(path_env != nullptr ? path_env : "", program)) {
      candidates.push_back(std::move(candidate));
    }
  }

  int refusal = 0;
  for (const auto& candidate : candidates) {
    const int error = check_candidate(candidate);
    if (error == 0) return candidate;
    if (error != ENOENT && refusal == 0) refusal = error;
  }
  if (refusal != 0) return system_failure(refusal);
  return Failure{std::string(kNotFound)};
}

// Reads both pipes until both report end of file, whichever has data first,
// so a child blocked writing to one of them is always served. Nothing when the
// deadline comes first.
Result<std::optional<std::pair<std::string, std::string>>> drain(Fd out, Fd err, Clock::time_point deadline) {
  std::pair<std::string, std::string> captured;
  std::array<pollfd, 2> watched{{{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&captured.first, &captured.second};
  std::array<char, 65536> buffer;  // read() fills it; zeroing 64 KiB per child cost more than our own work
  int open_streams = 2;
  while (open_streams > 0) {
    const int woke = ::poll(watched.data(), watched.size(), ms_until(deadline));
    if (woke < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (woke == 0) return std::optional<std::pair<std::string, std::string>>();
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0) {
        watched[i].fd = -1;  // poll() skips negative descriptors
        --open_streams;
      } else if (errno != EINTR && errno != EAGAIN) {
        return system_failure(errno);
      }
    }
  }
  return std::optional(std::move(captured));
}

}  // namespace

Result<ProcessOutput> PosixSystem::run_hidden(const std::string& program, const std::vector<std::string>& args) {
  auto path = locate(program);
  if (!path) return path.failure();

  auto out = make_pipe();
  if (!out) return out.failure();
  auto err = make_pipe();
  if (!err) return err.failure();

  FileActions actions;
  if (!actions.ok()) return system_failure(ENOMEM);
  SpawnAttributes attributes;
  if (!attributes.ok()) return system_failure(ENOMEM);

  // The child gets /dev/null and the two write ends, nothing else: every other
  // descriptor of ours is close-on-exec.
  int rc = ::posix_spawn_file_actions_adddup2(actions.get(), out.value().write.get(), STDOUT_FILENO);
  if (rc == 0) {
    rc = ::posix_spawn_file_actions_adddup2(actions.get(), err.value().write.get(), STDERR_FILENO);
  }
  if (rc == 0) {
    rc = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (rc != 0) return system_failure(rc);

  // Ignored signals and a blocked mask survive exec; the child should start
  // the way a fresh process does, whatever this process did with SIGPIPE.
  sigset_t all_signals;
  sigset_t no_signals;
  sigfillset(&all_signals);
  sigemptyset(&no_signals);
  rc = ::posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  // A group of its own, led by the child: whatever it starts can be ended
  // together with it.
  if (rc == 0) rc = ::posix_spawnattr_setpgroup(attributes.get(), 0);
  if (rc == 0) {
    rc = ::posix_spawnattr_setflags(
        attributes.get(), static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
  }
  if (rc != 0) return system_failure(rc);

  std::string argv0 = program;
  std::vector<std::string> owned_args = args;
  std::vector<char*> argv;
  argv.reserve(owned_args.size() + 2);
  argv.push_back(argv0.data());
  for (auto& arg : owned_args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  rc = ::posix_spawn(&pid, path.value().c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (rc != 0) return system_failure(rc);
  // Out of time, the child's owner ends its whole group on the way out.
  Child child(pid);

  // Our copies of the write ends must go, or the reads below never see EOF.
  out.value().write.reset();
  err.value().write.reset();

  if (started_) started_();
  const auto deadline = Clock::now() + time_limit_;

  auto captured = drain(std::move(out.value().read), std::move(err.value().read), deadline);
  if (!captured) return captured.failure();
  if (!captured.value()) return time_limit_failure(time_limit_);

  auto exit_code = child.wait(deadline);
  if (!exit_code) return exit_code.failure();
  if (!exit_code.value()) return time_limit_failure(time_limit_);

  ProcessOutput result;
  result.exit_code = *exit_code.value();
  result.out = std::move(captured.value()->first);
  result.err = std::move(captured.value()->second);
  return result;
}

bool PosixSystem::hklm_key_opens(const std::string& /*subkey*/) { return false; }

std::optional<MemoryStatus> PosixSystem::memory_status() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  const auto unit = static_cast<std::uint64_t>(info.mem_unit);
  return MemoryStatus{static_cast<std::uint64_t>(info.totalram) * unit,
                      static_cast<std::uint64_t>(info.freeram) * unit};
}

std::optional<DiskSpace> PosixSystem::disk_space() {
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

std::unique_ptr<System> make_platform_system() { return std::make_unique<PosixSystem>(); }

}  // namespace fennick
