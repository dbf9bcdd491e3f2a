// The web view kept on its page: each event the runtime raises when the page
// would go beyond it is reported to the base, which decides, and the answer
// is put on the event's arguments before the handler returns.
#include <windows.h>
#include <shellapi.h>

#include "common/note.h"
#include "platform/win32/wide.h"
#include "shell/webview2/webview2_webview.h"

namespace fennick::wv2 {
namespace {

// The address an event's arguments name; empty when the runtime gives none.
template <class Args>
std::string uri_of(Args* args) {
  CoTaskString uri;
  if (FAILED(args->get_Uri(uri.put())) || uri.get() == nullptr) return {};
  return narrow(uri.str());
}

template <class Args>
bool flag(Args* args, HRESULT (STDMETHODCALLTYPE Args::*get)(BOOL*)) {
  BOOL value = FALSE;
  return SUCCEEDED((args->*get)(&value)) && value != FALSE;
}

}  // namespace

Result<void> Webview2WebView::query_later_versions() {
  // A runtime before these interfaces has no such events to refuse: there a
  // download would ask the person where to save it, and a protocol would ask
  // before it starts another program. Such a runtime is too old to run the
  // page at all, and installing the current one helps.
  const auto too_old = [](const char* version, const char* lacking) {
    return Failure{std::string("the WebView2 runtime is too old: it lacks ") + version + ", without which " + lacking,
                   FailureKind::kEngineUnusable};
  };
  if (FAILED(webview_->QueryInterface(kIidCoreWebView2_4, reinterpret_cast<void**>(webview4_.put()))) || !webview4_)
    return too_old("ICoreWebView2_4", "downloads cannot be refused");
  if (FAILED(webview_->QueryInterface(kIidCoreWebView2_18, reinterpret_cast<void**>(webview18_.put()))) || !webview18_)
    return too_old("ICoreWebView2_18", "other programs' protocols cannot be refused");
  return {};
}

void Webview2WebView::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string url = uri_of(args);
  const bool allowed =
      !url.empty() &&
      navigation_starting(url, flag(args, &ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated),
                          flag(args, &ICoreWebView2NavigationStartingEventArgs::get_IsRedirected));
  if (!allowed) args->put_Cancel(TRUE);
}

void Webview2WebView::on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string url = uri_of(args);
  if (url.empty() || !frame_navigation_allowed(url)) args->put_Cancel(TRUE);
}

void Webview2WebView::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled without a window of ours: the runtime opens none, and
  // window.open() gives the page null.
  args->put_Handled(TRUE);
  const std::string url = uri_of(args);
  if (!url.empty())
    new_window_requested(url, flag(args, &ICoreWebView2NewWindowRequestedEventArgs::get_IsUserInitiated));
}

void Webview2WebView::on_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
  args->put_State(kPermissionDeny);
}

void Webview2WebView::on_download(ICoreWebView2DownloadStartingEventArgs* args) {
  args->put_Cancel(TRUE);
  args->put_Handled(TRUE);  // and no download bubble about it
}

void Webview2WebView::on_external_scheme(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
  args->put_Cancel(TRUE);
}

void Webview2WebView::open_in_default_browser(const std::string& url) {
  // ShellExecute's own return: above 32 when it could hand the address on.
  const auto handed = reinterpret_cast<INT_PTR>(
      ShellExecuteW(frame_ ? frame_->hwnd() : nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (handed <= 32) note(url + " could not be opened in the default browser (" + std::to_string(handed) + ")");
}

}  // namespace fennick::wv2
