#include "shell/webview2/webview2_webview.h"

#include "common/note.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"
#include "shell/webview2/creation.h"
#include "shell/webview2/environment_options.h"
#include "shell/webview2/web_exchange.h"

namespace fennick::wv2 {
namespace {}  // namespace

Result<std::unique_ptr<Webview2WebView>> Webview2WebView::create(const WindowOptions& window,
                                                                 CreateEnvironmentWithOptions create_environment,
                                                                 Module loader) {
  if (create_environment == nullptr) return Failure{"no WebView2 loader entry"};
  std::unique_ptr<Webview2WebView> self(new Webview2WebView());
  HRESULT hr = S_OK;
  self->apartment_ = ComApartment::enter(&hr);
  if (!self->apartment_.entered()) {
    return Failure{"COM could not be initialised for the window's thread: " + system_error_text(hr)};
  }
  self->loader_ = std::move(loader);

  // A headless view may run while the window is open: it then takes a
  // profile of its own instead of joining the window's browser and its
  // stored page state. The terminal check always does.
  auto taken =
      window.own_profile ? Profile::take_temporary() : Profile::take(widen(window.profile_dir), window.headless);
  if (!taken) return taken.failure();
  self->profile_ = std::move(taken.value());

  auto frame = MainFrame::create(window);
  if (!frame) return frame.failure();
  self->frame_ = std::move(frame.value());

  // A window closed before the view was there is the ordinary end of the
  // program, which a view without a window gives (run() returns 0 at once).
  self->entry_ = create_environment;
  self->arguments_ = engine_arguments(window.engine_args, window.headless);
  self->headless_ = window.headless;
  auto opened = self->open_view();
  if (!opened) return opened.failure();
  return self;
}

Result<bool> Webview2WebView::open_view() {
  auto environment = create_environment(entry_, arguments_);
  if (!environment) return environment.failure();
  if (!environment.value()) return false;
  auto controller = create_controller();
  if (!controller) return controller.failure();
  if (!controller.value()) return false;

  if (auto applied = apply_settings(); !applied) return applied.failure();
  if (auto added = add_handlers(); !added) return added.failure();
  follow_frame();
  if (!headless_ && IsWindowVisible(frame_->hwnd())) {
    // Made anew in a window that is on screen already (see start_navigation).
    controller_->put_IsVisible(TRUE);
    controller_->NotifyParentWindowPositionChanged();
  } else if (headless_) {
    // The runtime counts a view as in the foreground while its controller
    // is visible, even when nothing of it can be seen; a hidden controller
    // gets the background's timer interval (about a second) and less
    // rendering. The page's start delay and its one-second benchmark must
    // run as in the window, so the controller stays visible and it is the
    // window that is kept out of sight (see MainFrame).
    const HRESULT hr = controller_->put_IsVisible(TRUE);
    if (FAILED(hr)) return Failure{"the web view could not be made visible: " + system_error_text(hr)};
  }
  return true;
}

void Webview2WebView::restart() {
  // The old engine is gone with its browser; what is left of it is let go.
  drop_view();
  if (controller_) controller_->Close();
  controller_.reset();
  unwatch_browser_exit();
  environment_.reset();
  auto opened = open_view();
  if (!opened)
    return engine_gone("the WebView2 browser process exited, and a new one could not start: " + opened.error());
  if (!opened.value()) return;  // the window was closed meanwhile
  set_up_again();
}

void Webview2WebView::drop_view() {
  listening_.clear();
  webview4_.reset();
  webview18_.reset();
  webview_.reset();
}

Result<bool> Webview2WebView::create_environment(CreateEnvironmentWithOptions entry, const std::string& arguments) {
  ComPtr<ICoreWebView2EnvironmentOptions> options = EnvironmentOptions::create(widen(arguments));
  const std::wstring& profile = profile_->dir();
  auto environment = create_through<EnvironmentCompleted, ICoreWebView2Environment>(
      kIidCreateCoreWebView2EnvironmentCompletedHandler, "the WebView2 environment",
      [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) {
        return entry(nullptr, profile.empty() ? nullptr : profile.c_str(), options.get(), completed);
      });
  if (!environment) return environment.failure();
  if (!environment.value()) return false;
  environment_ = std::move(*environment.value());
  watch_browser_exit();
  return true;
}

Result<bool> Webview2WebView::create_controller() {
  auto controller = create_through<ControllerCompleted, ICoreWebView2Controller>(
      kIidCreateCoreWebView2ControllerCompletedHandler, "the WebView2 controller",
      [this](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) {
        return environment_->CreateCoreWebView2Controller(frame_->hwnd(), completed);
      });
  if (!controller) return controller.failure();
  if (!controller.value()) return false;
  controller_ = std::move(*controller.value());
  return true;
}

Result<void> Webview2WebView::apply_settings() {
  HRESULT hr = controller_->get_CoreWebView2(webview_.put());
  if (FAILED(hr) || !webview_) {
    return Failure{"the web view of the WebView2 controller is not available: " +
                   system_error_text(FAILED(hr) ? hr : E_POINTER)};
  }

  ComPtr<ICoreWebView2Settings> settings;
  hr = webview_->get_Settings(settings.put());
  if (SUCCEEDED(hr) && settings) hr = settings->put_IsStatusBarEnabled(FALSE);
  if (SUCCEEDED(hr)) hr = settings->put_AreDevToolsEnabled(FALSE);
  if (SUCCEEDED(hr)) hr = settings->put_AreDefaultContextMenusEnabled(TRUE);
  if (FAILED(hr) || !settings) {
    return Failure{"the web view's settings could not be applied: " + system_error_text(FAILED(hr) ? hr : E_POINTER)};
  }
  // A file dropped onto the window would otherwise open in the view in place
  // of the page. Runtimes before the fourth controller interface cannot say.
  ComPtr<ICoreWebView2Controller4> controller4;
  if (SUCCEEDED(controller_->QueryInterface(kIidController4, reinterpret_cast<void**>(controller4.put()))) &&
      controller4) {
    hr = controller4->put_AllowExternalDrop(FALSE);
    if (FAILED(hr)) note("dropped files could not be kept from the view: " + system_error_text(hr));
  }
  return {};
}

Result<void> Webview2WebView::add_handlers() {
  if (auto versions = query_later_versions(); !versions) return versions;
  using W = ICoreWebView2;
  ICoreWebView2* const view = webview_.get();
  // What the view listens to, in this order: the page's messages, requests
  // and failures, then every way it could go beyond its page.
  const std::function<Result<EventRegistration>()> table[] = {
      [&] {
        return listen<WebMessageReceived>(view, &W::add_WebMessageReceived, &W::remove_WebMessageReceived,
                                          kIidWebMessageReceivedEventHandler, &Webview2WebView::on_web_message,
                                          "the web view's message channel could not be opened");
      },
      [&] {
        return listen<WebResourceRequested>(
            view, &W::add_WebResourceRequested, &W::remove_WebResourceRequested, kIidWebResourceRequestedEventHandler,
            &Webview2WebView::on_resource_requested, "the web view's request interception could not be set up");
      },
      [&] {
        return listen<ProcessFailed>(view, &W::add_ProcessFailed, &W::remove_ProcessFailed,
                                     kIidProcessFailedEventHandler, &Webview2WebView::on_process_failed,
                                     "the web view's failures could not be watched");
      },
      [&] {
        return listen<NavigationStarting>(view, &W::add_NavigationStarting, &W::remove_NavigationStarting,
                                          kIidNavigationStartingEventHandler, &Webview2WebView::on_navigation_starting,
                                          "the web view's navigations could not be watched");
      },
      [&] {
        return listen<NavigationStarting>(view, &W::add_FrameNavigationStarting, &W::remove_FrameNavigationStarting,
                                          kIidNavigationStartingEventHandler,
                                          &Webview2WebView::on_frame_navigation_starting,
                                          "the web view's frames could not be watched");
      },
      [&] {
        return listen<NewWindowRequested>(view, &W::add_NewWindowRequested, &W::remove_NewWindowRequested,
                                          kIidNewWindowRequestedEventHandler, &Webview2WebView::on_new_window,
                                          "the web view's new windows could not be refused");
      },
      [&] {
        return listen<PermissionRequested>(view, &W::add_PermissionRequested, &W::remove_PermissionRequested,
                                           kIidPermissionRequestedEventHandler, &Webview2WebView::on_permission,
                                           "the web view's permission requests could not be refused");
      },
      [&] {
        return listen<DownloadStarting>(webview4_.get(), &ICoreWebView2_4::add_DownloadStarting,
                                        &ICoreWebView2_4::remove_DownloadStarting, kIidDownloadStartingEventHandler,
                                        &Webview2WebView::on_download, "the web view's downloads could not be refused");
      },
      [&] {
        return listen<LaunchingExternalUriScheme>(
            webview18_.get(), &ICoreWebView2_18::add_LaunchingExternalUriScheme,
            &ICoreWebView2_18::remove_LaunchingExternalUriScheme, kIidLaunchingExternalUriSchemeEventHandler,
            &Webview2WebView::on_external_scheme, "the web view's launches of other programs could not be refused");
      },
  };
  for (const auto& add : table) {
    auto registered = add();
    if (!registered) return registered.failure();
    listening_.push_back(std::move(registered).value());
  }
  return {};
}

void Webview2WebView::follow_frame() {
  controller_->put_Bounds(frame_->client_rect());
  frame_->set_events({
      [this](RECT client) {
        if (controller_) controller_->put_Bounds(client);
      },
      [this] {
        if (controller_) controller_->NotifyParentWindowPositionChanged();
      },
      [this] {
        if (controller_) controller_->MoveFocus(kMoveFocusProgrammatic);
      },
      [this] { run_posted(); },
  });
}

void Webview2WebView::wake() {
  if (frame_) frame_->wake();
}

Webview2WebView::~Webview2WebView() {
  forget_callbacks();
  if (frame_) frame_->set_events({});
  drop_view();
  unwatch_browser_exit();
  close_browser();
  environment_.reset();
  frame_.reset();
}

// A view that is not there yet (or any more) is no refusal: the window was
// closed before it was made, and nothing will load in it.
void Webview2WebView::install_script(const std::string& script, Done done) {
  if (!webview_) return done({});
  const auto refused = [](HRESULT hr) {
    return Failure{"AddScriptToExecuteOnDocumentCreated failed: " + system_error_text(hr), FailureKind::kOther,
                   static_cast<std::uint32_t>(hr)};
  };
  auto installed = make_handler<ScriptAdded>(kIidAddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                             [done, refused](HRESULT result, LPCWSTR) -> HRESULT {
                                               done(FAILED(result) ? Result<void>(refused(result)) : Result<void>());
                                               return S_OK;
                                             });
  const HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), installed.get());
  if (FAILED(hr)) done(refused(hr));
}

