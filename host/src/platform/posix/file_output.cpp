#include "platform/file_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix/posix_util.h"

namespace fennick {
namespace {

Failure failure_for(const std::string& what, int code) {
  return Failure{what + ": " + system_error_text(code), FailureKind::kOther, static_cast<std::uint32_t>(code)};
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether `path` still names the file open as `fd`.
bool names(const std::string& path, int fd) {
  struct stat by_name {
  }, by_fd{};
  return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
         by_name.st_ino == by_fd.st_ino;
}

// Removes the temporary files in `folder` that no process holds: those a
// killed run left. One held by a running check (here or on another machine
// of a share) cannot be locked and stays; one that cannot be opened is
// somebody else's and stays too.
void sweep(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_output_temporary(entry->d_name)) found.push_back(folder + "/" + entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& path : found) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (names(path, fd.get())) ::unlink(path.c_str());
  }
}

}  // namespace

Result<FileOutput> FileOutput::open(const std::string& path) {
  if (path.empty()) return Failure{"no file name given"};
  if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Failure{"cannot write " + path + ": it is a folder, not a file", FailureKind::kOther,
                   static_cast<std::uint32_t>(EISDIR)};
  }
  sweep(folder_of(path));
  const std::string pattern = path + std::string(kTemporaryMark) + "XXXXXX" + std::string(kTemporaryEnd);
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    Fd fd(::mkostemps(name.data(), static_cast<int>(kTemporaryEnd.size()), O_CLOEXEC));
    if (!fd) return failure_for("cannot write to the folder of " + path, errno);
    // Held from here on. Another run's sweep may have taken the file in the
    // moment before the lock: then it is gone from the folder, and a new one
    // is made. (A file system without locks holds nothing, and sweeps nothing.)
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    if (!names(name.data(), fd.get())) continue;
    // mkostemps makes the file for its owner alone; the report gets the mode
    // any new file of this user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), 0666 & ~mask);
    return FileOutput(path, name.data(), fd.release());
  }
  return Failure{"cannot write to the folder of " + path + ": its temporary files keep disappearing"};
}

void FileOutput::let_go() noexcept {
  if (held_ >= 0) ::close(static_cast<int>(held_));
  held_ = -1;
}

void FileOutput::discard() noexcept {
  // Removed while still held, so that no sweep of another run can mistake it.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  let_go();
}

Result<void> FileOutput::commit(std::string_view contents) {
  if (temporary_.empty() || held_ < 0) return Failure{"the file " + target_ + " was already written"};
  const int fd = static_cast<int>(held_);
  while (!contents.empty()) {
    const ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failure_for("cannot write " + temporary_, n < 0 ? errno : EIO);
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  // On the disk before it takes the name, or a crash could leave an empty file
  // under it.
  if (::fsync(fd) != 0) return failure_for("cannot write " + temporary_, errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int code = errno;
    Failure failed = failure_for("cannot rename " + temporary_ + " to " + target_, code);
    if (::unlink(temporary_.c_str()) != 0) {
      failed.message +=
          "; the document is left in " + temporary_ + ", which could not be removed: " + system_error_text(errno);
    }
    temporary_.clear();
    let_go();
    return failed;
  }
  temporary_.clear();
  let_go();
  // The new name, too, made lasting; a folder that cannot be synced loses nothing already written.
  if (const Fd folder(::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder) {
    ::fsync(folder.get());
  }
  return {};
}

}  // namespace fennick
