#include "shell/chromium/browser_process.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/posix/posix_util.h"

namespace fennick::chromium {
namespace {

namespace fs = std::filesystem;

bool is_executable_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

Failure os_error(const std::string& what, int err) {
  Failure failure = system_failure(err);
  failure.message = what + ": " + failure.message;
  return failure;
}

int dup_high(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 10); }

void close_all(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

std::optional<std::string> find_chromium(const std::string& path) {
  for (const char* name : kChromiumNames) {
    for (const std::string& candidate : path_candidates(path, name)) {
      if (is_executable_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::string default_user_data_dir(const std::string& identifier) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/" + identifier;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') home = pw->pw_dir;
  }
  if (!home || home[0] != '/') return {};
  return std::string(home) + "/.local/share/" + identifier;
}

bool profile_in_use(const std::string& dir) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink((dir + "/SingletonLock").c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string lock(target, static_cast<std::size_t>(n));  // "<hostname>-<pid>"
  const auto dash = lock.rfind('-');
  if (dash == std::string::npos) return false;
  char host[HOST_NAME_MAX + 1] = {};
  ::gethostname(host, sizeof host - 1);
  if (lock.substr(0, dash) != host) return true;  // another machine's lock on a shared home: keep out
  const long pid = std::strtol(lock.c_str() + dash + 1, nullptr, 10);
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// --- Profile -----------------------------------------------------------------

void Profile::TemporaryFolderTraits::release(const std::string& dir) noexcept {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

Result<Profile> Profile::take(const std::string& wanted) {
  Profile profile;
  if (!wanted.empty()) {
    // Our own lock decides between two of our instances started together,
    // before either browser has taken the profile's singleton lock.
    std::error_code ec;
    fs::create_directories(wanted, ec);
    if (!ec) profile.lock_.reset(::open((wanted + "/fennick.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
    if (profile.lock_ && ::flock(profile.lock_.get(), LOCK_EX | LOCK_NB) == 0 && !profile_in_use(wanted)) {
      profile.dir_ = wanted;
      return profile;
    }
  }
  // A second instance, or no usable profile folder: a browser of its own on a
  // throwaway profile, so that it opens its own window instead of handing the
  // start over to the browser already running.
  std::string templ = (fs::temp_directory_path() / "fennick-profile-XXXXXX").string();
  if (!::mkdtemp(templ.data())) return os_error("cannot create a browser profile", errno);
  profile.dir_ = templ;
  profile.temporary_.reset(templ);
  return profile;
}

// --- BrowserProcess -------------------------------------------------------------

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
  int raw[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  for (auto& fds : raw) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      const int err = errno;
      for (auto& pair : raw) close_all({pair[0], pair[1]});
      return os_error("cannot create a pipe", err);
    }
  }
  Fd to_browser_read(raw[0][0]), command(raw[0][1]), answer(raw[1][0]), from_browser_write(raw[1][1]);
  Fd exec_error_read(raw[2][0]), exec_error_write(raw[2][1]);
  // The child's ends must not collide with 3 and 4 while they are moved there.
  const Fd child_in(dup_high(to_browser_read.get()));
  const Fd child_out(dup_high(from_browser_write.get()));
  const Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  to_browser_read.reset();
  from_browser_write.reset();

  std::vector<std::string> args = launch.args;
  args.insert(args.begin(), launch.executable);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool quiet = launch.quiet;
  const int in = child_in.get(), out = child_out.get(), null = null_fd.get(), report = exec_error_write.get();

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (null >= 0) {
      ::dup2(null, 0);
      if (quiet) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
    }
    if (in < 0 || out < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0) {
      const int err = errno;
      (void)!::write(report, &err, sizeof err);
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    const int err = errno;
    (void)!::write(report, &err, sizeof err);
    ::_exit(127);
  }
  if (pid < 0) return os_error("cannot start the browser", errno);
  exec_error_write.reset();

  BrowserProcess process;
  process.pid_ = pid;
  process.child_.reset(pid);
  process.command_fd_ = std::move(command);
  process.answer_fd_ = std::move(answer);

  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(exec_error_read.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    return os_error("cannot start " + launch.executable, child_errno);
  }
  return process;
}

std::optional<int> BrowserProcess::poll_exit() {
  if (!child_) return status_;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) {
    status_ = status;
    (void)child_.release();  // reaped: nothing left to kill
  }
  return status_;
}

std::optional<int> BrowserProcess::stop(int grace_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  while (child_ && !poll_exit() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (child_ && !poll_exit()) status_ = kill_and_reap(child_.release());
  return status_;
}

}  // namespace fennick::chromium