void Webview2WebView::intercept(const std::string& origin, Done done) {
  // The filter is in force when the call returns.
  if (!webview_) return done({});
  const HRESULT hr = webview_->AddWebResourceRequestedFilter(widen(origin + "/*").c_str(), kWebResourceContextAll);
  if (FAILED(hr)) return done(Failure{"AddWebResourceRequestedFilter failed: " + system_error_text(hr)});
  done({});
}

void Webview2WebView::evaluate_script(const std::string& script, Evaluated done) {
  if (!webview_ || !alive()) {
    if (done) done(Failure{"the window is gone"});
    return;
  }
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> completed;
  if (done) {
    completed = make_handler<ScriptExecuted>(
        kIidExecuteScriptCompletedHandler, [done](HRESULT result, LPCWSTR json) -> HRESULT {
          if (FAILED(result)) {
            done(Failure{"the script could not run: " + system_error_text(result)});
          } else {
            done(json != nullptr ? narrow(json) : std::string("null"));
          }
          return S_OK;
        });
  }
  const HRESULT hr = webview_->ExecuteScript(widen(script).c_str(), completed.get());
  if (FAILED(hr) && done) done(Failure{"the script could not run: " + system_error_text(hr)});
}

void Webview2WebView::start_navigation(const std::string& url, Done done) {
  if (!webview_) return done({});
  const HRESULT hr = webview_->Navigate(widen(url).c_str());
  if (FAILED(hr)) return done(Failure{"Navigate failed: " + system_error_text(hr)});
  done({});
  // The page is on its way: now the window may appear. Its focus goes on to
  // the view through the frame's focus event. A view made while its window
  // was hidden can stay blank and deaf to clicks once the window shows,
  // unless it is told that it is visible and where it now is.
  if (frame_ && frame_->show() && controller_) {
    controller_->put_IsVisible(TRUE);
    controller_->NotifyParentWindowPositionChanged();
  }
}

