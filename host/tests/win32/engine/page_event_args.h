#pragma once
// The arguments of the events through which the page would leave itself: a
// navigation, a new window, a permission, a download, another program's
// protocol. Each keeps what the shell put on it, for the log.
#include <windows.h>

#include <string>
#include <utility>

#include "object.h"

namespace fennick::wv2::engine {

// Arguments the shell may cancel: the flag it puts, read back by the engine.
template <class Interface>
class Cancellable : public Object<Interface> {
 public:
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return hand_out(cancel_, cancel); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  BOOL cancel_ = FALSE;
};

class NavigationArgs final : public Cancellable<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationArgs(std::wstring uri, bool user, bool redirected)
      : uri_(std::move(uri)), user_(user), redirected_(redirected) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override { return hand_out<BOOL>(user_, user); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override {
    return hand_out<BOOL>(redirected_, redirected);
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidNavigationStartingEventArgs; }
  std::wstring uri_;
  BOOL user_;
  BOOL redirected_;
};

class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::wstring uri, bool user) : uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    new_window_ = window != nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return hand_out(handled_, handled); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override { return hand_out<BOOL>(user_, user); }
  // As the runtime does: unhandled and without a window of the host's, it
  // opens one of its own.
  bool window_opened() const { return new_window_ || handled_ == FALSE; }

 private:
  bool answers(REFIID riid) const override { return riid == kIidNewWindowRequestedEventArgs; }
  std::wstring uri_;
  BOOL user_;
  BOOL handled_ = FALSE;
  bool new_window_ = false;
};

class PermissionArgs final : public Object<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  explicit PermissionArgs(COREWEBVIEW2_PERMISSION_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(L"https://fennick.localhost/", uri); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    return hand_out(kind_, kind);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override { return hand_out<BOOL>(TRUE, user); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override { return hand_out(state_, state); }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    state_ = state;
    return S_OK;
  }
  COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

 private:
  bool answers(REFIID riid) const override { return riid == kIidPermissionRequestedEventArgs; }
  COREWEBVIEW2_PERMISSION_KIND kind_;
  COREWEBVIEW2_PERMISSION_STATE state_ = 0;  // default: the runtime would ask the person
};

class DownloadArgs final : public Cancellable<ICoreWebView2DownloadStartingEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return copy_out(L"C:\\Downloads\\x", path); }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return hand_out(handled_, handled); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidDownloadStartingEventArgs; }
  BOOL handled_ = FALSE;
};

class ExternalSchemeArgs final : public Cancellable<ICoreWebView2LaunchingExternalUriSchemeEventArgs> {
 public:
  explicit ExternalSchemeArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* origin) override {
    return copy_out(L"https://fennick.localhost", origin);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override { return hand_out<BOOL>(TRUE, user); }

 private:
  bool answers(REFIID riid) const override { return riid == kIidLaunchingExternalUriSchemeEventArgs; }
  std::wstring uri_;
};

}  // namespace fennick::wv2::engine
