#include "platform/posix/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <forward_list>
#include <mutex>
#include <set>
#include <span>
#include <thread>

extern char** environ;  // NOLINT: the process environment, as POSIX declares it

namespace fennick {
namespace {

// 0 when `path` is a regular file we may execute; otherwise why not, with
// anything missing or not a file reported as ENOENT.
int check_candidate(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return ENOENT;
  if (::access(path.c_str(), X_OK) != 0) return errno;
  return 0;
}

// Ends the group led by `pid` (also once the leader is reaped: the kernel
// keeps the number for the group while any member lives).
void kill_group_of(pid_t pid) noexcept { ::kill(-pid, SIGKILL); }

// The children started here that have not been reaped yet.
std::mutex g_started_mutex;
std::set<pid_t> g_started;

void note_reaped(pid_t pid) noexcept {
  const std::lock_guard lock(g_started_mutex);
  g_started.erase(pid);
}

// `value` of a PATH with only its absolute entries: an empty or relative
// one would make a child's own lookups depend on the folder it stands in.
std::string absolute_entries(std::string_view value) {
  std::string out;
  while (!value.empty()) {
    const auto colon = value.find(':');
    const std::string_view entry = value.substr(0, colon);
    value = colon == std::string_view::npos ? std::string_view{} : value.substr(colon + 1);
    if (entry.empty() || entry.front() != '/') continue;
    if (!out.empty()) out.push_back(':');
    out.append(entry);
  }
  return out;
}

// What a child needs up to exec, all of it prepared by the parent (a
// vfork-style child reads it in the parent's own memory).
struct SpawnPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  int in, out, err;
  const std::pair<int, int>* extra;
  std::size_t extra_count;
  int error;  // written by the child when it cannot go on
};

// A system call for the child below: its result, or minus the error number.
// Every argument goes as a full word, as the kernel reads it.
__attribute__((no_sanitize("address", "undefined"))) long raw_call(long number, long a, long b = 0, long c = 0,
                                                                   long d = 0) {
  const long r = ::syscall(number, a, b, c, d);
  return r < 0 ? -errno : r;
}

// A pointer as such a word.
__attribute__((no_sanitize("address", "undefined"))) long word(const void* pointer) {
  return reinterpret_cast<long>(pointer);
}

// The child's side, up to exec, for either way of starting it: a new group,
// every signal at its default and none blocked, the descriptors in place,
// and "/" as its folder. The error number when it cannot go on (exec
// returns only then). Raw system calls only: in a vfork-style child it runs
// in the parent's memory, on a stack of its own, while the parent's thread
// waits, so no library's state may change under the parent's feet and
// nothing on that stack may be one a sanitizer tracks (only errno changes,
// the waiting thread's, which reads none after a start); in a copy of us it
// is async-signal-safe, as that copy needs.
__attribute__((no_sanitize("address", "undefined"))) int become_program(const SpawnPlan& plan) {
  long r = raw_call(SYS_setpgid, 0, 0);
  // A zeroed kernel sigaction is SIG_DFL with no flags and an empty mask,
  // whatever its layout; SIGKILL and SIGSTOP refuse it and need nothing.
  static const unsigned long kZeroes[8] = {};
  for (int sig = 1; r >= 0 && sig < NSIG; ++sig) raw_call(SYS_rt_sigaction, sig, word(kZeroes), 0, NSIG / 8);
  if (r >= 0) r = raw_call(SYS_dup3, plan.in, 0, 0);
  if (r >= 0) r = raw_call(SYS_dup3, plan.out, 1, 0);
  if (r >= 0) r = raw_call(SYS_dup3, plan.err, 2, 0);
  for (std::size_t i = 0; r >= 0 && i < plan.extra_count; ++i) {
    r = raw_call(SYS_dup3, plan.extra[i].first, plan.extra[i].second, 0);
  }
  if (r >= 0) r = raw_call(SYS_chdir, word("/"));
  if (r >= 0) r = raw_call(SYS_rt_sigprocmask, SIG_SETMASK, word(kZeroes), 0, NSIG / 8);
  if (r >= 0) r = raw_call(SYS_execve, word(plan.path), word(plan.argv), word(plan.envp));
  return static_cast<int>(-r);
}

// A vfork-style child: what fails is left in the plan for the parent.
__attribute__((no_sanitize("address", "undefined"))) int spawn_child(void* arg) {
  auto* plan = static_cast<SpawnPlan*>(arg);
  plan->error = become_program(*plan);
  ::syscall(SYS_exit, 127);
  return 127;
}

// Starts the child the way posix_spawn does, without copying this process:
// it shares our memory and runs on `stack` until exec, while this thread
// waits for it. Signals are blocked meanwhile, so that no handler of ours
// runs on the child's side. The pid and a descriptor for its end (-1 where
// the kernel has none), or the error number.
int spawn(SpawnPlan& plan, std::span<char> stack, pid_t& pid, int& exit_fd) {
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  plan.error = 0;
  int pidfd = -1;
  // The stack grows down on every machine this builds for.
  char* top = stack.data() + stack.size();
  pid = ::clone(spawn_child, top, CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &plan, &pidfd);
  if (pid < 0 && errno == EINVAL) {
    // A kernel from before descriptors for processes.
    pidfd = -1;
    pid = ::clone(spawn_child, top, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  }
  const int clone_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return clone_error;
  if (plan.error != 0) {
    // It ended before exec, and was the group it led.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (pidfd >= 0) ::close(pidfd);
    return plan.error;
  }
  exit_fd = pidfd;
  return 0;
}

}  // namespace

bool started_here(pid_t pid) {
  const std::lock_guard lock(g_started_mutex);
  return g_started.count(pid) > 0;
}

Result<std::string> find_program(std::string_view name, std::string_view path_list) {
  if (name.empty()) return Failure{std::string(kProgramNotFound)};
  if (name.find('/') != std::string_view::npos) {
    if (name.front() != '/') return Failure{std::string(kProgramNotFound)};
    const int error = check_candidate(std::string(name));
    if (error == 0) return std::string(name);
    if (error != ENOENT) return system_failure(error);
    return Failure{std::string(kProgramNotFound)};
  }
  // PATH's absolute entries in order, each looked at only until one holds
  // the program.
  int refusal = 0;
  std::string candidate;
  while (!path_list.empty()) {
    const auto colon = path_list.find(':');
    const auto folder = path_list.substr(0, colon);
    path_list = colon == std::string_view::npos ? std::string_view{} : path_list.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;
    candidate.assign(folder);
    if (candidate.back() != '/') candidate.push_back('/');
    candidate += name;
    const int error = check_candidate(candidate);
    if (error == 0) return candidate;
    if (error != ENOENT && refusal == 0) refusal = error;
  }
  if (refusal != 0) return system_failure(refusal);
  return Failure{std::string(kProgramNotFound)};
}

void ChildProcess::GroupTraits::release(pid_t pid) noexcept {
  kill_group_of(pid);
  kill_and_reap(pid);
  note_reaped(pid);
}

Result<ChildProcess> ChildProcess::start(const Launch& launch) {
  // Every child's standard input, and its outputs by default: opened once,
  // or for this child alone if that first open failed.
  static const Fd kept_null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  Fd own_null;
  if (!kept_null) {
    own_null.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!own_null) return system_failure(errno);
  }
  const Fd& null_fd = kept_null ? kept_null : own_null;

