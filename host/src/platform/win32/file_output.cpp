#include "platform/file_output.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick {
namespace {

Failure failure_for(const std::string& what, DWORD code) {
  return Failure{what + ": " + system_error_text(code), FailureKind::kOther, code};
}

// The folder part of `path` as it is to be put before a name in it: up to
// and with its last separator, the drive of "C:PC.json", or nothing.
std::wstring folder_prefix(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return {};
}

// Six letters or digits that another run, here or on another machine of a
// share, is unlikely to draw in the same moment; CREATE_NEW settles the rest.
std::string letters(ULONGLONG attempt) {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  ULONGLONG x = (static_cast<ULONGLONG>(GetCurrentProcessId()) << 32) ^ static_cast<ULONGLONG>(counter.QuadPart) ^
                (attempt * 0x9E3779B97F4A7C15ull);
  // splitmix64's finish, so that neighbouring inputs give unrelated names
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (std::size_t i = 0; i < kTemporaryLetters; ++i, x /= 36) out.push_back(kDigits[x % 36]);
  return out;
}

// Removes the temporary files in the folder that no process holds open: a
// running check's (here or on another machine of a share) is open without
// delete sharing, so the delete fails for it, and it stays.
void sweep(const std::wstring& prefix) {
  const std::wstring pattern = prefix + L"*" + widen(kTemporaryMark) + L"*" + widen(kTemporaryEnd);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        is_output_temporary(narrow(found.cFileName))) {
      names.push_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::wstring& name : names) DeleteFileW((prefix + name).c_str());
}

}  // namespace

Result<FileOutput> FileOutput::open(const std::string& path) {
  if (path.empty()) return Failure{"no file name given"};
  const std::wstring wide = widen(path);
  if (const DWORD attributes = GetFileAttributesW(wide.c_str());
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // ERROR_DIRECTORY_NOT_SUPPORTED, which MinGW's headers lack.
    constexpr DWORD kIsAFolder = 336;
    return Failure{"cannot write " + path + ": it is a folder, not a file", FailureKind::kOther, kIsAFolder};
  }
  sweep(folder_prefix(wide));
  for (ULONGLONG attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = path + std::string(kTemporaryMark) + letters(attempt) + std::string(kTemporaryEnd);
    // Held open until the rename, shared for reading only: no sweep can
    // delete it while this process lives, and none is kept from it after.
    const HANDLE file = CreateFileW(widen(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return FileOutput(path, temporary, reinterpret_cast<std::intptr_t>(file));
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return failure_for("cannot write to the folder of " + path, error);
    }
  }
  return Failure{"cannot write to the folder of " + path + ": no free temporary name"};
}

void FileOutput::let_go() noexcept {
  if (held_ != -1) CloseHandle(reinterpret_cast<HANDLE>(held_));
  held_ = -1;
}

void FileOutput::discard() noexcept {
  // The handle shares no delete, not even with this process: closed first.
  let_go();
  if (!temporary_.empty()) DeleteFileW(widen(temporary_).c_str());
  temporary_.clear();
}

Result<void> FileOutput::commit(std::string_view contents) {
  if (temporary_.empty() || held_ == -1) return Failure{"the file " + target_ + " was already written"};
  const HANDLE file = reinterpret_cast<HANDLE>(held_);
  while (!contents.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(contents.size() < (1u << 20) ? contents.size() : (1u << 20));
    if (!WriteFile(file, contents.data(), chunk, &written, nullptr) || written == 0) {
      return failure_for("cannot write " + temporary_, GetLastError());
    }
    contents.remove_prefix(written);
  }
  // On the disk, or the server, before it takes the name.
  if (!FlushFileBuffers(file)) return failure_for("cannot write " + temporary_, GetLastError());
  // Let go only now: a sweep that came in the moment between would make
  // the rename fail, which is then said, never a half document.
  let_go();
  // Within one folder this is a rename, on a share too, done by the server.
  if (!MoveFileExW(widen(temporary_).c_str(), widen(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Failure failed = failure_for("cannot rename " + temporary_ + " to " + target_, GetLastError());
    const DWORD removed = DeleteFileW(widen(temporary_).c_str()) ? ERROR_SUCCESS : GetLastError();
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
      failed.message +=
          "; the document is left in " + temporary_ + ", which could not be removed: " + system_error_text(removed);
    }
    temporary_.clear();
    return failed;
  }
  temporary_.clear();
  return {};
}

}  // namespace fennick
