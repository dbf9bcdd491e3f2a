#include "shell/webview2/webview2_webview.h"

#include <cstdio>

#include "shell/webview2/environment_options.h"
#include "shell/webview2/webview2_support.h"
#include "system/win32/wide.h"

namespace fennick::wv2 {
namespace {

// Where the asynchronous creation stands; shared with the runtime's
// callbacks, which may outlive a creation that was given up.
struct Creation {
  bool finished = false;
  bool abandoned = false;
  std::string error;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
};

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

void note(const std::string& text) { std::fprintf(stderr, "fennick: %s\n", text.c_str()); }

}  // namespace

Result<std::unique_ptr<Webview2WebView>> Webview2WebView::create(const WindowOptions& window,
                                                                 CreateEnvironmentWithOptions create_environment,
                                                                 Library loader) {
  if (create_environment == nullptr) return Failure{"no WebView2 loader entry"};
  std::unique_ptr<Webview2WebView> self(new Webview2WebView());
  HRESULT hr = S_OK;
  self->apartment_ = ComApartment::enter(&hr);
  if (!self->apartment_.entered()) {
    return Failure{"COM could not be initialised for the window's thread: " + hresult_text(hr)};
  }
  self->loader_ = std::move(loader);

  // The terminal check may run while the window is open: it then takes a
  // profile of its own instead of joining the window's browser and its
  // stored page state.
  auto taken = Profile::take(widen(window.profile_dir), window.headless);
  if (!taken) return Failure{taken.error()};
  self->profile_ = std::move(taken.value());

  auto frame = MainFrame::create(window);
  if (!frame) return Failure{frame.error()};
  self->frame_ = std::move(frame.value());
  HWND hwnd = self->frame_->hwnd();

  const std::wstring& profile = self->profile_->dir();
  ComPtr<ICoreWebView2EnvironmentOptions> options = EnvironmentOptions::create(widen(joined(window.engine_args)));

  auto creation = std::make_shared<Creation>();
  auto environment_created = make_handler<EnvironmentCompleted>(
      kIidCreateEnvironmentCompletedHandler,
      [creation, hwnd](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (creation->abandoned) return S_OK;
        if (FAILED(result) || environment == nullptr) {
          creation->error =
              "the WebView2 environment could not be created: " + hresult_text(FAILED(result) ? result : E_POINTER);
          creation->finished = true;
          return S_OK;
        }
        creation->environment = ComPtr<ICoreWebView2Environment>::share(environment);
        auto controller_created = make_handler<ControllerCompleted>(
            kIidCreateControllerCompletedHandler,
            [creation](HRESULT result2, ICoreWebView2Controller* controller) -> HRESULT {
              if (creation->abandoned) {
                if (controller != nullptr) controller->Close();
                return S_OK;
              }
              if (FAILED(result2) || controller == nullptr) {
                creation->error = "the WebView2 controller could not be created: " +
                                  hresult_text(FAILED(result2) ? result2 : E_POINTER);
              } else {
                creation->controller = ComPtr<ICoreWebView2Controller>::share(controller);
              }
              creation->finished = true;
              return S_OK;
            });
        const HRESULT started = environment->CreateCoreWebView2Controller(hwnd, controller_created.get());
        if (FAILED(started)) {
          creation->error = "the WebView2 controller could not be created: " + hresult_text(started);
          creation->finished = true;
        }
        return S_OK;
      });

  hr = create_environment(nullptr, profile.empty() ? nullptr : profile.c_str(), options.get(),
                          environment_created.get());
  if (FAILED(hr)) {
    creation->abandoned = true;
    return Failure{"the WebView2 environment could not be created: " + hresult_text(hr)};
  }
  if (!MainFrame::pump_until([&creation] { return creation->finished; })) {
    // Closed before the view was there: the ordinary end of the program,
    // which a view without a window gives (run() returns 0 at once).
    creation->abandoned = true;
    return self;
  }
  if (!creation->error.empty()) {
    creation->abandoned = true;
    return Failure{creation->error};
  }
  self->environment_ = std::move(creation->environment);
  self->controller_ = std::move(creation->controller);

  auto attached = self->attach();
  if (!attached) return Failure{attached.error()};
  if (window.headless) {
    // The runtime counts a view as in the foreground while its controller
    // is visible, even when nothing of it can be seen; a hidden controller
    // gets the background's timer interval (about a second) and less
    // rendering. The page's start delay and its one-second benchmark must
    // run as in the window, so the controller stays visible and it is the
    // window that is kept out of sight (see MainFrame).
    hr = self->controller_->put_IsVisible(TRUE);
    if (FAILED(hr)) return Failure{"the web view could not be made visible: " + hresult_text(hr)};
  }
  return self;
}

Result<void> Webview2WebView::attach() {
  HRESULT hr = controller_->get_CoreWebView2(webview_.put());
  if (FAILED(hr) || !webview_) {
    return Failure{"the web view of the WebView2 controller is not available: " +
                   hresult_text(FAILED(hr) ? hr : E_POINTER)};
  }

  ComPtr<ICoreWebView2Settings> settings;
  hr = webview_->get_Settings(settings.put());
  if (SUCCEEDED(hr) && settings) hr = settings->put_IsStatusBarEnabled(FALSE);
  if (SUCCEEDED(hr)) hr = settings->put_AreDevToolsEnabled(FALSE);
  if (SUCCEEDED(hr)) hr = settings->put_AreDefaultContextMenusEnabled(TRUE);
  if (FAILED(hr) || !settings) {
    return Failure{"the web view's settings could not be applied: " + hresult_text(FAILED(hr) ? hr : E_POINTER)};
  }
  // A file dropped onto the window would otherwise open in the view in place
  // of the page. Runtimes before the fourth controller interface cannot say.
  ComPtr<ICoreWebView2Controller4> controller4;
  if (SUCCEEDED(controller_->QueryInterface(kIidController4, reinterpret_cast<void**>(controller4.put()))) &&
      controller4) {
    hr = controller4->put_AllowExternalDrop(FALSE);
    if (FAILED(hr)) note("dropped files could not be kept from the view: " + hresult_text(hr));
  }

  std::weak_ptr<Webview2WebView*> weak = self_;
  auto message_handler = make_handler<WebMessageReceived>(
      kIidWebMessageReceivedEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        auto self = weak.lock();
        if (self && *self != nullptr && args != nullptr) (*self)->on_web_message(args);
        return S_OK;
      });
  EventRegistrationToken token{};
  hr = webview_->add_WebMessageReceived(message_handler.get(), &token);
  if (FAILED(hr)) return Failure{"the web view's message channel could not be opened: " + hresult_text(hr)};
  message_token_ = token;

