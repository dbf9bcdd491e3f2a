#pragma once
// A file that is written whole or not at all, for a report that a collector
// reads from a share while other machines still write theirs: the text goes
// to a temporary file in the target's folder, which then takes the target's
// name in one rename, so a reader sees the old file or the new one, never half.
#include <string>
#include <string_view>

#include "common/result.h"

namespace fennick {

class FileOutput {
 public:
  // Makes the temporary file beside `path` (named after it, ending in .tmp)
  // at once, so a folder that cannot be written to is known before any work
  // is done. The failure names the system's reason.
  static Result<FileOutput> open(const std::string& path);

  FileOutput(FileOutput&& other) noexcept;
  FileOutput& operator=(FileOutput&&) = delete;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  // Removes the temporary file unless it became the target.
  ~FileOutput();

  // Writes `contents` to the temporary file, flushes it to the disk or the
  // server, and renames it over the target (replacing an older one). Once.
  Result<void> commit(std::string_view contents);

  const std::string& temporary_path() const { return temporary_; }

 private:
  FileOutput(std::string target, std::string temporary)
      : target_(std::move(target)), temporary_(std::move(temporary)) {}
  void discard() noexcept;

  std::string target_;
  std::string temporary_;  // empty once committed or handed on
};

}  // namespace fennick
