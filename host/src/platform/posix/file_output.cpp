#include "platform/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix/posix_util.h"

namespace fennick {
namespace {

Failure failure_for(const std::string& what, int code) {
  return Failure{what + ": " + system_error_text(code), static_cast<std::uint32_t>(code)};
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Result<FileOutput> FileOutput::open(const std::string& path) {
  if (path.empty()) return Failure{"no file name given"};
  std::vector<char> name(path.begin(), path.end());
  const std::string suffix = ".XXXXXX.tmp";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return failure_for("cannot write to the folder of " + path, errno);
  // mkstemps makes the file for its owner alone; the report gets the mode any
  // new file of this user gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return FileOutput(path, name.data());
}

FileOutput::FileOutput(FileOutput&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)) {
  other.temporary_.clear();
}

FileOutput::~FileOutput() { discard(); }

void FileOutput::discard() noexcept {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

Result<void> FileOutput::commit(std::string_view contents) {
  if (temporary_.empty()) return Failure{"the file " + target_ + " was already written"};
  const Fd fd(::open(temporary_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return failure_for("cannot write " + temporary_, errno);
  while (!contents.empty()) {
    const ssize_t n = ::write(fd.get(), contents.data(), contents.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failure_for("cannot write " + temporary_, n < 0 ? errno : EIO);
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  // On the disk before it takes the name, or a crash could leave an empty file
  // under it.
  if (::fsync(fd.get()) != 0) return failure_for("cannot write " + temporary_, errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return failure_for("cannot rename " + temporary_ + " to " + target_, errno);
  }
  temporary_.clear();
  // The new name, too, made lasting; a folder that cannot be synced loses nothing already written.
  if (const Fd folder(::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder) {
    ::fsync(folder.get());
  }
  return {};
}

}  // namespace fennick