  auto resource_handler = make_handler<WebResourceRequested>(
      kIidWebResourceRequestedEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        auto self = weak.lock();
        if (self && *self != nullptr && args != nullptr) (*self)->on_resource_requested(args);
        return S_OK;
      });
  hr = webview_->add_WebResourceRequested(resource_handler.get(), &token);
  if (FAILED(hr)) return Failure{"the web view's request interception could not be set up: " + hresult_text(hr)};
  resource_token_ = token;

  auto failure_handler = make_handler<ProcessFailed>(
      kIidProcessFailedEventHandler, [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        auto self = weak.lock();
        if (self && *self != nullptr && args != nullptr) (*self)->on_process_failed(args);
        return S_OK;
      });
  hr = webview_->add_ProcessFailed(failure_handler.get(), &token);
  if (FAILED(hr)) return Failure{"the web view's failures could not be watched: " + hresult_text(hr)};
  failure_token_ = token;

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
  });
  return {};
}

Webview2WebView::~Webview2WebView() {
  *self_ = nullptr;
  if (frame_) frame_->set_events({});
  if (webview_) {
    if (message_token_) webview_->remove_WebMessageReceived(*message_token_);
    if (resource_token_) webview_->remove_WebResourceRequested(*resource_token_);
    if (failure_token_) webview_->remove_ProcessFailed(*failure_token_);
  }
  webview_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
  environment_.reset();
  frame_.reset();
}

