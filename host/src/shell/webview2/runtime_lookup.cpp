#include "shell/webview2/runtime_lookup.h"

#include <windows.h>

#include "system/win32/wide.h"
#include "system/win32/win32_util.h"

namespace fennick {

namespace {

constexpr wchar_t kMachineKey[] =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kUserKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A REG_SZ value; the registry does not promise a terminating NUL, so the
// length comes from the byte count and any NULs at the end are dropped.
std::optional<std::string> read_string(HKEY key, const wchar_t* name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::nullopt;
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type,
                                     reinterpret_cast<BYTE*>(value.data()), &got);
    if (rc == ERROR_MORE_DATA) continue;  // grew in between
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    value.resize(got / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return narrow(value);
  }
  return std::nullopt;
}

RuntimeRegistration read_registration(HKEY root, const char* root_name, const wchar_t* path) {
  RuntimeRegistration reg;
  reg.key = std::string(root_name) + "\\" + narrow(path);
  const RegistryKey key = open_registry_key(root, path, KEY_QUERY_VALUE);
  if (!key) return reg;
  reg.key_exists = true;
  reg.pv = read_string(key.get(), L"pv");
  return reg;
}

}  // namespace

Result<std::string> pick_webview2_version(const std::vector<RuntimeRegistration>& registrations) {
  std::string reasons;
  for (const auto& reg : registrations) {
    std::string why;
    if (!reg.key_exists) {
      why = "no such key";
    } else if (!reg.pv) {
      why = "no \"pv\" value";
    } else if (reg.pv->empty()) {
      why = "\"pv\" is empty";
    } else if (*reg.pv == "0.0.0.0") {
      why = "\"pv\" is 0.0.0.0";
    } else {
      return *reg.pv;
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += reg.key + ": " + why;
  }
  return Failure{"no WebView2 runtime found: " + reasons};
}

Result<std::string> installed_webview2_version() {
  return pick_webview2_version({
      read_registration(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kMachineKey),
      read_registration(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", kUserKey),
  });
}

}  // namespace fennick
