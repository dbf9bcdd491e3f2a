#pragma once
// The environment: it makes the controller (with its web view) and the
// responses the shell hands back for requests, and it stands for the browser
// process, which holds a file in the profile until it has ended, shortly
// after the last controller's Close(), and then raises BrowserProcessExited.
#include <windows.h>

#include <set>
#include <string>
#include <utility>

#include "object.h"
#include "scenario.h"

namespace fennick::wv2::engine {

// The browser version this build of the engine stands for (version.cpp, the
// one source built for each engine on its own).
const wchar_t* engine_version();

// The user data folders whose browser has exited but not yet let go of
// them: the runtime refuses a new environment there until it raised
// BrowserProcessExited.
inline std::set<std::wstring> g_exiting_folders;

class Environment final : public Object<ICoreWebView2Environment5> {
 public:
  // `profile_hold` and `arguments_hold` are files open in the profile
  // `folder`, or INVALID_HANDLE_VALUE.
  Environment(Scenario scenario, std::wstring folder, HANDLE profile_hold, HANDLE arguments_hold)
      : scenario_(std::move(scenario)),
        folder_(std::move(folder)),
        profile_hold_(profile_hold),
        arguments_hold_(arguments_hold) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return copy_out(engine_version(), version);
  }
  FENNICK_ENGINE_EVENT(BrowserProcessExited, ICoreWebView2BrowserProcessExitedEventHandler, exited_)

 private:
  ~Environment() override { release_profile(); }
  bool answers(REFIID riid) const override {
    return riid == kIidEnvironment || riid == kIidEnvironment2 || riid == kIidEnvironment3 ||
           riid == kIidEnvironment4 || riid == kIidEnvironment5;
  }
  void controller_closed();
  // The browser process has ended on its own: BrowserProcessExited comes
  // now (`first`) or once the profile is let go.
  void browser_gone(bool first);
  void browser_exited();
  void release_profile() {
    if (profile_hold_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(profile_hold_, INVALID_HANDLE_VALUE));
    if (arguments_hold_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(arguments_hold_, INVALID_HANDLE_VALUE));
  }

  Scenario scenario_;
  std::wstring folder_;
  HANDLE profile_hold_;
  HANDLE arguments_hold_;
  int open_controllers_ = 0;
  bool exiting_ = false;
  Event<ICoreWebView2BrowserProcessExitedEventHandler> exited_;
};

}  // namespace fennick::wv2::engine
