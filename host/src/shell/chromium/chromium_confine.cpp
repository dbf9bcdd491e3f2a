// The window kept on its page, on Chromium: every document request is paused
// and passed to the base's rule, in the window's session and in the session
// of each frame the browser puts in a process of its own; a document that
// comes without a request is held against the rule when it commits; new
// windows are held and closed; and the browser is told before the page loads
// that it downloads nothing, grants no permission and lets no service worker
// answer.
#include <string_view>

#include "shell/chromium/chromium_webview.h"

namespace fennick::chromium {

using Json = nlohmann::json;

void ChromiumWebView::refuse_browser_features() {
  const auto settle = [this](const std::string& method, Json params) {
    send_browser(method, std::move(params), [settled = begin_setup()](const Result<Json>&) { settled(); });
  };
  settle("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"eventsEnabled", true}});
  // Every kind the protocol knows, by the names pages ask for them. Without an
  // origin a setting holds for every origin. A name this browser does not
  // know is refused by it, and then there is nothing to deny.
  Json descriptors = Json::array({{{"name", "midi"}, {"sysex", true}},
                                  {{"name", "push"}, {"userVisibleOnly", true}},
                                  {{"name", "camera"}, {"panTiltZoom", true}},
                                  {{"name", "clipboard-write"}, {"allowWithoutSanitization", true}},
                                  {{"name", "fullscreen"}, {"allowWithoutGesture", true}}});
  for (const char* name : {"geolocation",
                           "camera",
                           "microphone",
                           "notifications",
                           "midi",
                           "clipboard-read",
                           "clipboard-write",
                           "persistent-storage",
                           "background-sync",
                           "screen-wake-lock",
                           "system-wake-lock",
                           "accelerometer",
                           "gyroscope",
                           "magnetometer",
                           "ambient-light-sensor",
                           "idle-detection",
                           "local-fonts",
                           "window-management",
                           "storage-access",
                           "top-level-storage-access",
                           "display-capture",
                           "nfc",
                           "payment-handler",
                           "speaker-selection",
                           "keyboard-lock",
                           "pointer-lock",
                           "captured-surface-control",
                           "camera-pan-tilt-zoom",
                           "background-fetch",
                           "periodic-background-sync",
                           "web-app-installation",
                           "fullscreen",
                           "local-network-access",
                           "local-network",
                           "loopback-network",
                           "protected-media-identifier",
                           "ar",
                           "vr",
                           "hand-tracking",
                           "smart-card",
                           "web-printing",
                           "automatic-fullscreen"}) {
    descriptors.push_back({{"name", name}});
  }
  for (auto& descriptor : descriptors) {
    settle("Browser.setPermission", {{"permission", std::move(descriptor)}, {"setting", "denied"}});
  }
}

Json ChromiumWebView::fetch_patterns() const {
  Json patterns = Json::array();
  for (const auto& o : intercepted_) patterns.push_back({{"urlPattern", o + "/*"}, {"requestStage", "Request"}});
  patterns.push_back({{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}});
  return patterns;
}

void ChromiumWebView::hold_session(const std::string& session) {
  // The window's own steps hold its first navigation until they are in place;
  // a frame is let go only after them, since a session's commands are taken
  // in order.
  const auto step = [&](const std::string& method, Json params) {
    if (session == session_id_) return send_setup(method, std::move(params));
    send_to(session, method, std::move(params));
  };
  // Every document request passes the rule before anything loads, and no
  // service worker answers one in the network's place.
  step("Network.enable", Json::object());
  step("Network.setBypassServiceWorker", {{"bypass", true}});
  step("Fetch.enable", {{"patterns", fetch_patterns()}});
  step("Page.setInterceptFileChooserDialog", {{"enabled", true}, {"cancel", true}});
  // A window the page opens, and a frame the browser puts in a process of its
  // own, are held before they load anything.
  step("Target.setAutoAttach", auto_attach({"page", "iframe"}));
}

Json ChromiumWebView::auto_attach(std::initializer_list<const char*> types) {
  Json filter = Json::array();
  for (const char* type : types) filter.push_back({{"type", type}, {"exclude", false}});
  filter.push_back({{"exclude", true}});
  return {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}, {"filter", std::move(filter)}};
}

void ChromiumWebView::on_attached(const Json& params) {
  const Json& info = params.value("targetInfo", Json::object());
  const std::string type = info.value("type", "");
  if (type == "iframe") return set_up_frame(params.value("sessionId", ""));
  // Held before its first request: closed unseen.
  if (info.value("targetId", "") != target_id_)
    send_browser("Target.closeTarget", {{"targetId", info.value("targetId", "")}});
}

void ChromiumWebView::set_up_frame(const std::string& session) {
  if (session.empty()) return;
  frame_sessions_.insert(session);
  hold_session(session);
  send_to(session, "Runtime.runIfWaitingForDebugger", Json::object());
}

void ChromiumWebView::on_request_sent(const Json& params) {
  if (params.value("type", "") != "Document") return;
  const std::string id = params.value("requestId", "");
  const bool gesture = params.value("hasUserGesture", false);
  if (const auto waiting = waiting_.find(id); waiting != waiting_.end()) {
    const auto [session, paused] = std::move(waiting->second);
    waiting_.erase(waiting);
    return decide_document(paused, session, gesture);
  }
  // Frames' requests are reported too, and some are never paused: a bound.
  if (gestures_.size() >= 256) gestures_.clear();
  gestures_[id] = gesture;
}

void ChromiumWebView::decide_document(const Json& params, const std::string& session, bool gesture) {
  const std::string request_id = params.value("requestId", "");
  const Json& request = params.value("request", Json::object());
  const std::string url = request.value("url", "");
  const bool top_level = session == session_id_ && params.value("frameId", "") == target_id_;
  bool allowed = false;
  if (top_level) {
    // The address as it was asked for, with its fragment: so it goes to the
    // default browser.
    const bool redirected = params.contains("redirectedRequestId");
    allowed = navigation_starting(url + request.value("urlFragment", ""), gesture && !redirected, redirected);
  } else {
    allowed = frame_navigation_allowed(url);
  }
  if (!allowed) {
    // An aborted navigation leaves the page as it was; any other error
    // would put the browser's error page in its place.
    send_to(session, "Fetch.failRequest",
            {{"requestId", request_id}, {"errorReason", top_level ? "Aborted" : "BlockedByClient"}});
  } else if (!routed(url)) {
    send_to(session, "Fetch.continueRequest", {{"requestId", request_id}});
  } else {
    answer_paused(session, request_id, url);
  }
}

void ChromiumWebView::on_frame_navigated(const Json& params) {
  const Json& frame = params.value("frame", Json::object());
  if (frame.value("id", "") != target_id_ || frame.contains("parentId")) return;
  // An error page stands for the address that failed.
  const std::string url = frame.contains("unreachableUrl") ? frame.value("unreachableUrl", "")
                                                           : frame.value("url", "") + frame.value("urlFragment", "");
  if (!document_committed(url)) take_back();
}

void ChromiumWebView::take_back() {
  // Back to the latest entry of the history that may stay, else the start.
  // Just after a commit the session may still be changing pages, and the
  // browser refuses both: then again at the session's next event.
  take_back_pending_ = false;
  const auto again = [this](const Result<Json>& done) {
    if (!done) take_back_pending_ = true;
  };
  send("Page.getNavigationHistory", Json::object(), while_alive([this, again](const Result<Json>& history) {
         if (!history) return again(history);
         const Json& entries = history.value().value("entries", Json::array());
         for (int i = history.value().value("currentIndex", 0) - 1; i >= 0 && i < static_cast<int>(entries.size());
              --i) {
           if (!document_committed(entries[i].value("url", ""))) continue;
           send("Page.navigateToHistoryEntry", {{"entryId", entries[i].value("id", 0)}}, while_alive(again));
           return;
         }
         start_over();
       }));
}

void ChromiumWebView::open_in_default_browser(const std::string& url) { default_browser_.open(url); }

void ChromiumWebView::close() {
  window_closed_ = true;
  send_browser("Browser.close", Json::object());
}

}  // namespace fennick::chromium
