// Finding the Evergreen WebView2 runtime: the rule, and the real registry.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shell/webview2/runtime.h"
#include "shell/webview2/runtime_lookup.h"
#include "platform/win32/win32_util.h"
#include "platform/win32/wide.h"
#include "win32_test_support.h"

namespace fennick::wv2 {
namespace {

// What the variable WEBVIEW2_BROWSER_EXECUTABLE_FOLDER = `folder` gives.
LoaderOverrides named(std::wstring folder) {
  LoaderOverrides overrides;
  overrides.browser_folder = Override{std::move(folder), "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"};
  return overrides;
}

RuntimeRegistration missing(std::string key) { return {std::move(key), false, std::nullopt}; }
RuntimeRegistration with_pv(std::string key, std::optional<std::string> pv) {
  return {std::move(key), true, std::move(pv)};
}

RuntimeInstall install(RuntimeRegistration client, std::optional<std::string> folder) {
  std::string state_key = client.key + "-state";
  return {std::move(client), std::move(state_key), std::move(folder)};
}

TEST(WebView2Install, FirstHiveWithAVersionAndAFolderWins) {
  const std::string folder = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70";
  struct Case {
    std::vector<RuntimeInstall> installs;
    std::string folder, version;
  };
  const Case cases[] = {
      {{install(with_pv("M", "131.0.2903.70"), folder), install(with_pv("U", "120.0.1.0"), "D:\\u\\120.0.1.0")},
       folder,
       "131.0.2903.70"},
      {{install(missing("M"), folder), install(with_pv("U", "120.0.1.0"), "D:\\u\\120.0.1.0\\")},
       "D:\\u\\120.0.1.0\\",
       "120.0.1.0"},
      // A version without a folder cannot be entered: the next hive is asked.
      {{install(with_pv("M", "131.0.2903.70"), std::nullopt), install(with_pv("U", "9.1"), "E:/w/9.1")},
       "E:/w/9.1",
       "9.1"},
      // A "pv" that does not count: the next hive is asked.
      {{install(with_pv("M", "0.0.0.0"), folder), install(with_pv("U", "121.0.1.0"), "D:\\u\\121.0.1.0")},
       "D:\\u\\121.0.1.0",
       "121.0.1.0"},
      {{install(with_pv("M", ""), folder), install(with_pv("U", "9.1"), "E:/w/9.1")}, "E:/w/9.1", "9.1"},
      {{install(with_pv("M", std::nullopt), folder), install(with_pv("U", "9.1"), "E:/w/9.1")}, "E:/w/9.1", "9.1"},
  };
  for (const auto& c : cases) {
    const auto r = pick_installed_runtime(c.installs);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().folder, c.folder);
    EXPECT_EQ(r.value().version, c.version);
  }
}

TEST(WebView2Install, NothingUsableSaysWhyForEachHive) {
  const auto r = pick_installed_runtime(
      {install(missing("L"), "C:\\x\\1.0"), install(with_pv("M", "0.0.0.0"), "C:\\x\\1.0"),
       install(with_pv("N", ""), "C:\\x\\1.0"), install(with_pv("O", std::nullopt), "C:\\x\\1.0"),
       install(with_pv("U", "1.2.3.4"), std::nullopt), install(with_pv("V", "1.2.3.4"), "\\")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "no WebView2 runtime found: L: no such key; M: \"pv\" is 0.0.0.0; N: \"pv\" is empty; "
            "O: no \"pv\" value; U-state: no \"EBWebView\" folder; V-state: \"EBWebView\" names no versioned folder");
}

TEST(WebView2Runtime, ARuntimeFolderThatIsNoFullPathIsRefused) {
  const auto relative = wv2::find_runtime(named(L"EBWebView-here"));
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error(),
            "the WebView2 runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER is not a full path: EBWebView-here");
}

TEST(WebView2Runtime, NamedFolderIsEmbeddedAndItsVersionIsTheEngineFiles) {
  // An empty value counts as unset, as an unset variable does.
  const auto unset = wv2::find_runtime(named(L""));
  ASSERT_FALSE(unset.ok());
  EXPECT_EQ(unset.error().rfind("no WebView2 runtime found: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER is not set; ", 0), 0u)
      << unset.error();

  const auto absent = wv2::find_runtime(named(L"C:\\nowhere\\fennick-runtime"));
  ASSERT_FALSE(absent.ok());
  EXPECT_NE(absent.error().find("C:\\nowhere\\fennick-runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"),
            std::string::npos)
      << absent.error();
  EXPECT_NE(absent.error().find("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"), std::string::npos) << absent.error();
}

TEST(WebView2Runtime, TooOldRuntimeIsRefusedBeforeItsEngineIsLoaded) {
  const auto entry = wv2::enter_engine({L"C:\\nowhere\\80.0.361.111", "80.0.361.111", wv2::RuntimeType::kInstalled});
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(entry.error(),
            "the WebView2 runtime 80.0.361.111 in C:\\nowhere\\80.0.361.111 is older than 114.0.1823.32, the oldest "
            "this program works with");

  // At the boundary: the oldest allowed version goes on to its engine (which
  // is not there), one step below is refused.
  struct Case {
    const char* version;
    const char* error_start;
  };
  const Case cases[] = {
      {"114.0.1823.32", "the WebView2 engine could not be loaded from C:\\nowhere\\EBWebView\\x64\\"},
      {"114.0.1824", "the WebView2 engine could not be loaded from C:\\nowhere\\EBWebView\\x64\\"},
      {"114.0.1823.31", "the WebView2 runtime 114.0.1823.31 in C:\\nowhere is older than 114.0.1823.32"},
      {"113.1.2000.0", "the WebView2 runtime 113.1.2000.0 in C:\\nowhere is older than 114.0.1823.32"},
  };
  for (const Case& c : cases) {
    const auto at = wv2::enter_engine({L"C:\\nowhere", c.version, wv2::RuntimeType::kInstalled});
    ASSERT_FALSE(at.ok()) << c.version;
    EXPECT_EQ(at.error().rfind(c.error_start, 0), 0u) << at.error();
  }
}

constexpr wchar_t kUserClient[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A per-user registration in Wine's registry for the length of one test.
class WebView2Registry : public testing::WebView2RegistryTest {
 protected:
  static void register_pv(const std::wstring& pv) { set(HKEY_CURRENT_USER, kUserClient, L"pv", pv); }
};

TEST_F(WebView2Registry, WineHasNoRuntime) {
  const auto v = installed_webview2_runtime();
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().rfind("no WebView2 runtime found: ", 0), 0u) << v.error();
}

TEST_F(WebView2Registry, PerUserInstallIsFound) {
  register_pv(L"131.0.2903.99");
  set(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
      L"EBWebView", L"D:\\user\\131.0.2903.99");
  const auto v = installed_webview2_runtime();
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v.value().version, "131.0.2903.99");
}

