#include "platform/file_output.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick {
namespace {

Failure failure_for(const std::string& what, DWORD code) {
  return Failure{what + ": " + system_error_text(code), code};
}

}  // namespace

Result<FileOutput> FileOutput::open(const std::string& path) {
  if (path.empty()) return Failure{"no file name given"};
  // A name of this process and moment, drawn again should another hold it.
  const std::string stem = path + "." + std::to_string(GetCurrentProcessId()) + "-";
  for (ULONGLONG attempt = GetTickCount64(), tries = 0; tries < 100; ++attempt, ++tries) {
    const std::string temporary = stem + std::to_string(attempt % 1000000) + ".tmp";
    const Handle file(
        CreateFileW(widen(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return FileOutput(path, temporary);
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return failure_for("cannot write to the folder of " + path, error);
    }
  }
  return Failure{"cannot write to the folder of " + path + ": no free temporary name"};
}

FileOutput::FileOutput(FileOutput&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)) {
  other.temporary_.clear();
}

FileOutput::~FileOutput() { discard(); }

void FileOutput::discard() noexcept {
  if (!temporary_.empty()) DeleteFileW(widen(temporary_).c_str());
  temporary_.clear();
}

Result<void> FileOutput::commit(std::string_view contents) {
  if (temporary_.empty()) return Failure{"the file " + target_ + " was already written"};
  {
    const Handle file(CreateFileW(widen(temporary_).c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return failure_for("cannot write " + temporary_, GetLastError());
    while (!contents.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(contents.size() < (1u << 20) ? contents.size() : (1u << 20));
      if (!WriteFile(file.get(), contents.data(), chunk, &written, nullptr) || written == 0) {
        return failure_for("cannot write " + temporary_, GetLastError());
      }
      contents.remove_prefix(written);
    }
    // On the disk, or the server, before it takes the name.
    if (!FlushFileBuffers(file.get())) return failure_for("cannot write " + temporary_, GetLastError());
  }
  // Within one folder this is a rename, on a share too, done by the server.
  if (!MoveFileExW(widen(temporary_).c_str(), widen(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failure_for("cannot rename " + temporary_ + " to " + target_, GetLastError());
  }
  temporary_.clear();
  return {};
}

}  // namespace fennick
