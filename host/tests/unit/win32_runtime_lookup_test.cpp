// Finding the Evergreen WebView2 runtime: the rule, and the real registry.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shell/webview2/runtime_lookup.h"
#include "system/win32/win32_util.h"

namespace fennick {
namespace {

RuntimeRegistration missing(std::string key) { return {std::move(key), false, std::nullopt}; }
RuntimeRegistration with_pv(std::string key, std::optional<std::string> pv) {
  return {std::move(key), true, std::move(pv)};
}

TEST(WebView2Version, FirstRealVersionWins) {
  struct Case {
    std::vector<RuntimeRegistration> regs;
    std::string version;
  };
  const Case cases[] = {
      {{with_pv("M", "120.0.2210.91"), with_pv("U", "121.0.1.0")}, "120.0.2210.91"},
      {{missing("M"), with_pv("U", "121.0.1.0")}, "121.0.1.0"},
      {{with_pv("M", "0.0.0.0"), with_pv("U", "121.0.1.0")}, "121.0.1.0"},
      {{with_pv("M", ""), with_pv("U", "9.1")}, "9.1"},
      {{with_pv("M", std::nullopt), with_pv("U", "1.2.3.4")}, "1.2.3.4"},
  };
  for (const auto& c : cases) {
    const auto v = pick_webview2_version(c.regs);
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(v.value(), c.version);
  }
}

TEST(WebView2Version, NothingUsableSaysWhyForEachKey) {
  const auto v = pick_webview2_version(
      {missing("HKLM\\A"), with_pv("HKCU\\B", "0.0.0.0"), with_pv("HKCU\\C", ""),
       with_pv("HKCU\\D", std::nullopt)});
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error(),
            "no WebView2 runtime found: HKLM\\A: no such key; HKCU\\B: \"pv\" is 0.0.0.0; "
            "HKCU\\C: \"pv\" is empty; HKCU\\D: no \"pv\" value");
}

constexpr wchar_t kUserClient[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A per-user registration in Wine's registry for the length of one test.
class WebView2Registry : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate"); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate"); }

  static void register_pv(const std::wstring& pv) {
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUserClient, 0, nullptr, 0, KEY_WRITE, nullptr,
                              key.put(), nullptr),
              ERROR_SUCCESS);
    const auto bytes = static_cast<DWORD>((pv.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(RegSetValueExW(key.get(), L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(pv.c_str()), bytes),
              ERROR_SUCCESS);
  }
};

TEST_F(WebView2Registry, WineHasNoRuntime) {
  const auto v = installed_webview2_version();
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().rfind("no WebView2 runtime found: ", 0), 0u) << v.error();
}

TEST_F(WebView2Registry, PerUserInstallIsFound) {
  register_pv(L"131.0.2903.99");
  const auto v = installed_webview2_version();
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v.value(), "131.0.2903.99");
}

TEST_F(WebView2Registry, UninstalledVersionIsNoRuntime) {
  register_pv(L"0.0.0.0");
  const auto v = installed_webview2_version();
  ASSERT_FALSE(v.ok());
  EXPECT_NE(v.error().find("\"pv\" is 0.0.0.0"), std::string::npos) << v.error();
}

}  // namespace
}  // namespace fennick

#endif  // _WIN32
