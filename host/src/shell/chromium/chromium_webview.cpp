#include "shell/chromium/chromium_webview.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "shell/chromium/base64.h"
#include "shell/chromium/browser_arguments.h"
#include "shell/chromium/browser_lookup.h"
#include "shell/chromium/refusing_openers.h"
#include "shell/chromium/transport_script.h"

namespace fennick::chromium {

using Json = nlohmann::json;

Result<std::unique_ptr<ChromiumWebView>> ChromiumWebView::launch(const ChromiumOptions& options) {
  std::unique_ptr<ChromiumWebView> view(new ChromiumWebView(options.clock));
  auto started = view->start(options);
  if (!started) return started.failure();
  return view;
}

Result<void> ChromiumWebView::start(const ChromiumOptions& options) {
  headless_ = options.headless;
  wake_fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  width_ = options.width;
  height_ = options.height;

  const char* env_path = std::getenv("PATH");
  const std::string search = options.search_path.value_or(env_path ? env_path : "");
  const std::optional<std::string> browser = find_chromium(search);
  if (!browser) {
    std::string names;
    for (const char* name : kChromiumNames) names += std::string(names.empty() ? "" : ", ") + name;
    return Failure{"no Chromium browser found on PATH (looked for " + names + ")", FailureKind::kEngineMissing};
  }

  if (!options.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    return Failure{"no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)",
                   FailureKind::kNoDisplay};
  }

  auto profile = Profile::take(options.profile_dir);
  if (!profile) return profile.failure();
  profile_.emplace(std::move(profile).value());

  // The browser starts no program of its own accord (a mailto: link, a
  // custom scheme): where it looks for the desktop's openers, it finds ones
  // that refuse. The host's own hand-on keeps the real one.
  auto openers = refusing_openers(profile_->dir());
  if (!openers) return openers.failure();
  // No service worker that a document left in the window's profile lives on
  // into this run (the window's requests bypass workers anyway).
  remove_folder_tree(profile_->dir() + "/Default/Service Worker");
  auto process =
      BrowserProcess::start({*browser,
                             browser_arguments(options, profile_->dir()),
                             options.quiet,
                             {"TMPDIR=" + profile_->browser_temp(), "PATH=" + browser_path(openers.value(), search)}});
  if (!process) return process.failure();
  process_.emplace(std::move(process).value());
  pipe_ = std::make_unique<DevToolsPipe>(process_->take_command_fd(), process_->take_answer_fd(),
                                         [this](const std::string& method, const Json& params,
                                                const std::string& session) { on_event(method, params, session); });

  default_browser_ = DefaultBrowser(search);
  send_browser("Target.setDiscoverTargets", {{"discover", true}});
  const bool attached = pump_until([this] { return !session_id_.empty() && !setting_up(); }, std::chrono::seconds(60));
  if (!attached) {
    return Failure{alive() ? "the browser did not open its window in time"
                           : "the browser exited during start-up (" + *browser + ")"};
  }
  return {};
}

ChromiumWebView::~ChromiumWebView() { shut_down(); }

void ChromiumWebView::shut_down() {
  window_closed_ = true;
  if (process_) {
    if (alive()) {
      send_browser("Browser.close", Json::object());
      pump_until([] { return false; }, std::chrono::seconds(3));
    }
    process_->stop(0);
  }
  pipe_.reset();
  process_.reset();
  profile_.reset();
}

void ChromiumWebView::send_browser(const std::string& method, Json params, Callback done) {
  if (pipe_) pipe_->send("", method, std::move(params), std::move(done));
}

void ChromiumWebView::send(const std::string& method, Json params, Callback done) {
  send_to(session_id_, method, std::move(params), std::move(done));
}

void ChromiumWebView::send_to(const std::string& session, const std::string& method, Json params, Callback done) {
  if (pipe_) {
    pipe_->send(session, method, std::move(params), std::move(done));
  } else if (done) {
    done(Failure{"the browser is gone"});
  }
}

void ChromiumWebView::wake() {
  const std::uint64_t one = 1;
  if (wake_fd_) (void)!::write(wake_fd_.get(), &one, sizeof one);
}

bool ChromiumWebView::pump_once(int timeout_ms) {
  if (!pipe_) return false;
  if (wake_fd_ && pipe_->open() && timeout_ms != 0) {
    // A task posted meanwhile ends the wait as the browser's words do.
    std::array<pollfd, 2> watched{{{pipe_->wait_fd(), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), timeout_ms) <= 0) return true;
    std::uint64_t count = 0;
    if (watched[1].revents != 0) (void)!::read(wake_fd_.get(), &count, sizeof count);
    if (watched[0].revents == 0) return true;
    timeout_ms = 0;
  }
  if (pipe_->pump_once(timeout_ms)) return true;
  on_pipe_closed();
  return false;
}

void ChromiumWebView::on_pipe_closed() {
  if (pipe_end_seen_ || !process_) return;
  pipe_end_seen_ = true;
  if (window_closed_) return;
  // Without the window closed, the browser ended on its own: an ordinary end
  // (it was told to quit) leaves status 0, anything else is its death. It
  // may close the pipe a moment before it is gone.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<int> status = process_->poll_exit();
  while (!status && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = process_->poll_exit();
  }
  if (!status) {
    engine_gone("the browser process closed its connection to the window and did not end");
  } else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    engine_gone("the browser process " + describe_wait_status(*status));
  }
}

