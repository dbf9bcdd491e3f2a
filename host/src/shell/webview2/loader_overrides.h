#pragma once
// What an administrator or a developer can change about how the WebView2
// runtime is found and started, without changing the program: environment
// variables first, then Group Policy values under
// [HKLM|HKCU]\SOFTWARE\Policies\Microsoft\Edge\WebView2\<setting>, named by
// the executable's file name or "*". These are the settings Microsoft's loader
// reads for CreateCoreWebView2EnvironmentWithOptions; this program enters the
// runtime without that loader, so it reads them itself.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/webview2/runtime_lookup.h"

namespace fennick::wv2 {

// One setting's value and where it came from, for messages: the variable's
// name or the policy value's full registry path.
struct Override {
  std::wstring value;
  std::string source;
};

struct LoaderOverrides {
  std::optional<Override> browser_folder;
  std::optional<Override> user_data_folder;
  std::optional<Override> additional_arguments;
  // The installed channels to look for, in this order.
  std::vector<Channel> channels{std::begin(kAllChannels), std::end(kAllChannels)};
};

// Where the settings are read: an environment variable (nothing when unset or
// empty), a policy value (nothing when absent; a number as its decimal text),
// and the executable's file name the per-program policy values are named by.
struct OverrideSources {
  std::function<std::optional<std::wstring>(const wchar_t* variable)> variable;
  std::function<std::optional<std::wstring>(HKEY root, const wchar_t* setting, const std::wstring& value_name)> policy;
  std::wstring executable_name;
};

// Each setting from its variable, else from the policies: HKLM before HKCU,
// in each the executable's own value before "*" ("*" never names a user data
// folder). The channel search order comes from WEBVIEW2_CHANNEL_SEARCH_KIND,
// else the older WEBVIEW2_RELEASE_CHANNEL_PREFERENCE, else the policies
// ChannelSearchKind and ReleaseChannelPreference: "1" searches the least
// stable channel first. The channels to search come from
// WEBVIEW2_RELEASE_CHANNELS, else the ReleaseChannels policy.
LoaderOverrides read_loader_overrides(const OverrideSources& sources);

// The same for this process: its environment, its registry, its file name.
LoaderOverrides loader_overrides();

// The channels named by `release_channels` ("0,2": Stable and Dev; an entry
// that is no channel's number counts as Stable; unset or empty: all four),
// most stable first, or least stable first.
std::vector<Channel> channel_search_order(const std::optional<std::wstring>& release_channels, bool least_stable_first);

// A user data folder named relative to the executable's folder, as the loader
// takes it; a full path as it is.
std::wstring resolve_user_data_folder(const std::wstring& folder, const std::wstring& executable_folder);

}  // namespace fennick::wv2