  // A descriptor the child is to get must not stand where another one is to
  // go (or it would be overwritten by the move into place before its own):
  // any that does is first copied above all the child's numbers.
  int highest = 2;
  for (const auto& [ours, theirs] : launch.extra) highest = std::max(highest, theirs);
  std::vector<Fd> staged;
  const auto stage = [&](int fd) {
    if (fd > highest) return fd;
    staged.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, highest + 1));
    return staged.back().get();
  };
  const int in = stage(null_fd.get());
  const int out = stage(launch.out >= 0 ? launch.out : null_fd.get());
  const int err = stage(launch.err >= 0 ? launch.err : null_fd.get());
  std::vector<std::pair<int, int>> extra;
  for (const auto& [ours, theirs] : launch.extra) extra.emplace_back(stage(ours), theirs);
  for (const Fd& fd : staged) {
    if (!fd) return system_failure(errno);
  }

  // exec takes non-const pointers but writes through none of them (here and
  // in the environment below).
  std::vector<char*> argv;
  argv.reserve(launch.args.size() + 2);
  argv.push_back(const_cast<char*>(launch.executable.c_str()));
  for (const auto& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Our environment with the launch's changes, without a copy of either.
  std::size_t entries = 0;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) ++entries;
  std::vector<char*> envp;
  envp.reserve(entries + launch.environment.size() + 1);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const auto replaced = [entry = *e](const std::string& change) {
      const std::size_t name = change.find('=');
      return name != std::string::npos && std::strncmp(entry, change.c_str(), name + 1) == 0;
    };
    if (std::none_of(launch.environment.begin(), launch.environment.end(), replaced)) envp.push_back(*e);
  }
  for (const auto& change : launch.environment) envp.push_back(const_cast<char*>(change.c_str()));
  std::forward_list<std::string> paths;  // stays in place as it grows
  for (char*& entry : envp) {
    if (std::strncmp(entry, "PATH=", 5) != 0) continue;
    entry = paths.emplace_front("PATH=" + absolute_entries(entry + 5)).data();
  }
  envp.push_back(nullptr);
  SpawnPlan plan{argv[0], argv.data(), envp.data(), in, out, err, extra.data(), extra.size(), 0};
  if (!launch.ends_with_us) {
    // The common case, and the one a check runs five times: no copy of us.
    pid_t pid = -1;
    int exit_fd = -1;
    {
      // Noted before anyone may look: a search for strays never takes it for
      // one. The lock also keeps the one stack for children to one at a time.
      const std::lock_guard lock(g_started_mutex);
      alignas(64) static std::array<char, 64 * 1024> stack;
      if (const int error = spawn(plan, stack, pid, exit_fd); error != 0) return system_failure(error);
      g_started.insert(pid);
    }
    ChildProcess child;
    child.pid_ = pid;
    child.group_.reset(pid);
    child.group_ends_with_child_ = launch.group_ends_with_child;
    child.exit_fd_.reset(exit_fd);
    return child;
  }

  // A child that is to end with us needs the parent-death signal, which only
  // a copy of us can ask for before exec. What goes wrong in the copy comes
  // back through this pipe.
  int report_fds[2] = {-1, -1};
  if (::pipe2(report_fds, O_CLOEXEC) != 0) return system_failure(errno);
  const Fd report_read(report_fds[0]);
  Fd report_write(report_fds[1]);
  const int report = report_write.get();
  const pid_t parent = ::getpid();

  std::unique_lock noting(g_started_mutex);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // it died before the line above
    const int error = become_program(plan);
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
  }
  if (pid < 0) return system_failure(errno);
  g_started.insert(pid);
  noting.unlock();
  // The group exists from here on, whichever of us set it first.
  ::setpgid(pid, pid);
  report_write.reset();

  ChildProcess child;
  child.pid_ = pid;
  child.group_.reset(pid);
  child.group_ends_with_child_ = launch.group_ends_with_child;
  child.exit_fd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_errno)) return system_failure(child_errno);
  return child;
}

