#pragma once
// The Windows engine: the Win32 main window hosting a WebView2 controller.
// Everything runs on the thread that created it, in its message loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/win32/win32_util.h"
#include "shell/webview.h"
#include "shell/webview2/com_interfaces.h"
#include "shell/webview2/com_support.h"
#include "shell/webview2/com_versions.h"
#include "shell/webview2/environment_options.h"
#include "shell/webview2/event_registration.h"
#include "shell/webview2/loader.h"
#include "shell/webview2/main_frame.h"
#include "shell/webview2/profile.h"

namespace fennick::wv2 {

// The callbacks the runtime makes into this shell.
using EnvironmentCompleted =
    Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptAdded = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ScriptExecuted = Handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using WebMessageReceived =
    Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using ProcessFailed =
    Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using BrowserExited = Handler<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
                              ICoreWebView2BrowserProcessExitedEventArgs*>;
using WebResourceRequested =
    Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;
using NavigationStarting =
    Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested =
    Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using PermissionRequested =
    Handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>;
using DownloadStarting =
    Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>;
using LaunchingExternalUriScheme = Handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler, ICoreWebView2*,
                                           ICoreWebView2LaunchingExternalUriSchemeEventArgs*>;

class Webview2WebView final : public WebView {
 public:
  // Opens the window and creates the WebView2 environment (profile folder and
  // engine arguments from `options`) and its controller inside the window.
  // The runtime answers asynchronously: the message loop runs here until it
  // has, so that every failure comes back as a Failure, with no window left.
  // `loader` stays loaded for the object's lifetime.
  static Result<std::unique_ptr<Webview2WebView>> create(const WindowOptions& options,
                                                         CreateEnvironmentWithOptions create_environment,
                                                         Module loader = {});
  ~Webview2WebView() override;

  void close() override;
  bool alive() const override { return frame_ && frame_->alive(); }

 protected:
  void install_script(const std::string& script, Done done) override;
  void intercept(const std::string& origin, Done done) override;
  void evaluate_script(const std::string& script, Evaluated done) override;
  void start_navigation(const std::string& url, Done done) override;
  bool pump_once(int timeout_ms) override;
  void wake() override;
  int finish() override { return exit_code_; }
  void open_in_default_browser(const std::string& url) override;

 private:
  Webview2WebView() = default;
  // The steps of create(), in order. The two the runtime answers later are
  // false when the window was closed first: the ordinary end of the program,
  // not a failure.
  // The environment and its controller with everything the view needs;
  // false when the window was closed meanwhile.
  Result<bool> open_view();
  // The engine's main process has ended: environment and view are made
  // anew, the scripts and routes put back, and the page starts over.
  void restart();
  // Lets go of the web view and its event registrations.
  void drop_view();
  Result<bool> create_environment(CreateEnvironmentWithOptions entry, const std::string& arguments);
  Result<bool> create_controller();
  Result<void> apply_settings();
  // Every event the view listens to, from its one table; each a fatal
  // failure when the runtime will not raise it.
  Result<void> add_handlers();
  // The later versions of the web view whose events keep it on its page
  // (downloads, other programs' protocols): a runtime without them is too
  // old.
  Result<void> query_later_versions();
  void follow_frame();

  // Registers `on` for one event that `source` raises.
  template <class Event, class Source, class Args>
  Result<EventRegistration> listen(Source* source,
                                   HRESULT (STDMETHODCALLTYPE Source::*add)(typename Event::InterfaceType*,
                                                                            EventRegistrationToken*),
                                   HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const GUID& iid,
                                   void (Webview2WebView::*on)(Args*), const char* what);

  void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  // Puts `answer` on the request; false when the runtime would not take it.
  bool respond(ICoreWebView2WebResourceRequestedEventArgs* args, const ContentResponse& answer, const std::string& url);
  void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  void on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  void on_permission(ICoreWebView2PermissionRequestedEventArgs* args);
  void on_download(ICoreWebView2DownloadStartingEventArgs* args);
  void on_external_scheme(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args);
  // Closes the controller; with a temporary profile, waits (up to a limit)
  // until the browser has let go of it, so that it can be removed.
  void close_browser();
  // BrowserProcessExited of the current environment, followed from its
  // creation until it is let go.
  void watch_browser_exit();
  void unwatch_browser_exit();
  // The browser process failed: the view is made anew once it has ended.
  void browser_gone();

  // Declared in the order of construction; members go in reverse, so COM
  // stays initialised and the loader loaded until the last object is gone.
  ComApartment apartment_;
  Module loader_;
  std::optional<Profile> profile_;
  std::unique_ptr<MainFrame> frame_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;

  ComPtr<ICoreWebView2_4> webview4_;
  ComPtr<ICoreWebView2_18> webview18_;
  std::vector<EventRegistration> listening_;  // the view's events, while it lives
  int exit_code_ = 0;

  CreateEnvironmentWithOptions entry_ = nullptr;
  std::string arguments_;
  bool headless_ = false;
  bool restarted_ = false;
  bool restart_pending_ = false;
  // How long a failed browser is given to report its end.
  static constexpr ULONGLONG kBrowserExitLimitMs = 10000;
  ComPtr<ICoreWebView2Environment5> environment5_;
  EventRegistration browser_exit_;
  bool browser_exited_ = false;
  bool restart_waiting_ = false;  // for BrowserProcessExited, until restart_deadline_
  ULONGLONG restart_deadline_ = 0;
};

template <class Event, class Source, class Args>
Result<EventRegistration> Webview2WebView::listen(
    Source* source, HRESULT (STDMETHODCALLTYPE Source::*add)(typename Event::InterfaceType*, EventRegistrationToken*),
    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const GUID& iid,
    void (Webview2WebView::*on)(Args*), const char* what) {
  auto deliver = while_alive([this, on](Args* args) {
    if (args != nullptr) (this->*on)(args);
  });
  auto handler = make_handler<Event>(iid, [deliver](ICoreWebView2*, Args* args) -> HRESULT {
    deliver(args);
    return S_OK;
  });
  EventRegistrationToken registered{};
  const HRESULT hr = (source->*add)(handler.get(), &registered);
  if (FAILED(hr)) return Failure{std::string(what) + ": " + system_error_text(hr)};
  return EventRegistration(source, remove, registered);
}

}  // namespace fennick::wv2