bool Webview2WebView::pump_once(int timeout_ms) {
  // A window closed while the view was being made has had its WM_QUIT taken
  // already: nothing would end the wait.
  if (!frame_ || !frame_->alive()) return false;
  if (restart_waiting_) {
    const ULONGLONG now = GetTickCount64();
    const int left = now >= restart_deadline_ ? 0 : static_cast<int>(restart_deadline_ - now);
    if (timeout_ms < 0 || timeout_ms > left) timeout_ms = left;
  }
  std::optional<int> quit = MainFrame::pump_once(timeout_ms);
  if (quit) {
    exit_code_ = *quit;
    return false;
  }
  if (restart_waiting_ && GetTickCount64() >= restart_deadline_) {
    // No word of the browser's end: a new one is tried all the same, and
    // says for itself whether the profile is free.
    note("the WebView2 browser process did not report its end within 10 s");
    restart_waiting_ = false;
    restart_pending_ = true;
  }
  if (restart_pending_) {
    // Outside the engine's callback: making the engine anew runs the loop.
    restart_pending_ = false;
    restart();
    if (!frame_ || !frame_->alive()) return false;
  }
  return true;
}

void Webview2WebView::close() {
  if (frame_) frame_->close();
}

void Webview2WebView::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  ReceivedWebMessage message;
  CoTaskString text;
  if (SUCCEEDED(args->TryGetWebMessageAsString(text.put())) && text.get() != nullptr) message.text = text.str();
  CoTaskString source;
  if (SUCCEEDED(args->get_Source(source.put()))) message.source = source.str();
  if (const auto posted = posted_message(message)) deliver_message(posted->text, posted->source_url);
}

