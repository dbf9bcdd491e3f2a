#pragma once
// The environment: it makes the controller (with its web view) and the
// responses the shell hands back for requests, and it stands for the browser
// process, which holds a file in the profile until it has ended, shortly
// after the last controller's Close(), and then raises BrowserProcessExited.
#include <windows.h>

#include <utility>

#include "object.h"
#include "scenario.h"
#include "shell/webview2/com_interfaces.h"

namespace fennick::wv2::engine {

class Environment final : public Object<ICoreWebView2Environment5> {
 public:
  // `profile_hold` and `arguments_hold` are files open in the profile, or
  // INVALID_HANDLE_VALUE.
  Environment(Scenario scenario, HANDLE profile_hold, HANDLE arguments_hold)
      : scenario_(std::move(scenario)), profile_hold_(profile_hold), arguments_hold_(arguments_hold) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return copy_out(L"" FENNICK_ENGINE_VERSION, version);
  }
  FENNICK_ENGINE_NO_EVENT(NewBrowserVersionAvailable)
  HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR, IUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) override { return E_NOTIMPL; }
  FENNICK_ENGINE_EVENT(BrowserProcessExited, ICoreWebView2BrowserProcessExitedEventHandler, exited_)

 private:
  ~Environment() override { release_profile(); }
  bool answers(REFIID riid) const override {
    return riid == kIidEnvironment || riid == kIidEnvironment2 || riid == kIidEnvironment3 ||
           riid == kIidEnvironment4 || riid == kIidEnvironment5;
  }
  void controller_closed();
  void browser_exited();
  void release_profile() {
    if (profile_hold_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(profile_hold_, INVALID_HANDLE_VALUE));
    if (arguments_hold_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(arguments_hold_, INVALID_HANDLE_VALUE));
  }

  Scenario scenario_;
  HANDLE profile_hold_;
  HANDLE arguments_hold_;
  int open_controllers_ = 0;
  bool exiting_ = false;
  Event<ICoreWebView2BrowserProcessExitedEventHandler> exited_;
};

}  // namespace fennick::wv2::engine
