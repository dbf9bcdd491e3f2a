#include "shell/webview2/environment_options.h"

#include <string_view>

namespace fennick::wv2 {
namespace {

// An unset string is answered with null, as the runtime's own options object
// answers it.
HRESULT hand_out(const std::wstring& text, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  if (text.empty()) {
    *value = nullptr;
    return S_OK;
  }
  *value = co_task_copy(text);
  return *value == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT take(LPCWSTR value, std::wstring& into) {
  try {
    into = value == nullptr ? std::wstring() : std::wstring(value);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> EnvironmentOptions::create(std::wstring additional_browser_arguments) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(std::move(additional_browser_arguments)));
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return hand_out(arguments_, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  return take(value, arguments_);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_Language(LPWSTR* value) { return hand_out(language_, value); }
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_Language(LPCWSTR value) { return take(value, language_); }
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return hand_out(target_version_, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  return take(value, target_version_);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (allow == nullptr) return E_POINTER;
  *allow = single_sign_on_;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  single_sign_on_ = allow;
  return S_OK;
}

std::string engine_arguments(const std::vector<std::string>& args, bool headless) {
  constexpr std::string_view kDisable = "--disable-features=";
  std::string features;
  std::string out;
  for (const auto& a : args) {
    if (a.starts_with(kDisable)) {
      if (!features.empty()) features += ',';
      features += a.substr(kDisable.size());
      continue;
    }
    if (!out.empty()) out += ' ';
    out += a;
  }
  // Off screen, the check's window would count as covered to the engine's
  // occlusion tracking, which then throttles the page and its processes.
  if (headless) features += features.empty() ? "CalculateNativeWinOcclusion" : ",CalculateNativeWinOcclusion";
  if (features.empty()) return out;
  // The engine honours only the last of several such switches: one for all.
  return out + (out.empty() ? "" : " ") + std::string(kDisable) + features;
}

}  // namespace fennick::wv2
