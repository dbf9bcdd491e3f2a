// fennick.exe under Wine, against the test engine, on a machine whose
// administrator set the WebView2 loader's policies or whose user set its
// variables: which installed channel is entered, what is appended to the
// browser's arguments, and which user data folder the engine is given.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "engine_run.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using engine_run::engine_folder;
using engine_run::ScopedVariable;
using engine_run::Started;
using engine_run::wine_path;

constexpr wchar_t kPolicies[] = L"SOFTWARE\\Policies\\Microsoft\\Edge\\WebView2\\";
constexpr wchar_t kStableClient[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kStableState[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kBetaClient[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr wchar_t kCanaryClient[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
constexpr char kFatal[] = "An error occurred while running the application: ";

// A machine with a stable runtime too old for the program and a Beta browser
// that carries the current engine, both per machine.
class LoaderSettings : public engine_run::ProgramFolderTest {
 protected:
  LoaderSettings() : ProgramFolderTest("fennick-loader-settings", FENNICK_EXE, "fennick.exe") {}

  void SetUp() override {
    ProgramFolderTest::SetUp();
    clean();
    set(HKEY_LOCAL_MACHINE, kStableClient, L"pv", L"80.0.361.111");
    set(HKEY_LOCAL_MACHINE, kStableState, L"EBWebView", stable_folder());
    set(HKEY_LOCAL_MACHINE, kBetaClient, L"pv", L"131.0.2903.70");
    set(HKEY_LOCAL_MACHINE, kBetaClient, L"location", wine_path(FENNICK_ENGINE_ROOT));
  }
  void TearDown() override {
    clean();
    ProgramFolderTest::TearDown();
  }

  static void clean() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      testing::remove_registry_tree_32(root, L"Microsoft\\EdgeUpdate");
      RegDeleteTreeW(root, L"SOFTWARE\\Policies\\Microsoft\\Edge");
    }
  }
  static void set(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    EXPECT_TRUE(testing::set_registry_string(root, path, name, value, KEY_WOW64_32KEY));
  }
  static void policy(HKEY root, const wchar_t* setting, const wchar_t* name, const std::wstring& value) {
    set(root, std::wstring(kPolicies) + setting, name, value);
  }

  // The installed runtime's version is its folder's name; its engine is never
  // reached.
  static std::wstring stable_folder() { return wine_path(FENNICK_ENGINE_ROOT) + L"\\stable\\80.0.361.111"; }

  // The engine's record of the one environment a run that went well created;
  // null when the run did not go well.
  static nlohmann::json entry_of(const Started& r) {
    EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
    const auto entries = r.events("entry");
    EXPECT_EQ(entries.size(), 1u) << r.output.err;
    return r.output.exit_code == 0 && entries.size() == 1 ? entries[0] : nlohmann::json();
  }

  Started start() { return engine_run::run_with_engine(folder_, program(), {}, "close\n", std::nullopt); }

  static std::string current_engine() {
    return narrow(engine_folder("131.0.2903.70")) + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  }
};

TEST_F(LoaderSettings, PoliciesChooseTheArgumentsAndTheProfileAndTheTooOldRuntimeIsPassedOver) {
  policy(HKEY_LOCAL_MACHINE, L"AdditionalBrowserArguments", L"fennick.exe", L"--policy-switch=1");
  policy(HKEY_CURRENT_USER, L"AdditionalBrowserArguments", L"*", L"--shadowed-by-the-machine");
  policy(HKEY_CURRENT_USER, L"UserDataFolder", L"fennick.exe", (folder_ / "policy-profile").wstring());
  policy(HKEY_LOCAL_MACHINE, L"UserDataFolder", L"*", L"C:\\never-for-every-program");

  const nlohmann::json entry = entry_of(start());
  ASSERT_FALSE(entry.is_null());
  EXPECT_EQ(entry["engine"], current_engine());
  EXPECT_EQ(entry["runtime_type"], 0);
  EXPECT_EQ(entry["user_data_folder"], narrow((folder_ / "policy-profile").wstring()));
  // Appended after the program's own, as Microsoft's loader appends them.
  const std::string arguments = entry["browser_arguments"];
  EXPECT_TRUE(arguments.starts_with("--disable-features=msWebOOUI")) << arguments;
  EXPECT_TRUE(arguments.ends_with(" --policy-switch=1")) << arguments;
  EXPECT_EQ(arguments.find("--shadowed"), std::string::npos) << arguments;
}

TEST_F(LoaderSettings, VariablesComeBeforeThePolicies) {
  policy(HKEY_LOCAL_MACHINE, L"AdditionalBrowserArguments", L"fennick.exe", L"--policy-switch=1");
  policy(HKEY_LOCAL_MACHINE, L"UserDataFolder", L"fennick.exe", (folder_ / "policy-profile").wstring());
  ScopedVariable arguments(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", std::wstring(L"--from-variable"));
  // Relative: beside the program, as the loader takes it.
  ScopedVariable data(L"WEBVIEW2_USER_DATA_FOLDER", std::wstring(L"variable-profile"));

  const nlohmann::json entry = entry_of(start());
  ASSERT_FALSE(entry.is_null());
  EXPECT_EQ(entry["user_data_folder"], narrow((folder_ / "app" / "variable-profile").wstring()));
  const std::string used = entry["browser_arguments"];
  EXPECT_TRUE(used.ends_with(" --from-variable")) << used;
  EXPECT_EQ(used.find("--policy-switch"), std::string::npos) << used;
}

TEST_F(LoaderSettings, TheChannelPreferenceAndTheReleaseChannelsChooseThePreviewBuild) {
  // A Canary whose engine is not where its registration says: entering it
  // fails, and the fatal message names it.
  set(HKEY_CURRENT_USER, kCanaryClient, L"pv", L"133.0.3000.0");
  set(HKEY_CURRENT_USER, kCanaryClient, L"location", wine_path(FENNICK_ENGINE_ROOT) + L"\\canary");
  const std::string canary_engine =
      narrow(wine_path(FENNICK_ENGINE_ROOT)) + "\\canary\\133.0.3000.0\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

  {
    // Least stable first: Canary.
    ScopedVariable preference(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", std::wstring(L"1"));
    const Started r = start();
    EXPECT_NE(r.output.exit_code, 0u);
    EXPECT_TRUE(r.output.err.starts_with(std::string(kFatal) + "the WebView2 engine could not be loaded from " +
                                         canary_engine + ": "))
        << r.output.err;
    EXPECT_TRUE(r.events("entry").empty());
  }
  {
    // The administrator allows the stable runtime and Beta only; least
    // stable first, Beta is the one.
    policy(HKEY_LOCAL_MACHINE, L"ReleaseChannels", L"*", L"0,1");
    policy(HKEY_LOCAL_MACHINE, L"ChannelSearchKind", L"fennick.exe", L"1");
    EXPECT_EQ(entry_of(start())["engine"], current_engine());
  }
  {
    // Stable alone: too old, and nothing else may be searched.
    ScopedVariable channels(L"WEBVIEW2_RELEASE_CHANNELS", std::wstring(L"0"));
    const Started r = start();
    EXPECT_NE(r.output.exit_code, 0u);
    EXPECT_EQ(r.output.err, std::string(kFatal) +
                                "no WebView2 runtime found: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER is not set; "
                                "WebView2 Runtime 80.0.361.111 in " +
                                narrow(stable_folder()) + " is older than 114.0.1823.32\r\n");
  }
}

}  // namespace
}  // namespace fennick
