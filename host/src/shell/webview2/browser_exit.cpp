// The browser process's end. Its processes let go of the profile's files only
// once they have ended, which the environment reports with
// BrowserProcessExited: a view on a temporary profile waits for it before the
// profile is removed, and a view whose browser failed waits for it before it
// makes a new environment on the same profile, which the runtime refuses
// until then. ProcessFailed and BrowserProcessExited come in either order.
#include <memory>

#include "common/note.h"
#include "shell/webview2/webview2_webview.h"

namespace fennick::wv2 {

void Webview2WebView::close_browser() {
  if (!controller_) return;
  // The runtime's browser processes hold files in the profile until they have
  // ended, which the environment reports once everything is released.
  constexpr ULONGLONG kExitLimitMs = 10000;
  ComPtr<ICoreWebView2Environment5> environment5;
  auto exited = std::make_shared<bool>(false);
  EventRegistration listening;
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
    EventRegistrationToken token{};
    waiting = SUCCEEDED(environment5->add_BrowserProcessExited(handler.get(), &token));
    if (waiting) {
      listening = EventRegistration(environment5.get(), &ICoreWebView2Environment5::remove_BrowserProcessExited, token);
    }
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
  if (!*exited) note("the browser did not end within 10 s; its profile may stay behind");
}

void Webview2WebView::watch_browser_exit() {
  if (FAILED(environment_->QueryInterface(kIidEnvironment5, reinterpret_cast<void**>(environment5_.put()))) ||
      !environment5_) {
    environment5_.reset();
    return;
  }
  auto deliver = while_alive([this] {
    browser_exited_ = true;
    if (!restart_waiting_) return;
    restart_waiting_ = false;
    restart_pending_ = true;
  });
  auto handler = make_handler<BrowserExited>(
      kIidBrowserProcessExitedEventHandler,
      [deliver](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) -> HRESULT {
        deliver();
        return S_OK;
      });
  EventRegistrationToken token{};
  if (SUCCEEDED(environment5_->add_BrowserProcessExited(handler.get(), &token))) {
    browser_exit_ =
        EventRegistration(environment5_.get(), &ICoreWebView2Environment5::remove_BrowserProcessExited, token);
  }
}

void Webview2WebView::unwatch_browser_exit() {
  browser_exit_.reset();
  environment5_.reset();
  browser_exited_ = false;
  restart_waiting_ = false;
}

void Webview2WebView::browser_gone() {
  // Made anew from the loop, outside the engine's callback, once the old
  // browser has let go of the profile (or at once, where the runtime cannot
  // say when it has).
  if (browser_exited_ || !browser_exit_) {
    restart_pending_ = true;
    return;
  }
  restart_waiting_ = true;
  restart_deadline_ = GetTickCount64() + kBrowserExitLimitMs;
}

void Webview2WebView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  ProcessFailedKind kind = -1;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return;
  switch (kind) {
    case kBrowserProcessExited:
      // Once the engine is made anew and the page starts over; a second
      // time, the engine cannot be relied on.
      if (restarted_) {
        engine_gone("the WebView2 browser process exited again after it had been started anew");
      } else {
        restarted_ = true;
        browser_gone();
      }
      break;
    case kRenderProcessExited:
      renderer_gone("its render process exited");
      break;
    case kRenderProcessUnresponsive:
      renderer_unresponsive();
      break;
    default:
      // Helper processes (GPU, utilities, frames of other sites) come back
      // by themselves; the page goes on.
      break;
  }
}

}  // namespace fennick::wv2
