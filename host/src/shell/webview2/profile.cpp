#include "shell/webview2/profile.h"

#include <shlobj.h>

#include <filesystem>
#include <system_error>

#include "platform/win32/wide.h"

namespace fennick::wv2 {

namespace fs = std::filesystem;

std::wstring user_data_folder(std::wstring_view local_app_data, std::string_view identifier) {
  if (local_app_data.empty() || identifier.empty()) return {};
  std::wstring folder(local_app_data);
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + widen(identifier);
}

std::wstring local_app_data_folder() {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  std::wstring folder;
  if (SUCCEEDED(hr) && path != nullptr) folder = path;
  CoTaskMemFree(path);  // also when the call failed, as documented
  return folder;
}

void Profile::TemporaryFolderTraits::release(const std::wstring& dir) noexcept {
  // The runtime's own processes may hold files a little past the view's end;
  // what they still hold stays in the temporary folder for the system to clear.
  std::error_code ec;
  fs::remove_all(fs::path(dir), ec);
}

Result<Profile> Profile::take(const std::wstring& wanted, bool own_when_in_use) {
  Profile profile;
  if (wanted.empty()) return profile;
  std::error_code ec;
  fs::create_directories(fs::path(wanted), ec);
  if (!ec) {
    const std::wstring lock = wanted + L"\\fennick.lock";
    profile.lock_.reset(CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  }
  if (profile.lock_ || !own_when_in_use) {
    profile.dir_ = wanted;
    return profile;
  }

  const std::wstring temp = fetch_path([](wchar_t* buf, DWORD size) { return GetTempPathW(size, buf); });
  if (temp.empty()) {
    return Failure{"no temporary folder for a profile of its own: " + last_error_text()};
  }
  // The process id and the tick count name it; a name already taken is never
  // shared, the next one is tried.
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    const std::wstring dir = temp + L"fennick-profile-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64() + attempt);
    if (CreateDirectoryW(dir.c_str(), nullptr)) {
      profile.dir_ = dir;
      profile.temporary_.reset(dir);
      return profile;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return Failure{"no temporary profile folder could be created: " + last_error_text()};
}

}  // namespace fennick::wv2
