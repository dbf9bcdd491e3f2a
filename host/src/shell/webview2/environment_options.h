#pragma once
// The options object handed to CreateCoreWebView2EnvironmentWithOptions: the
// loader reads the browser arguments, language, minimum runtime version and
// single sign-on flag through it.
#include <string>
#include <vector>

#include "shell/webview2/com_interfaces.h"
#include "shell/webview2/com_support.h"

namespace fennick::wv2 {

// The oldest runtime with every interface and method this shell calls: the
// one of the first release with ICoreWebView2_18 (LaunchingExternalUriScheme,
// without which another program's protocol could not be refused). The loader
// refuses runtimes older than what is asked here, and so does the shell.
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"114.0.1823.32";

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  // Holds one reference, the caller's. The language stays unset (null): the
  // runtime then follows the user's own display language.
  static ComPtr<ICoreWebView2EnvironmentOptions> create(std::wstring additional_browser_arguments);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  explicit EnvironmentOptions(std::wstring arguments) : arguments_(std::move(arguments)) {}
  // Later versions of the options interface are asked for too; the loader
  // goes on without them when they are refused.
  bool answers(REFIID riid) const override { return riid == kIidEnvironmentOptions; }

  std::wstring arguments_;
  std::wstring language_;
  std::wstring target_version_ = kTargetCompatibleBrowserVersion;
  BOOL single_sign_on_ = FALSE;
};

// The engine's command line from the program's arguments: every
// --disable-features switch merged into one, with the occlusion tracking
// switched off for a window kept off screen (`headless`).
std::string engine_arguments(const std::vector<std::string>& args, bool headless);

}  // namespace fennick::wv2
