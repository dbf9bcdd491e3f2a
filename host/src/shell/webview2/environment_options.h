#pragma once
// The options object handed to CreateCoreWebView2EnvironmentWithOptions: the
// loader reads the browser arguments, language, minimum runtime version and
// single sign-on flag through it.
#include <atomic>
#include <string>

#include "shell/webview2/com_interfaces.h"
#include "shell/webview2/com_support.h"

namespace fennick::wv2 {

// The oldest runtime with every interface and method this shell calls: the
// first stable one. The loader refuses runtimes older than what is asked here.
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"86.0.616.0";

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
 public:
  // Holds one reference, the caller's. The language stays unset (null): the
  // runtime then follows the user's own display language.
  static ComPtr<ICoreWebView2EnvironmentOptions> create(std::wstring additional_browser_arguments);

  EnvironmentOptions(const EnvironmentOptions&) = delete;
  EnvironmentOptions& operator=(const EnvironmentOptions&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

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
  ~EnvironmentOptions() = default;

  std::atomic<ULONG> refs_{1};
  std::wstring arguments_;
  std::wstring language_;
  std::wstring target_version_ = kTargetCompatibleBrowserVersion;
  BOOL single_sign_on_ = FALSE;
};

}  // namespace fennick::wv2
