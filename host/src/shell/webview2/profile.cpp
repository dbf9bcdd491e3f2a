#include "shell/webview2/profile.h"

#include <sddl.h>
#include <shlobj.h>

#include <vector>

#include "platform/win32/path.h"
#include "platform/win32/wide.h"

namespace fennick::wv2 {

std::wstring user_data_folder(std::wstring_view local_app_data, std::string_view identifier) {
  if (local_app_data.empty() || identifier.empty()) return {};
  return join_path(std::wstring(local_app_data), widen(identifier));
}

std::wstring local_app_data_folder() {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  std::wstring folder;
  if (SUCCEEDED(hr) && path != nullptr) folder = path;
  CoTaskMemFree(path);  // also when the call failed, as documented
  return folder;
}

namespace {

// The long form, so that the runtime's deep cache folders can be reached.
std::wstring long_form(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  return path;
}

// Removes `path` with everything below it. A link (a junction, a symbolic
// link, any reparse point) is removed as the link it is and never entered:
// what it points at lies outside the folder and is not ours.
void remove_without_following(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(path.c_str());
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW found{};
    HANDLE search =
        FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        remove_without_following(path + L"\\" + name, found.dwFileAttributes);
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  }
  RemoveDirectoryW(path.c_str());
}

// "D:P(A;OICI;FA;;;<the user's SID>)": full access for the user running us,
// inherited by everything inside, and nothing from the folder above: the
// temporary folder's name can be guessed, and what is in it is not for others.
Result<LocalMemory<void>> owner_only_descriptor() {
  HANDLE raw_token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return system_failure(GetLastError());
  const Handle token(raw_token);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
    return system_failure(GetLastError());
  }
  LPWSTR sid_text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid_text)) {
    return system_failure(GetLastError());
  }
  const LocalMemory<wchar_t> sid(sid_text);
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid.get()) + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return system_failure(GetLastError());
  }
  return LocalMemory<void>(descriptor);
}

}  // namespace

void remove_folder_tree(const std::wstring& dir) noexcept {
  const std::wstring path = long_form(dir);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  remove_without_following(path, attributes);
}

namespace {

constexpr wchar_t kLockName[] = L"\\fennick.lock";
constexpr wchar_t kTemporaryPrefix[] = L"fennick-profile-";

// Creates `dir` and the folders above it that are missing; true when it is a
// folder afterwards. Win32 rather than std::filesystem, whose paths bring the
// whole locale and stream library into the executable.
bool create_folder_tree(const std::wstring& dir) {
  for (std::size_t i = 1; i < dir.size(); ++i) {
    if (!is_path_separator(dir[i]) || is_path_separator(dir[i - 1]) || dir[i - 1] == L':') continue;
    CreateDirectoryW(dir.substr(0, i).c_str(), nullptr);  // what exists already stays
  }
  CreateDirectoryW(dir.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE open_lock(const std::wstring& dir) {
  const std::wstring lock = dir + kLockName;
  return CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

void Profile::sweep_temporary(const std::wstring& temp) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((temp + kTemporaryPrefix + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // A link is never followed: it is not a folder an earlier run made.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      continue;
    }
    const std::wstring dir = temp + found.cFileName;
    // Whoever uses the folder holds its lock; taking it proves nobody does,
    // and closing it deletes it.
    Handle lock(open_lock(dir));
    if (!lock) continue;
    lock.reset();
    remove_folder_tree(dir);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

Result<Profile> Profile::take(const std::wstring& wanted, bool own_when_in_use) {
  Profile profile;
  if (wanted.empty()) return profile;
  if (create_folder_tree(wanted)) {
    profile.lock_.reset(open_lock(wanted));
  }
  if (profile.lock_ || !own_when_in_use) {
    profile.dir_ = wanted;
    return profile;
  }
  return take_temporary();
}

Result<Profile> Profile::take_temporary() {
  Profile profile;
  const std::wstring temp = fetch_path([](wchar_t* buf, DWORD size) { return GetTempPathW(size, buf); });
  if (temp.empty()) {
    return Failure{"no temporary folder for a profile of its own: " + last_error_text()};
  }
  // Earlier runs that ended before they could remove theirs.
  sweep_temporary(temp);
  // The process id and the tick count name it; a name already taken is never
  // shared, the next one is tried.
  auto descriptor = owner_only_descriptor();
  if (!descriptor) return descriptor.failure().after("no private temporary profile folder could be made: ");
  SECURITY_ATTRIBUTES owner_only{sizeof(SECURITY_ATTRIBUTES), descriptor.value().get(), FALSE};
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    const std::wstring dir = temp + kTemporaryPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64() + attempt);
    if (CreateDirectoryW(dir.c_str(), &owner_only)) {
      profile.dir_ = dir;
      profile.temporary_.reset(dir);
      // Held for the run, so that a later run's sweep leaves the folder alone.
      profile.lock_.reset(open_lock(dir));
      if (profile.lock_) return profile;
      continue;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return Failure{"no temporary profile folder could be created: " + last_error_text()};
}

}  // namespace fennick::wv2