std::optional<int> ChildProcess::poll_exit() {
  if (!group_) return status_;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_ || (got < 0 && errno == ECHILD)) {
    status_ = got == pid_ ? status : 0;
    // As a job object ends with its last handle on Windows: what the child
    // left running goes with it.
    const pid_t pid = group_.release();
    note_reaped(pid);
    if (group_ends_with_child_) kill_group_of(pid);
  }
  return status_;
}

std::optional<int> ChildProcess::wait_for(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  auto pause = std::chrono::milliseconds(1);
  while (!poll_exit()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (timeout_ms >= 0 && left <= 0) return std::nullopt;
    const int wait_ms = timeout_ms < 0 ? -1 : static_cast<int>(left);
    if (exit_fd_) {
      pollfd p{exit_fd_.get(), POLLIN, 0};
      ::poll(&p, 1, wait_ms);
    } else {
      // Without a descriptor for its end, the child is looked at less and
      // less often.
      std::this_thread::sleep_for(wait_ms < 0 ? pause : std::min(pause, std::chrono::milliseconds(wait_ms)));
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }
  return status_;
}

int ChildProcess::kill_group() {
  if (group_) {
    const pid_t pid = group_.release();
    kill_group_of(pid);
    status_ = kill_and_reap(pid);
    note_reaped(pid);
  }
  return status_.value_or(0);
}

}  // namespace fennick
