#include "shell/webview2/runtime_lookup.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick::wv2 {

namespace {

// Both hives under the same path, read in the 32-bit view: the updater is a
// 32-bit program, and 64-bit Windows keeps its per-machine keys there.
constexpr wchar_t kClientKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A REG_SZ value; the registry does not promise a terminating NUL, so the
// length comes from the byte count. A NUL inside ends the text, as it does for
// every reader that takes the value as a C string: the part after it must not
// become part of a path or a version.
std::optional<std::string> read_string(HKEY key, const wchar_t* name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
      return std::nullopt;
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &got);
    if (rc == ERROR_MORE_DATA) continue;  // grew in between
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    value.resize(got / sizeof(wchar_t));
    value.resize(std::min(value.size(), value.find(L'\0')));
    return narrow(value);
  }
  return std::nullopt;
}

RuntimeRegistration read_registration(HKEY root, const char* root_name, const wchar_t* path) {
  RuntimeRegistration reg;
  reg.key = std::string(root_name) + "\\" + narrow(path);
  const RegistryKey key = open_registry_key(root, path, KEY_QUERY_VALUE | KEY_WOW64_32KEY);
  if (!key) return reg;
  reg.key_exists = true;
  reg.pv = read_string(key.get(), L"pv");
  return reg;
}

RuntimeInstall read_install(HKEY root, const char* root_name) {
  RuntimeInstall install;
  install.client = read_registration(root, root_name, kClientKey);
  install.state_key = std::string(root_name) + "\\" + narrow(kClientStateKey);
  const RegistryKey state = open_registry_key(root, kClientStateKey, KEY_QUERY_VALUE | KEY_WOW64_32KEY);
  if (state) install.folder = read_string(state.get(), L"EBWebView");
  return install;
}

// Why a registration's "pv" does not count; empty when it does.
std::string pv_problem(const RuntimeRegistration& reg) {
  if (!reg.key_exists) return "no such key";
  if (!reg.pv) return "no \"pv\" value";
  if (reg.pv->empty()) return "\"pv\" is empty";
  if (*reg.pv == "0.0.0.0") return "\"pv\" is 0.0.0.0";
  return {};
}

std::string last_component(std::string folder) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  const auto slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace

Result<std::string> pick_webview2_version(const std::vector<RuntimeRegistration>& registrations) {
  std::string reasons;
  for (const auto& reg : registrations) {
    const std::string why = pv_problem(reg);
    if (why.empty()) return *reg.pv;
    if (!reasons.empty()) reasons += "; ";
    reasons += reg.key + ": " + why;
  }
  return Failure{"no WebView2 runtime found: " + reasons};
}

Result<std::string> installed_webview2_version() {
  return pick_webview2_version({
      read_registration(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kClientKey),
      read_registration(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", kClientKey),
  });
}

Result<InstalledRuntime> pick_installed_runtime(const std::vector<RuntimeInstall>& installs) {
  std::string reasons;
  for (const auto& install : installs) {
    std::string why = pv_problem(install.client);
    if (!why.empty()) {
      why = install.client.key + ": " + why;
    } else if (!install.folder || install.folder->empty()) {
      why = install.state_key + ": no \"EBWebView\" folder";
    } else if (const std::string version = last_component(*install.folder); version.empty()) {
      why = install.state_key + ": \"EBWebView\" names no versioned folder";
    } else {
      return InstalledRuntime{*install.folder, version};
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += why;
  }
  return Failure{"no WebView2 runtime found: " + reasons};
}

Result<InstalledRuntime> installed_webview2_runtime() {
  return pick_installed_runtime({
      read_install(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"),
      read_install(HKEY_CURRENT_USER, "HKEY_CURRENT_USER"),
  });
}

}  // namespace fennick::wv2