void Webview2WebView::install_script(const std::string& script, Settled settled) {
  if (!webview_) return settled();
  auto installed =
      make_handler<ScriptAdded>(kIidAddScriptCompletedHandler, [settled](HRESULT result, LPCWSTR) -> HRESULT {
        if (FAILED(result)) note("a script for every document could not be installed: " + hresult_text(result));
        settled();
        return S_OK;
      });
  const HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), installed.get());
  if (FAILED(hr)) {
    note("a script for every document could not be installed: " + hresult_text(hr));
    settled();
  }
}

void Webview2WebView::intercept(const std::string& origin, Done done) {
  // The filter is in force when the call returns.
  // Closed before the view was made: nothing will ever load in it, so no
  // request can go unanswered.
  if (!webview_) return done({});
  const HRESULT hr = webview_->AddWebResourceRequestedFilter(widen(origin + "/*").c_str(), kWebResourceContextAll);
  if (FAILED(hr)) return done(Failure{"AddWebResourceRequestedFilter failed: " + hresult_text(hr)});
  done({});
}

void Webview2WebView::evaluate_script(const std::string& script, Evaluated done) {
  if (!webview_ || !alive()) {
    if (done) done(Failure{"the window is gone"});
    return;
  }
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> completed;
  if (done) {
    completed = make_handler<ScriptExecuted>(kIidExecuteScriptCompletedHandler,
                                             [done](HRESULT result, LPCWSTR json) -> HRESULT {
                                               if (FAILED(result)) {
                                                 done(Failure{"the script could not run: " + hresult_text(result)});
                                               } else {
                                                 done(json != nullptr ? narrow(json) : std::string("null"));
                                               }
                                               return S_OK;
                                             });
  }
  const HRESULT hr = webview_->ExecuteScript(widen(script).c_str(), completed.get());
  if (FAILED(hr) && done) done(Failure{"the script could not run: " + hresult_text(hr)});
}

void Webview2WebView::start_navigation(const std::string& url) {
  if (!webview_) return;
  const HRESULT hr = webview_->Navigate(widen(url).c_str());
  if (FAILED(hr)) {
    note("navigation to " + url + " failed: " + hresult_text(hr));
    return;
  }
  // The page is on its way: now the window may appear. Its focus goes on to
  // the view through the frame's focus event.
  if (frame_) frame_->show();
}

bool Webview2WebView::pump_once(int timeout_ms) {
  // A window closed while the view was being made has had its WM_QUIT taken
  // already: nothing would end the wait.
  if (!frame_ || !frame_->alive()) return false;
  std::optional<int> quit = MainFrame::pump_once(timeout_ms);
  if (quit) {
    exit_code_ = *quit;
    return false;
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
  deliver_web_message([this](std::string_view posted, std::string_view document) { deliver_message(posted, document); },
                      message);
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
  std::optional<ContentResponse> answer;
  if (!url.empty()) answer = answer_request(url);
  if (answer && respond(args, *answer, url)) return;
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
    note("no response could be made for " + url + ": " + hresult_text(FAILED(hr) ? hr : E_POINTER));
    return false;
  }
  return SUCCEEDED(args->put_Response(response.get()));
}

void Webview2WebView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  ProcessFailedKind kind = -1;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return;
  switch (kind) {
    case kBrowserProcessExited:
      engine_gone("the WebView2 browser process exited");
      break;
    case kRenderProcessExited:
      renderer_gone("its render process exited");
      break;
    case kRenderProcessUnresponsive:
      renderer_gone("its render process stopped responding");
      break;
    default:
      // Helper processes (GPU, utilities, frames of other sites) come back
      // by themselves; the page goes on.
      break;
  }
}

}  // namespace fennick::wv2
