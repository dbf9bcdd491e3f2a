// The end of a view on a temporary profile: the browser's processes let go
// of the profile's files only once they have ended.
#include <cstdio>
#include <memory>

#include "shell/webview2/webview2_webview.h"

namespace fennick::wv2 {

void Webview2WebView::close_browser() {
  if (!controller_) return;
  // The runtime's browser processes hold files in the profile until they have
  // ended, which the environment reports once everything is released.
  constexpr ULONGLONG kExitLimitMs = 10000;
  ComPtr<ICoreWebView2Environment5> environment5;
  auto exited = std::make_shared<bool>(false);
  EventRegistrationToken token{};
  bool waiting =
      profile_ && profile_->temporary() && environment_ &&
      SUCCEEDED(environment_->QueryInterface(kIidEnvironment5, reinterpret_cast<void**>(environment5.put()))) &&
      environment5;
  if (waiting) {
    auto handler = make_handler<BrowserExited>(
        kIidBrowserProcessExitedEventHandler,
        [exited](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) -> HRESULT {
          *exited = true;
          return S_OK;
        });
    waiting = SUCCEEDED(environment5->add_BrowserProcessExited(handler.get(), &token));
  }
  controller_->Close();
  controller_.reset();
  if (!waiting) return;
  const ULONGLONG deadline = GetTickCount64() + kExitLimitMs;
  for (ULONGLONG now = GetTickCount64(); !*exited && now < deadline; now = GetTickCount64()) {
    // The window is gone by now: the quit it posted has been taken already
    // or means nothing more here.
    MainFrame::pump_once(static_cast<int>(deadline - now));
  }
  if (!*exited) std::fprintf(stderr, "fennick: the browser did not end within 10 s; its profile may stay behind\n");
  environment5->remove_BrowserProcessExited(token);
}

}  // namespace fennick::wv2
