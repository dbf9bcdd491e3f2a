#include "shell/chromium/browser_profile.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace fennick::chromium {

namespace fs = std::filesystem;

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
  if (dir.empty()) return false;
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

void remove_folder_tree(const std::string& dir) noexcept {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

namespace {

constexpr std::string_view kTemporaryPrefix = "fennick-profile-";
constexpr const char* kLockName = "/fennick.lock";

// Our lock on a profile folder, held for as long as the descriptor is open;
// an empty one when another holds it or it cannot be made.
Fd lock_folder(const std::string& dir) {
  Fd lock(::open((dir + kLockName).c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) lock.reset();
  return lock;
}

// Temporary profiles that earlier runs left behind (a killed check, a
// machine switched off), as the Windows build sweeps its own: only ours,
// only with a lock nobody holds. One without a lock file may be a run's
// that has only just made it, and stays.
void sweep_stale_profiles(const fs::path& temp) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(temp, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kTemporaryPrefix)) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    const std::string dir = entry.path().string();
    if (::access((dir + kLockName).c_str(), F_OK) != 0) continue;
    const Fd lock = lock_folder(dir);
    if (!lock) continue;
    remove_folder_tree(dir);
  }
}

}  // namespace

Result<Profile> Profile::take(const std::string& wanted) {
  Profile profile;
  if (!wanted.empty()) {
    // Our own lock decides between two of our instances started together,
    // before either browser has taken the profile's singleton lock.
    std::error_code ec;
    fs::create_directories(wanted, ec);
    if (!ec) profile.lock_ = lock_folder(wanted);
    if (profile.lock_ && !profile_in_use(wanted)) {
      profile.dir_ = wanted;
      return profile.with_browser_temp();
    }
    profile.lock_.reset();
  }
  // A second instance, or no usable profile folder: a browser of its own on a
  // throwaway profile, so that it opens its own window instead of handing the
  // start over to the browser already running.
  const fs::path temp = fs::temp_directory_path();
  sweep_stale_profiles(temp);
  std::string templ = (temp / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(templ.data())) return system_failure("cannot create a browser profile", errno);
  profile.dir_ = templ;
  profile.temporary_.reset(templ);
  profile.lock_ = lock_folder(templ);
  return profile.with_browser_temp();
}

Result<Profile> Profile::with_browser_temp() {
  // The browser's own temporary folder lies in the profile: it goes with a
  // temporary profile, and what a killed browser left in the window's
  // profile is cleared at the next start, under our lock.
  browser_temp_ = dir_ + "/tmp";
  // Unless the browser could not start there: it makes its socket at
  // <folder>/.org.chromium.Chromium.XXXXXX/SingletonSocket, and a socket's
  // address holds at most 107 bytes. With a profile that deep (a long
  // TMPDIR or home) it keeps its files where it does by default; a killed
  // browser may leave its folder there.
  constexpr std::size_t kSocketTail = std::string_view("/.org.chromium.Chromium.XXXXXX/SingletonSocket").size();
  if (browser_temp_.size() + kSocketTail > sizeof(sockaddr_un::sun_path) - 1) {
    browser_temp_ = "/tmp";
    return std::move(*this);
  }
  std::error_code ec;
  fs::remove_all(browser_temp_, ec);
  fs::create_directory(browser_temp_, ec);
  if (ec) return system_failure("cannot create the browser's temporary folder " + browser_temp_, ec.value());
  return std::move(*this);
}

}  // namespace fennick::chromium
