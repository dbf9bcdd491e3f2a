#pragma once
// A file that is written whole or not at all, for a report that a collector
// reads from a share while other machines still write theirs: the text goes
// to a temporary file in the target's folder, which then takes the target's
// name in one rename, so a reader sees the old file or the new one, never half.
//
// The temporary file is named FILE.fennick-XXXXXX.tmp (six letters or digits)
// and is held by its process for as long as it lives: locked (flock) on
// POSIX, open without delete sharing on Windows. A process that dies lets go
// of it, so the next FileOutput opened in the same folder removes every such
// file that nobody holds, whichever machine or run left it there.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"

namespace fennick {

inline constexpr std::string_view kTemporaryMark = ".fennick-";
inline constexpr std::size_t kTemporaryLetters = 6;
inline constexpr std::string_view kTemporaryEnd = ".tmp";

// Whether a file name (without its folder) is one of the temporary files
// this class makes: something, then .fennick-, six letters or digits, .tmp.
constexpr bool is_output_temporary(std::string_view name) {
  const std::size_t tail = kTemporaryMark.size() + kTemporaryLetters + kTemporaryEnd.size();
  if (name.size() <= tail || !name.ends_with(kTemporaryEnd)) return false;
  const std::string_view end = name.substr(name.size() - tail);
  if (!end.starts_with(kTemporaryMark)) return false;
  for (const char c : end.substr(kTemporaryMark.size(), kTemporaryLetters)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

class FileOutput {
 public:
  // Removes the temporary files nobody holds in the folder of `path`, then
  // makes this one's beside `path` at once, so a folder that cannot be
  // written to is known before any work is done. A `path` that names a
  // folder is refused. The failure names the system's reason.
  static Result<FileOutput> open(const std::string& path);

  FileOutput(FileOutput&& other) noexcept
      : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), held_(other.held_) {
    other.temporary_.clear();
    other.held_ = -1;
  }
  FileOutput& operator=(FileOutput&&) = delete;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  // Removes the temporary file unless it became the target.
  ~FileOutput() { discard(); }

  // Writes `contents` to the temporary file, flushes it to the disk or the
  // server, renames it over the target (replacing an older one) and flushes
  // the folder. Once. When the rename fails, the temporary file is removed;
  // should that fail too, the failure names the file that is left and why.
  Result<void> commit(std::string_view contents);

  const std::string& temporary_path() const { return temporary_; }

 private:
  FileOutput(std::string target, std::string temporary, std::intptr_t held)
      : target_(std::move(target)), temporary_(std::move(temporary)), held_(held) {}
  void discard() noexcept;
  void let_go() noexcept;

  std::string target_;
  std::string temporary_;  // empty once committed or handed on
  // The descriptor (POSIX) or handle (Windows) that holds the temporary file; -1 once let go.
  std::intptr_t held_ = -1;
};

}  // namespace fennick
