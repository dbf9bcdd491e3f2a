#pragma once
// Finds the installed Evergreen WebView2 runtime the way its installer records
// it: the EdgeUpdate client key of the runtime holds the version in "pv", its
// client-state key the runtime's versioned folder in "EBWebView".
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace fennick::wv2 {

// One place where an installer registers the runtime.
struct RuntimeRegistration {
  std::string key;  // e.g. "HKEY_CURRENT_USER\Software\..." for messages
  bool key_exists = false;
  std::optional<std::string> pv;  // the "pv" string, when the key holds one
};

// The first registration with a real version wins; a key without "pv", with
// an empty one or with "0.0.0.0" (what an uninstall leaves behind) does not
// count. The failure says, key by key, why nothing was found.
Result<std::string> pick_webview2_version(const std::vector<RuntimeRegistration>& registrations);

// Reads the per-machine registration (64-bit Windows keeps it in the 32-bit
// branch), then the per-user one of installs made without elevation. Fails with
// "no WebView2 runtime found: " and the reasons.
Result<std::string> installed_webview2_version();

// One hive's record of an install: the client key with "pv", which says the
// runtime is there, and the client-state key naming its folder.
struct RuntimeInstall {
  RuntimeRegistration client;
  std::string state_key;              // for messages, like RuntimeRegistration::key
  std::optional<std::string> folder;  // the "EBWebView" string, when the key holds one
};

struct InstalledRuntime {
  std::string folder;   // e.g. "C:\Program Files (x86)\Microsoft\EdgeWebView\Application\131.0.2903.70"
  std::string version;  // the folder's last component
};

// The first hive whose "pv" counts (as for pick_webview2_version) and whose
// "EBWebView" names a folder wins. The failure starts with
// "no WebView2 runtime found: " and says, hive by hive, why not.
Result<InstalledRuntime> pick_installed_runtime(const std::vector<RuntimeInstall>& installs);

// The same lookup on this machine's registry: the per-machine install, then the
// per-user one.
Result<InstalledRuntime> installed_webview2_runtime();

}  // namespace fennick::wv2
