#include "shell/webview2/loader_overrides.h"

#include <algorithm>
#include <cwctype>

#include "platform/win32/path.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick::wv2 {
namespace {

constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Microsoft\\Edge\\WebView2\\";

struct Root {
  HKEY key;
  const char* name;
};
const Root kRoots[] = {{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}, {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"}};

std::wstring trimmed(std::wstring_view text) {
  const auto space = [](wchar_t c) { return std::iswspace(c) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::wstring(text);
}

class Reader {
 public:
  explicit Reader(const OverrideSources& sources) : sources_(sources) {}

  std::optional<Override> variable(const wchar_t* name) const {
    auto value = sources_.variable(name);
    if (!value || value->empty()) return std::nullopt;
    return Override{std::move(*value), narrow(name)};
  }

  // The machine's policy before the user's; in each, this program's own value
  // before the one for every program, where that may apply.
  std::optional<Override> policy(const wchar_t* setting, bool for_every_program_too = true) const {
    std::vector<std::wstring> names{sources_.executable_name};
    if (for_every_program_too) names.emplace_back(L"*");
    for (const Root& root : kRoots) {
      for (const std::wstring& name : names) {
        if (name.empty()) continue;
        auto value = sources_.policy(root.key, setting, name);
        if (!value || value->empty()) continue;
        return Override{std::move(*value),
                        std::string(root.name) + "\\" + narrow(kPolicyKey) + narrow(setting) + "\\" + narrow(name)};
      }
    }
    return std::nullopt;
  }

  std::optional<Override> setting(const wchar_t* variable_name, const wchar_t* policy_name,
                                  bool for_every_program_too = true) const {
    if (auto value = variable(variable_name)) return value;
    return policy(policy_name, for_every_program_too);
  }

 private:
  const OverrideSources& sources_;
};

std::optional<std::wstring> policy_value(HKEY root, const wchar_t* setting, const std::wstring& value_name) {
  const std::wstring path = std::wstring(kPolicyKey) + setting;
  const RegistryKey key = open_registry_key(root, path.c_str(), KEY_QUERY_VALUE);
  if (!key) return std::nullopt;
  if (auto text = registry_string(key.get(), value_name.c_str())) return text;
  // The channel settings are numbers, and a number may be written as one.
  DWORD type = 0, number = 0, bytes = sizeof number;
  if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && bytes == sizeof number) {
    return std::to_wstring(number);
  }
  return std::nullopt;
}

std::wstring executable_name() { return file_name(executable_path()); }

}  // namespace

std::vector<Channel> channel_search_order(const std::optional<std::wstring>& release_channels,
                                          bool least_stable_first) {
  bool wanted[4] = {true, true, true, true};
  if (release_channels && !trimmed(*release_channels).empty()) {
    std::fill(std::begin(wanted), std::end(wanted), false);
    std::wstring_view rest = *release_channels;
    while (true) {
      const auto comma = rest.find(L',');
      const std::wstring entry = trimmed(rest.substr(0, comma));
      const bool known = entry.size() == 1 && entry[0] >= L'0' && entry[0] <= L'3';
      wanted[known ? entry[0] - L'0' : 0] = true;
      if (comma == std::wstring_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::vector<Channel> order;
  for (const Channel channel : kAllChannels) {
    if (wanted[static_cast<int>(channel)]) order.push_back(channel);
  }
  if (least_stable_first) std::reverse(order.begin(), order.end());
  return order;
}

LoaderOverrides read_loader_overrides(const OverrideSources& sources) {
  const Reader read(sources);
  LoaderOverrides overrides;
  overrides.browser_folder = read.setting(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder");
  overrides.user_data_folder = read.setting(L"WEBVIEW2_USER_DATA_FOLDER", L"UserDataFolder", false);
  overrides.additional_arguments =
      read.setting(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"AdditionalBrowserArguments");

  std::optional<Override> search_kind = read.variable(L"WEBVIEW2_CHANNEL_SEARCH_KIND");
  if (!search_kind) search_kind = read.variable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE");
  if (!search_kind) search_kind = read.policy(L"ChannelSearchKind");
  if (!search_kind) search_kind = read.policy(L"ReleaseChannelPreference");
  const bool least_stable_first = search_kind && trimmed(search_kind->value) == L"1";
  const auto release_channels = read.setting(L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels");
  overrides.channels = channel_search_order(
      release_channels ? std::optional<std::wstring>(release_channels->value) : std::nullopt, least_stable_first);
  return overrides;
}

LoaderOverrides loader_overrides() {
  return read_loader_overrides(
      {[](const wchar_t* name) { return environment_variable(name); }, &policy_value, executable_name()});
}

std::wstring resolve_user_data_folder(const std::wstring& folder, const std::wstring& executable_folder) {
  if (is_full_path(folder) || executable_folder.empty()) return folder;
  return join_path(executable_folder, folder);
}

}  // namespace fennick::wv2