int ChromiumWebView::finish() {
  shut_down();
  return 0;
}

void ChromiumWebView::on_event(const std::string& method, const Json& params, const std::string& session) {
  if (method == "Target.targetCreated") {
    const Json& info = params.value("targetInfo", Json::object());
    if (info.value("type", "") != "page") return;
    if (session_id_.empty() && !attaching_) {
      attach(info.value("targetId", ""));
    } else if (info.value("targetId", "") != target_id_) {
      // A second window (target=_blank, window.open): never in the program.
      // Its address went to the policy with Page.windowOpen.
      send_browser("Target.closeTarget", {{"targetId", info.value("targetId", "")}});
    }
    return;
  }
  if (method == "Target.attachedToTarget" && session.empty()) {
    // Held by the browser before its first request: closed unseen.
    const Json& info = params.value("targetInfo", Json::object());
    if (info.value("type", "") == "page" && info.value("targetId", "") != target_id_)
      send_browser("Target.closeTarget", {{"targetId", info.value("targetId", "")}});
    return;
  }
  if (method == "Target.targetDestroyed" || method == "Target.detachedFromTarget") {
    frame_sessions_.erase(params.value("sessionId", ""));
    if (!target_id_.empty() && params.value("targetId", "") == target_id_) close();
    return;
  }
  if (method == "Target.targetCrashed") {
    // The target outlives its renderer: the same session can load the page again.
    if (target_id_.empty() || params.value("targetId", "") != target_id_) return;
    contexts_.clear();
    renderer_gone("its renderer process " + params.value("status", std::string("ended")) + " with code " +
                  std::to_string(params.value("errorCode", 0)));
    return;
  }
  if (!session.empty() && frame_sessions_.count(session) > 0) {
    // A frame in a process of its own: the same rules, and nothing it says
    // reaches the program.
    if (method == "Fetch.requestPaused") {
      on_request_paused(params, session);
    } else if (method == "Target.attachedToTarget") {
      on_attached(params);
    }
    return;
  }
  if (session != session_id_ || session.empty()) return;
  if (take_back_pending_) take_back();

  if (method == "Fetch.requestPaused") {
    on_request_paused(params, session);
  } else if (method == "Network.requestWillBeSent") {
    on_request_sent(params);
  } else if (method == "Target.attachedToTarget") {
    on_attached(params);
  } else if (method == "Page.windowOpen") {
    new_window_requested(params.value("url", ""), params.value("userGesture", false));
  } else if (method == "Runtime.bindingCalled") {
    if (params.value("name", "") != kBindingName) return;
    const auto ctx = contexts_.find(params.value("executionContextId", 0LL));
    // Only the window's own document speaks to the host, as with the Windows engine.
    if (ctx == contexts_.end() || ctx->second.frame_id != target_id_) return;
    const auto url = frame_urls_.find(ctx->second.frame_id);
    deliver_message(params.value("payload", ""), url != frame_urls_.end() ? url->second : ctx->second.origin,
                    ctx->second.unique_id);
  } else if (method == "Runtime.executionContextCreated") {
    const Json& ctx = params.value("context", Json::object());
    const Json& aux = ctx.value("auxData", Json::object());
    if (aux.value("isDefault", false)) {
      contexts_[ctx.value("id", 0LL)] =
          Context{aux.value("frameId", ""), ctx.value("origin", ""), ctx.value("uniqueId", "")};
    }
  } else if (method == "Runtime.executionContextDestroyed") {
    contexts_.erase(params.value("executionContextId", 0LL));
  } else if (method == "Runtime.executionContextsCleared") {
    contexts_.clear();
  } else if (method == "Page.frameNavigated") {
    const Json& frame = params.value("frame", Json::object());
    frame_urls_[frame.value("id", "")] = frame.value("url", "") + frame.value("urlFragment", "");
    on_frame_navigated(params);
  } else if (method == "Page.navigatedWithinDocument") {
    frame_urls_[params.value("frameId", "")] = params.value("url", "");
  }
}

void ChromiumWebView::attach(const std::string& target_id) {
  attaching_ = true;
  target_id_ = target_id;
  send_browser("Target.attachToTarget", {{"targetId", target_id}, {"flatten", true}}, [this](const Result<Json>& r) {
    attaching_ = false;
    if (!r) return;
    session_id_ = r.value().value("sessionId", "");
    send_setup("Page.enable", Json::object());
    send_setup("Runtime.enable", Json::object());
    send_setup("Runtime.addBinding", {{"name", kBindingName}});
    send_setup("Page.addScriptToEvaluateOnNewDocument", {{"source", kTransportScript}});
    hold_session(session_id_);
    // A window opened without an opener (target=_blank) is no child of the
    // page's: the browser holds every new page for us, to be closed.
    send_browser("Target.setAutoAttach", auto_attach({"page"}));
    refuse_browser_features();
    if (!headless_) size_window();
  });
}

