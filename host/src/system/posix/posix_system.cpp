#include "system/posix/posix_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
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

class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}

  Result<std::uint32_t> wait() {
    int status = 0;
    while (::waitpid(pid_.get(), &status, 0) < 0) {
      if (errno != EINTR) {
        const int error = errno;
        if (error == ECHILD) static_cast<void>(pid_.release());  // nothing left to reap
        return system_failure(error);
      }
    }
    static_cast<void>(pid_.release());
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return static_cast<std::uint32_t>(128 + WTERMSIG(status));
    return static_cast<std::uint32_t>(status);
  }

 private:
  // Given up on early (a failed read or wait), it is killed and reaped.
  OwnedChild pid_;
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
// so a child blocked writing to one of them is always served.
Result<std::pair<std::string, std::string>> drain(Fd out, Fd err) {
  std::pair<std::string, std::string> captured;
  std::array<pollfd, 2> watched{{{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&captured.first, &captured.second};
  std::array<char, 65536> buffer;  // read() fills it; zeroing 64 KiB per child cost more than our own work
  int open_streams = 2;
  while (open_streams > 0) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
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
  return captured;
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
  if (rc == 0) {
    rc = ::posix_spawnattr_setflags(attributes.get(),
                                    static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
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
  Child child(pid);

  // Our copies of the write ends must go, or the reads below never see EOF.
  out.value().write.reset();
  err.value().write.reset();

  auto captured = drain(std::move(out.value().read), std::move(err.value().read));
  if (!captured) return captured.failure();

  auto exit_code = child.wait();
  if (!exit_code) return exit_code.failure();

  ProcessOutput result;
  result.exit_code = exit_code.value();
  result.out = std::move(captured.value().first);
  result.err = std::move(captured.value().second);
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
  if (::statvfs(".", &info) != 0) return std::nullopt;
  DiskSpace space;
  space.sectors_per_cluster = 1;
  space.bytes_per_sector = static_cast<std::uint64_t>(info.f_frsize);
  space.free_clusters = static_cast<std::uint64_t>(info.f_bavail);
  space.total_clusters = static_cast<std::uint64_t>(info.f_blocks);
  return space;
}

std::unique_ptr<System> make_platform_system() { return std::make_unique<PosixSystem>(); }

}  // namespace fennick
