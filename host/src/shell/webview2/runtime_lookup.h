#pragma once
// Finds the installed Evergreen WebView2 runtime the way its installer records
// it: the EdgeUpdate client key of the runtime holds the version in "pv", its
// client-state key the runtime's versioned folder in "EBWebView". The preview
// channels are the Beta, Dev and Canary builds of the browser, which carry the
// same engine: their client keys hold "pv" and the install's "location", whose
// versioned folder is named by "pv".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace fennick::wv2 {

// The release channels, most stable first, numbered as the loader's settings
// number them.
enum class Channel : int { kStable = 0, kBeta = 1, kDev = 2, kCanary = 3 };
inline constexpr Channel kAllChannels[] = {Channel::kStable, Channel::kBeta, Channel::kDev, Channel::kCanary};

// "WebView2 Runtime", "Beta", "Dev" or "Canary".
std::string_view channel_name(Channel channel);

// One place where an installer registers the runtime.
struct RuntimeRegistration {
  std::string key;  // e.g. "HKEY_CURRENT_USER\Software\..." for messages
  bool key_exists = false;
  std::optional<std::string> pv;  // the "pv" string, when the key holds one
};

// One hive's record of an install: the client key with "pv", which says the
// runtime is there, and the client-state key naming its folder.
struct RuntimeInstall {
  RuntimeRegistration client;
  std::string state_key;                   // for messages, like RuntimeRegistration::key
  std::optional<std::string> folder;       // the versioned folder, when the keys name one
  std::string folder_value = "EBWebView";  // the value that names it, for messages
  Channel channel = Channel::kStable;
};

struct InstalledRuntime {
  std::string folder;   // e.g. "C:\Program Files (x86)\Microsoft\EdgeWebView\Application\131.0.2903.70"
  std::string version;  // the folder's last component
  Channel channel = Channel::kStable;
};

// The first hive whose "pv" counts and whose "EBWebView" names a folder wins;
// a key without "pv", with an empty one or with "0.0.0.0" (what an uninstall
// leaves behind) does not count. The failure starts with
// "no WebView2 runtime found: " and says, hive by hive, why not.
Result<InstalledRuntime> pick_installed_runtime(const std::vector<RuntimeInstall>& installs);

// The same lookup on this machine's registry: the per-machine install, then the
// per-user one, of `channel`.
Result<InstalledRuntime> installed_webview2_runtime(Channel channel = Channel::kStable);

}  // namespace fennick::wv2