void ChromiumWebView::send_setup(const std::string& method, Json params) {
  send(method, std::move(params), [settled = begin_setup()](const Result<Json>&) { settled(); });
}

void ChromiumWebView::size_window() {
  // --window-size is the outer size; grow the window by its frame so that the
  // page gets the inner size asked for.
  send("Runtime.evaluate",
       {{"expression", "[outerWidth - innerWidth, outerHeight - innerHeight]"}, {"returnByValue", true}},
       [this](const Result<Json>& frame) {
         if (!frame) return;
         const Json value = frame.value().value("result", Json::object()).value("value", Json::array());
         if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) return;
         const double dw = value[0].get<double>(), dh = value[1].get<double>();
         if (dw <= 0 && dh <= 0) return;
         send_browser("Browser.getWindowForTarget", {{"targetId", target_id_}}, [this, dw, dh](const Result<Json>& w) {
           if (!w) return;
           send_browser(
               "Browser.setWindowBounds",
               {{"windowId", w.value().value("windowId", 0)},
                {"bounds", {{"width", static_cast<int>(width_ + dw)}, {"height", static_cast<int>(height_ + dh)}}}});
         });
       });
}

void ChromiumWebView::on_request_paused(const Json& params, const std::string& session) {
  const std::string request_id = params.value("requestId", "");
  const std::string url = params.value("request", Json::object()).value("url", "");
  if (params.value("resourceType", "") == "Document") {
    const std::string network_id = params.value("networkId", "");
    const auto gesture = gestures_.find(network_id);
    const bool top_level = session == session_id_ && params.value("frameId", "") == target_id_;
    if (gesture != gestures_.end()) {
      const bool person = gesture->second;
      gestures_.erase(gesture);
      return decide_document(params, session, person);
    }
    // Whether a person started it is the network's to say; a request the
    // network has not reported yet waits for it.
    if (top_level && !network_id.empty()) {
      waiting_[network_id] = {session, params};
      return;
    }
    return decide_document(params, session, false);
  }
  if (!routed(url)) {
    // Only documents are paused outside the routed origins.
    send_to(session, "Fetch.continueRequest", {{"requestId", request_id}});
    return;
  }
  answer_paused(session, request_id, url);
}

void ChromiumWebView::answer_paused(const std::string& session, const std::string& request_id, const std::string& url) {
  const ContentResponse response = answer_request(url);
  Json headers = Json::array();
  for (const auto& [name, value] : response.headers) headers.push_back({{"name", name}, {"value", value}});
  send_to(session, "Fetch.fulfillRequest",
          {{"requestId", request_id},
           {"responseCode", response.status},
           {"responsePhrase", response.reason},
           {"responseHeaders", std::move(headers)},
           {"body", base64_encode(response.body)}});
}

void ChromiumWebView::send_for(const std::string& method, Json params, Done done) {
  send(method, std::move(params), [method, done = std::move(done)](const Result<Json>& answer) {
    if (!answer) return done(answer.failure().after(method + " failed: "));
    done({});
  });
}

void ChromiumWebView::install_script(const std::string& script, Done done) {
  send_for("Page.addScriptToEvaluateOnNewDocument", {{"source", script}}, std::move(done));
}

void ChromiumWebView::intercept(const std::string& origin, Done done) {
  // Each Fetch.enable replaces the patterns before it, so it names them all.
  intercepted_.push_back(origin);
  for (const auto& frame : frame_sessions_) send_to(frame, "Fetch.enable", {{"patterns", fetch_patterns()}});
  send_for("Fetch.enable", {{"patterns", fetch_patterns()}}, std::move(done));
}

void ChromiumWebView::evaluate_script(const std::string& script, Evaluated done) {
  Json params = {{"expression", script}, {"awaitPromise", false}, {"returnByValue", static_cast<bool>(done)}};
  if (!done) {
    send("Runtime.evaluate", std::move(params));
    return;
  }
  send("Runtime.evaluate", std::move(params), [done = std::move(done)](const Result<Json>& r) {
    if (!r) return done(r.failure());
    if (const auto it = r.value().find("exceptionDetails"); it != r.value().end()) {
      const Json& details = *it;
      const std::string text = details.value("exception", Json::object())
                                   .value("description", details.value("text", std::string("exception")));
      return done(Failure{"the script threw: " + text});
    }
    const Json result = r.value().value("result", Json::object());
    done(result.contains("value") ? result["value"].dump(-1, ' ', false, Json::error_handler_t::replace)
                                  : std::string("null"));
  });
}

void ChromiumWebView::evaluate_in(const std::string& document, const std::string& script) {
  // The browser refuses a context that is gone, also one whose number a
  // later document of another process happens to reuse: then nothing runs.
  if (document.empty()) return;
  send("Runtime.evaluate", {{"expression", script}, {"uniqueContextId", document}, {"awaitPromise", false}});
}

// A page that then fails to load is no refusal: the answer's errorText, as
// the window shows it.
void ChromiumWebView::start_navigation(const std::string& url, Done done) {
  send_for("Page.navigate", {{"url", url}}, std::move(done));
}

}  // namespace fennick::chromium
