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

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "system/posix/posix_system.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;

std::string os_error(const std::string& what, int err) { return what + ": " + os_error_text(err); }

bool is_executable_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

int dup_high(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 10); }

void close_all(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

std::optional<std::string> find_chromium(const std::string& path) {
  for (const char* name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      // An empty entry would mean the current directory: never start a browser from there.
      if (end > start) {
        std::string candidate = path.substr(start, end - start);
        candidate.append("/").append(name);
        if (is_executable_file(candidate)) return candidate;
      }
      start = end + 1;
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

Result<Profile> Profile::take(const std::string& wanted) {
  Profile profile;
  if (!wanted.empty()) {
    // Our own lock decides between two of our instances started together,
    // before either browser has taken the profile's singleton lock.
    std::error_code ec;
    fs::create_directories(wanted, ec);
    int fd = -1;
    if (!ec) fd = ::open((wanted + "/fennick.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    profile.lock_fd_ = fd;
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && !profile_in_use(wanted)) {
      profile.dir_ = wanted;
      return profile;
    }
  }
  // A second instance, or no usable profile folder: a browser of its own on a
  // throwaway profile, so that it opens its own window instead of handing the
  // start over to the browser already running.
  std::string templ = (fs::temp_directory_path() / "fennick-profile-XXXXXX").string();
  if (!::mkdtemp(templ.data())) return Failure{os_error("cannot create a browser profile", errno)};
  profile.dir_ = templ;
  profile.temporary_ = true;
  return profile;
}

Profile::Profile(Profile&& other) noexcept
    : dir_(std::move(other.dir_)),
      temporary_(std::exchange(other.temporary_, false)),
      lock_fd_(std::exchange(other.lock_fd_, -1)) {}

Profile& Profile::operator=(Profile&& other) noexcept {
  if (this != &other) {
    clear();
    dir_ = std::move(other.dir_);
    temporary_ = std::exchange(other.temporary_, false);
    lock_fd_ = std::exchange(other.lock_fd_, -1);
  }
  return *this;
}

Profile::~Profile() { clear(); }

void Profile::clear() {
  if (temporary_) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    temporary_ = false;
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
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
  std::array<int, 2> to_browser{-1, -1}, from_browser{-1, -1}, exec_error{-1, -1};
  for (auto* fds : {&to_browser, &from_browser, &exec_error}) {
    if (::pipe2(fds->data(), O_CLOEXEC) != 0) {
      const int err = errno;
      close_all({to_browser[0], to_browser[1], from_browser[0], from_browser[1], exec_error[0], exec_error[1]});
      return Failure{os_error("cannot create a pipe", err)};
    }
  }
  // The child's ends must not collide with 3 and 4 while they are moved there.
  const int child_in = dup_high(to_browser[0]);
  const int child_out = dup_high(from_browser[1]);
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  close_all({to_browser[0], from_browser[1]});

  std::vector<std::string> args = launch.args;
  args.insert(args.begin(), launch.executable);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool quiet = launch.quiet;

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (null_fd >= 0) {
      ::dup2(null_fd, 0);
      if (quiet) {
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
      }
    }
    if (child_in < 0 || child_out < 0 || ::dup2(child_in, 3) < 0 || ::dup2(child_out, 4) < 0) {
      const int err = errno;
      (void)!::write(exec_error[1], &err, sizeof err);
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    const int err = errno;
    (void)!::write(exec_error[1], &err, sizeof err);
    ::_exit(127);
  }
  const int fork_errno = errno;
  close_all({child_in, child_out, null_fd, exec_error[1]});

  BrowserProcess process;
  process.command_fd_ = to_browser[1];
  process.answer_fd_ = from_browser[0];
  if (pid < 0) {
    ::close(exec_error[0]);
    return Failure{os_error("cannot start the browser", fork_errno)};
  }
  process.pid_ = pid;

  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(exec_error[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  ::close(exec_error[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) return Failure{os_error("cannot start " + launch.executable, child_errno)};
  return process;
}

BrowserProcess::BrowserProcess(BrowserProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      command_fd_(std::exchange(other.command_fd_, -1)),
      answer_fd_(std::exchange(other.answer_fd_, -1)),
      status_(std::exchange(other.status_, std::nullopt)) {}

BrowserProcess& BrowserProcess::operator=(BrowserProcess&& other) noexcept {
  if (this != &other) {
    stop(0);
    close_fds();
    pid_ = std::exchange(other.pid_, -1);
    command_fd_ = std::exchange(other.command_fd_, -1);
    answer_fd_ = std::exchange(other.answer_fd_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

BrowserProcess::~BrowserProcess() {
  stop(0);
  close_fds();
}

void BrowserProcess::close_fds() {
  close_all({command_fd_, answer_fd_});
  command_fd_ = answer_fd_ = -1;
}

std::optional<int> BrowserProcess::poll_exit() {
  if (pid_ <= 0 || status_) return status_;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) status_ = status;
  return status_;
}

std::optional<int> BrowserProcess::stop(int grace_ms) {
  if (pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  while (!poll_exit() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!poll_exit()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
  }
  return status_;
}

}  // namespace fennick
