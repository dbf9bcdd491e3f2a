// What an administrator or developer sets for the WebView2 loader: which
// source wins, the channel search order, and the preview channels and policy
// values as they stand in the registry.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <tuple>

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"
#include "shell/webview2/loader_overrides.h"
#include "shell/webview2/runtime.h"
#include "win32_test_support.h"

namespace fennick::wv2 {
namespace {

using Policies = std::map<std::tuple<HKEY, std::wstring, std::wstring>, std::wstring>;

LoaderOverrides overrides_from(const std::map<std::wstring, std::wstring>& variables, const Policies& policies) {
  return read_loader_overrides({
      [&](const wchar_t* name) -> std::optional<std::wstring> {
        const auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
      },
      [&](HKEY root, const wchar_t* setting, const std::wstring& value_name) -> std::optional<std::wstring> {
        const auto it = policies.find({root, setting, value_name});
        if (it == policies.end()) return std::nullopt;
        return it->second;
      },
      L"fennick.exe",
  });
}

std::string source_of(const std::optional<Override>& o) { return o ? o->source : "-"; }
std::string value_of(const std::optional<Override>& o) { return o ? narrow(o->value) : "-"; }

constexpr char kMachinePolicy[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Edge\\WebView2\\";
constexpr char kUserPolicy[] = "HKEY_CURRENT_USER\\SOFTWARE\\Policies\\Microsoft\\Edge\\WebView2\\";
const HKEY kMachine = HKEY_LOCAL_MACHINE;
const HKEY kUser = HKEY_CURRENT_USER;

TEST(LoaderOverrides, EachSettingTakesItsVariableThenTheMachinesPolicyThenTheUsers) {
  struct Case {
    const char* name;
    std::map<std::wstring, std::wstring> variables;
    Policies policies;
    std::string value, source;
  };
  const std::wstring setting = L"AdditionalBrowserArguments";
  const Case cases[] = {
      {"nothing set", {}, {}, "-", "-"},
      {"variable over policies",
       {{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--from-variable"}},
       {{{kMachine, setting, L"fennick.exe"}, L"--machine"}},
       "--from-variable",
       "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"},
      {"an empty variable is unset",
       {{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L""}},
       {{{kUser, setting, L"*"}, L"--user-all"}},
       "--user-all",
       std::string(kUserPolicy) + "AdditionalBrowserArguments\\*"},
      {"machine before user",
       {},
       {{{kMachine, setting, L"*"}, L"--machine-all"}, {{kUser, setting, L"fennick.exe"}, L"--user-own"}},
       "--machine-all",
       std::string(kMachinePolicy) + "AdditionalBrowserArguments\\*"},
      {"this program's value before every program's",
       {},
       {{{kMachine, setting, L"*"}, L"--machine-all"}, {{kMachine, setting, L"fennick.exe"}, L"--machine-own"}},
       "--machine-own",
       std::string(kMachinePolicy) + "AdditionalBrowserArguments\\fennick.exe"},
      {"another program's value is not ours", {}, {{{kMachine, setting, L"other.exe"}, L"--other"}}, "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoaderOverrides o = overrides_from(c.variables, c.policies);
    EXPECT_EQ(value_of(o.additional_arguments), c.value);
    EXPECT_EQ(source_of(o.additional_arguments), c.source);
  }

  // The same rule for the runtime's folder, read from its own names.
  const LoaderOverrides folder = overrides_from(
      {}, {{{kUser, L"BrowserExecutableFolder", L"*"}, L"C:\\rt"}, {{kUser, L"UserDataFolder", L"*"}, L"C:\\u"}});
  EXPECT_EQ(value_of(folder.browser_folder), "C:\\rt");
  // "*" never names a user data folder: every program would share one.
  EXPECT_EQ(value_of(folder.user_data_folder), "-");
  const LoaderOverrides data = overrides_from({{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"D:\\fixed"}},
                                              {{{kUser, L"UserDataFolder", L"fennick.exe"}, L"C:\\u"}});
  EXPECT_EQ(value_of(data.user_data_folder), "C:\\u");
  EXPECT_EQ(source_of(data.user_data_folder), std::string(kUserPolicy) + "UserDataFolder\\fennick.exe");
  EXPECT_EQ(value_of(data.browser_folder), "D:\\fixed");
  EXPECT_EQ(source_of(data.browser_folder), "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
  EXPECT_EQ(value_of(overrides_from({{L"WEBVIEW2_USER_DATA_FOLDER", L"E:\\v"}}, {}).user_data_folder), "E:\\v");
}

TEST(LoaderOverrides, ChannelsAndTheirOrder) {
  using C = Channel;
  struct Case {
    const char* name;
    std::map<std::wstring, std::wstring> variables;
    Policies policies;
    std::vector<Channel> order;
  };
  const Case cases[] = {
      {"all, most stable first", {}, {}, {C::kStable, C::kBeta, C::kDev, C::kCanary}},
      {"search kind 1 reverses",
       {{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"}},
       {},
       {C::kCanary, C::kDev, C::kBeta, C::kStable}},
      {"the older preference variable reverses too",
       {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}},
       {},
       {C::kCanary, C::kDev, C::kBeta, C::kStable}},
      {"the search kind wins over the older preference",
       {{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"0"}, {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}},
       {},
       {C::kStable, C::kBeta, C::kDev, C::kCanary}},
      {"a variable wins over the policies",
       {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"}},
       {{{kMachine, L"ChannelSearchKind", L"*"}, L"1"}},
       {C::kStable, C::kBeta, C::kDev, C::kCanary}},
      {"the search kind policy",
       {},
       {{{kUser, L"ChannelSearchKind", L"fennick.exe"}, L"1"}},
       {C::kCanary, C::kDev, C::kBeta, C::kStable}},
      {"the preference policy",
       {},
       {{{kMachine, L"ReleaseChannelPreference", L"*"}, L"1"}},
       {C::kCanary, C::kDev, C::kBeta, C::kStable}},
      {"channels from the variable, ordered by stability",
       {{L"WEBVIEW2_RELEASE_CHANNELS", L"2,0"}},
       {{{kMachine, L"ReleaseChannels", L"*"}, L"3"}},
       {C::kStable, C::kDev}},
      {"channels from the policy, least stable first",
       {{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"}},
       {{{kUser, L"ReleaseChannels", L"fennick.exe"}, L"1, 3"}},
       {C::kCanary, C::kBeta}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overrides_from(c.variables, c.policies).channels, c.order);
  }

  // Entries that name no channel count as Stable.
  struct Parse {
    const wchar_t* text;
    std::vector<Channel> order;
  };
  const Parse parses[] = {
      {L"3", {C::kCanary}},  {L"x,3", {C::kStable, C::kCanary}},
      {L"4", {C::kStable}},  {L"1,,2", {C::kStable, C::kBeta, C::kDev}},
      {L" 2 ", {C::kDev}},   {L"", {C::kStable, C::kBeta, C::kDev, C::kCanary}},
      {L"-1", {C::kStable}}, {L"13", {C::kStable}},
  };
  for (const Parse& p : parses) EXPECT_EQ(channel_search_order(p.text, false), p.order) << narrow(p.text);
}

TEST(LoaderOverrides, ARelativeUserDataFolderLiesBesideTheProgram) {
  EXPECT_EQ(resolve_user_data_folder(L"data", L"C:\\app"), L"C:\\app\\data");
  EXPECT_EQ(resolve_user_data_folder(L"D:\\data", L"C:\\app"), L"D:\\data");
  EXPECT_EQ(resolve_user_data_folder(L"\\\\server\\share\\d", L"C:\\app"), L"\\\\server\\share\\d");
}

TEST(LoaderOverrides, ABrowsersOwnFolderIsNoFixedVersionRuntime) {
  LoaderOverrides o;
  o.browser_folder = Override{L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\131.0.2903.70", "policy X"};
  const auto runtime = find_runtime(o);
  ASSERT_FALSE(runtime.ok());
  EXPECT_EQ(runtime.error(),
            "the WebView2 runtime named by policy X is a browser's own folder, not a fixed-version runtime: "
            "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\131.0.2903.70");
  o.browser_folder->value = L"c:/x/EDGE/application";
  EXPECT_NE(find_runtime(o).error().find("a browser's own folder"), std::string::npos);
}

// --- in Wine's registry -------------------------------------------------------------

constexpr wchar_t kStableClient[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kStableState[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kBetaClient[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr wchar_t kDevClient[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
constexpr wchar_t kCanaryClient[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
constexpr wchar_t kPolicies[] = L"SOFTWARE\\Policies\\Microsoft\\Edge\\WebView2";

class LoaderRegistry : public testing::WebView2RegistryTest {
 protected:
  static void set_number(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
  }
  // A preview channel's browser as its installer registers it.
  static void register_preview(HKEY root, const wchar_t* client, const std::wstring& location, const std::wstring& pv) {
    set(root, client, L"pv", pv);
    set(root, client, L"location", location);
  }
};

TEST_F(LoaderRegistry, PreviewChannelsAreTheirLocationAndVersion) {
  register_preview(HKEY_CURRENT_USER, kCanaryClient,
                   L"C:\\Users\\s\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\", L"133.0.3000.0");
  const auto canary = installed_webview2_runtime(Channel::kCanary);
  ASSERT_TRUE(canary.ok()) << canary.error();
  EXPECT_EQ(canary.value().folder, "C:\\Users\\s\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\133.0.3000.0");
  EXPECT_EQ(canary.value().version, "133.0.3000.0");
  EXPECT_EQ(canary.value().channel, Channel::kCanary);

  // Without its location the channel cannot be entered, and says so.
  set(HKEY_LOCAL_MACHINE, kDevClient, L"pv", L"132.0.2957.11");
  const auto dev = installed_webview2_runtime(Channel::kDev);
  ASSERT_FALSE(dev.ok());
  EXPECT_NE(dev.error().find("HKEY_LOCAL_MACHINE\\" + narrow(kDevClient) + ": no \"location\" folder"),
            std::string::npos)
      << dev.error();
}

TEST_F(LoaderRegistry, TheSearchTakesTheFirstCompatibleChannelInItsOrder) {
  set(HKEY_LOCAL_MACHINE, kStableClient, L"pv", L"80.0.361.111");
  set(HKEY_LOCAL_MACHINE, kStableState, L"EBWebView", L"C:\\rt\\80.0.361.111");
  register_preview(HKEY_LOCAL_MACHINE, kBetaClient, L"C:\\Program Files (x86)\\Microsoft\\Edge Beta\\Application",
                   L"131.0.2903.48");
  register_preview(HKEY_CURRENT_USER, kCanaryClient, L"C:\\canary", L"133.0.3000.0");

  struct Case {
    std::vector<Channel> order;
    std::string folder;  // empty: nothing found
  };
  const Case cases[] = {
      // The stable runtime is too old: passed over for Beta.
      {{Channel::kStable, Channel::kBeta, Channel::kDev, Channel::kCanary},
       "C:\\Program Files (x86)\\Microsoft\\Edge Beta\\Application\\131.0.2903.48"},
      {{Channel::kCanary, Channel::kDev, Channel::kBeta, Channel::kStable}, "C:\\canary\\133.0.3000.0"},
      {{Channel::kDev}, ""},
      {{Channel::kStable}, ""},
  };
  for (const Case& c : cases) {
    LoaderOverrides o;
    o.channels = c.order;
    const auto runtime = find_runtime(o);
    if (c.folder.empty()) {
      ASSERT_FALSE(runtime.ok());
      EXPECT_EQ(runtime.error().rfind("no WebView2 runtime found: ", 0), 0u) << runtime.error();
    } else {
      ASSERT_TRUE(runtime.ok()) << runtime.error();
      EXPECT_EQ(narrow(runtime.value().folder), c.folder);
      EXPECT_EQ(runtime.value().type, RuntimeType::kInstalled);
    }
  }
  LoaderOverrides stable_only;
  stable_only.channels = {Channel::kStable};
  EXPECT_NE(find_runtime(stable_only)
                .error()
                .find("WebView2 Runtime 80.0.361.111 in C:\\rt\\80.0.361.111 is older "
                      "than 114.0.1823.32"),
            std::string::npos);
}

TEST_F(LoaderRegistry, PolicyValuesAreReadForThisProgramByItsFileName) {
  const std::wstring own = L"fennick_unit.exe";
  set(HKEY_LOCAL_MACHINE, std::wstring(kPolicies) + L"\\AdditionalBrowserArguments", own.c_str(), L"--machine-own", 0);
  set(HKEY_CURRENT_USER, std::wstring(kPolicies) + L"\\AdditionalBrowserArguments", L"*", L"--user-all", 0);
  set(HKEY_CURRENT_USER, std::wstring(kPolicies) + L"\\UserDataFolder", own.c_str(), L"profile-here", 0);
  set(HKEY_CURRENT_USER, std::wstring(kPolicies) + L"\\ReleaseChannels", L"*", L"0,1", 0);
  // Written as a number, as an administrator's tool may.
  set_number(HKEY_LOCAL_MACHINE, std::wstring(kPolicies) + L"\\ChannelSearchKind", L"*", 1);

  testing::ScopedVariable none[] = {
      {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt},    {L"WEBVIEW2_USER_DATA_FOLDER", std::nullopt},
      {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", std::nullopt}, {L"WEBVIEW2_CHANNEL_SEARCH_KIND", std::nullopt},
      {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", std::nullopt},   {L"WEBVIEW2_RELEASE_CHANNELS", std::nullopt}};
  (void)none;
  const LoaderOverrides o = loader_overrides();
  EXPECT_EQ(value_of(o.additional_arguments), "--machine-own");
  EXPECT_EQ(source_of(o.additional_arguments),
            std::string(kMachinePolicy) + "AdditionalBrowserArguments\\fennick_unit.exe");
  EXPECT_EQ(value_of(o.user_data_folder), "profile-here");
  EXPECT_EQ(o.channels, (std::vector<Channel>{Channel::kBeta, Channel::kStable}));
  EXPECT_FALSE(o.browser_folder.has_value());

  testing::ScopedVariable arguments(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", std::wstring(L"--variable"));
  EXPECT_EQ(value_of(loader_overrides().additional_arguments), "--variable");
}

}  // namespace
}  // namespace fennick::wv2

#endif  // _WIN32