TEST_F(WebView2Registry, PerMachineInstallComesBeforePerUser) {
  constexpr wchar_t kState[] = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  register_pv(L"120.0.1.0");
  set(HKEY_CURRENT_USER, kState, L"EBWebView", L"D:\\user\\120.0.1.0");
  set(HKEY_LOCAL_MACHINE, kUserClient, L"pv", L"131.0.2903.70");
  set(HKEY_LOCAL_MACHINE, kState, L"EBWebView", L"C:\\machine\\131.0.2903.70");
  const auto r = installed_webview2_runtime();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().folder, "C:\\machine\\131.0.2903.70");
}

TEST_F(WebView2Registry, UninstalledVersionIsNoRuntime) {
  register_pv(L"0.0.0.0");
  const auto v = installed_webview2_runtime();
  ASSERT_FALSE(v.ok());
  EXPECT_NE(v.error().find("\"pv\" is 0.0.0.0"), std::string::npos) << v.error();
}

TEST_F(WebView2Registry, InstalledRuntimeIsTheClientStateFolder) {
  register_pv(L"131.0.2903.70");
  const auto without_folder = installed_webview2_runtime();
  ASSERT_FALSE(without_folder.ok());
  EXPECT_NE(without_folder.error().find("no \"EBWebView\" folder"), std::string::npos) << without_folder.error();

  set(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
      L"EBWebView", L"C:\\Users\\x\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70");
  const auto r = installed_webview2_runtime();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().folder, "C:\\Users\\x\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70");
  EXPECT_EQ(r.value().version, "131.0.2903.70");

  const auto runtime = wv2::find_runtime(LoaderOverrides{});
  ASSERT_TRUE(runtime.ok()) << runtime.error();
  EXPECT_EQ(runtime.value().type, wv2::RuntimeType::kInstalled);
  EXPECT_EQ(narrow(runtime.value().folder), r.value().folder);
}

TEST_F(WebView2Registry, AValueIsCutAtANulInside) {
  using namespace std::string_literals;
  // What follows a NUL is not read: this "pv" is what an uninstall leaves.
  register_pv(L"0.0.0.0\0.1"s);
  const auto v = installed_webview2_runtime();
  ASSERT_FALSE(v.ok());
  EXPECT_TRUE(v.error().ends_with("\"pv\" is 0.0.0.0")) << v.error();

  register_pv(L"131.0.2903.70\0.999"s);

  set(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
      L"EBWebView", L"C:\\Runtime\\131.0.2903.70\0\\..\\..\\Users\\Public\\Downloads"s);
  const auto r = installed_webview2_runtime();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().folder, "C:\\Runtime\\131.0.2903.70");
  EXPECT_EQ(r.value().version, "131.0.2903.70");
}

TEST_F(WebView2Registry, ARegisteredFolderThatIsNoFullPathIsRefused) {
  register_pv(L"131.0.2903.70");
  set(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
      L"EBWebView", L"Application\\131.0.2903.70");
  const auto runtime = wv2::find_runtime(LoaderOverrides{});
  ASSERT_FALSE(runtime.ok());
  EXPECT_EQ(runtime.error().rfind("no WebView2 runtime found: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER is not set; the "
                                  "registered runtime folder is not a full path: Application\\131.0.2903.70; ",
                                  0),
            0u)
      << runtime.error();
}

}  // namespace
}  // namespace fennick::wv2

#endif  // _WIN32
