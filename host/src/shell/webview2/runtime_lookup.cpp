#include "shell/webview2/runtime_lookup.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/path.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick::wv2 {

namespace {

// Both hives under the same path, read in the 32-bit view: the updater is a
// 32-bit program, and 64-bit Windows keeps its per-machine keys there.
constexpr wchar_t kClientKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::string> read_string(HKEY key, const wchar_t* name) {
  auto value = registry_string(key, name);
  if (!value) return std::nullopt;
  return narrow(*value);
}

// The EdgeUpdate application of each preview channel's browser.
const wchar_t* preview_client_key(Channel channel) {
  switch (channel) {
    case Channel::kBeta:
      return L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
    case Channel::kDev:
      return L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
    case Channel::kCanary:
      return L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
    case Channel::kStable:
      break;
  }
  return nullptr;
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

// A preview channel's browser: its versioned folder is "location"\"pv".
RuntimeInstall read_preview_install(HKEY root, const char* root_name, Channel channel) {
  const wchar_t* path = preview_client_key(channel);
  RuntimeInstall install;
  install.channel = channel;
  install.folder_value = "location";
  install.client = read_registration(root, root_name, path);
  install.state_key = install.client.key;
  const RegistryKey client = open_registry_key(root, path, KEY_QUERY_VALUE | KEY_WOW64_32KEY);
  if (!client || !install.client.pv) return install;
  if (auto location = read_string(client.get(), L"location"); location && !location->empty()) {
    install.folder = join_path(*location, *install.client.pv);
  }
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

}  // namespace

std::string_view channel_name(Channel channel) {
  switch (channel) {
    case Channel::kStable:
      return "WebView2 Runtime";
    case Channel::kBeta:
      return "Beta";
    case Channel::kDev:
      return "Dev";
    case Channel::kCanary:
      return "Canary";
  }
  return "?";
}

Result<InstalledRuntime> pick_installed_runtime(const std::vector<RuntimeInstall>& installs) {
  std::string reasons;
  for (const auto& install : installs) {
    std::string why = pv_problem(install.client);
    if (!why.empty()) {
      why = install.client.key + ": " + why;
    } else if (!install.folder || install.folder->empty()) {
      why = install.state_key + ": no \"" + install.folder_value + "\" folder";
    } else if (const std::string version = last_component(*install.folder); version.empty()) {
      why = install.state_key + ": \"" + install.folder_value + "\" names no versioned folder";
    } else {
      return InstalledRuntime{*install.folder, version, install.channel};
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += why;
  }
  return Failure{"no WebView2 runtime found: " + reasons};
}

Result<InstalledRuntime> installed_webview2_runtime(Channel channel) {
  if (channel == Channel::kStable) {
    return pick_installed_runtime({
        read_install(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"),
        read_install(HKEY_CURRENT_USER, "HKEY_CURRENT_USER"),
    });
  }
  return pick_installed_runtime({
      read_preview_install(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", channel),
      read_preview_install(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", channel),
  });
}

}  // namespace fennick::wv2