void Webview2WebView::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  // Only our filter brings requests here, so each one is under our origin:
  // whatever goes wrong, it gets an answer, since the runtime sends a request
  // we leave unanswered on to the network.
  std::string url;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  CoTaskString uri;
  if (SUCCEEDED(args->get_Request(request.put())) && request && SUCCEEDED(request->get_Uri(uri.put())) &&
      uri.get() != nullptr) {
    url = narrow(uri.str());
  }
  if (!url.empty() && respond(args, answer_request(url), url)) return;
  if (!respond(args, unanswered_response(), url)) note("no error response could be made for " + url);
}

bool Webview2WebView::respond(ICoreWebView2WebResourceRequestedEventArgs* args, const ContentResponse& answer,
                              const std::string& url) {
  const WebResponseParts parts = web_response_parts(answer);
  auto stream = body_stream(parts.body);
  if (!stream) {
    note(stream.error());
    return false;
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = environment_->CreateWebResourceResponse(stream.value().get(), parts.status, parts.reason.c_str(),
                                                             parts.headers.c_str(), response.put());
  if (FAILED(hr) || !response) {
    note("no response could be made for " + url + ": " + system_error_text(FAILED(hr) ? hr : E_POINTER));
    return false;
  }
  return SUCCEEDED(args->put_Response(response.get()));
}

}  // namespace fennick::wv2
