// The window kept on its page, on Chromium: every document request is paused
// and passed to the base's rule, new windows are held and closed, and the
// browser is told before the page loads that it downloads nothing and grants
// no permission.
#include <string_view>

#include "shell/chromium/chromium_webview.h"

namespace fennick::chromium {

using Json = nlohmann::json;

void ChromiumWebView::refuse_browser_features() {
  const auto settle = [this](const std::string& method, Json params) {
    send_browser(method, std::move(params), [settled = begin_setup()](const Result<Json>&) { settled(); });
  };
  settle("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"eventsEnabled", true}});
  // Without an origin a setting holds for every origin. A name this browser
  // does not know is refused by it, and then there is nothing to deny.
  Json descriptors = Json::array({{{"name", "midi"}, {"sysex", true}}, {{"name", "push"}, {"userVisibleOnly", true}}});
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
                           "fullscreen"}) {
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

void ChromiumWebView::on_navigation_requested(const Json& params) {
  if (params.value("frameId", "") != target_id_ || params.value("disposition", "") != "currentTab") return;
  const std::string reason = params.value("reason", "");
  std::string url = params.value("url", "");
  if (!may_hand_on(url)) return;  // the browser asks a person before it starts another program
  if (const auto hash = url.find('#'); hash != std::string::npos) url.resize(hash);
  const bool person = reason == "anchorClick" || reason == "formSubmissionGet" || reason == "formSubmissionPost";
  clicked_ = person ? url : std::string();
}

void ChromiumWebView::decide_document(const std::string& request_id, const Json& params) {
  const std::string url = params.value("request", Json::object()).value("url", "");
  const bool top_level = params.value("frameId", "") == target_id_;
  bool allowed = false;
  if (top_level) {
    const bool redirected = params.contains("redirectedRequestId");
    const bool clicked = !redirected && !clicked_.empty() && url == clicked_;
    if (!redirected) clicked_.clear();
    allowed = navigation_starting(url, clicked, redirected);
  } else {
    allowed = frame_navigation_allowed(url);
  }
  if (!allowed) {
    // An aborted navigation leaves the page as it was; any other error
    // would put the browser's error page in its place.
    send("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", top_level ? "Aborted" : "BlockedByClient"}});
  } else if (!routed(url)) {
    send("Fetch.continueRequest", {{"requestId", request_id}});
  } else {
    answer_paused(request_id, url);
  }
}

void ChromiumWebView::open_in_default_browser(const std::string& url) { default_browser_.open(url); }

void ChromiumWebView::close() {
  window_closed_ = true;
  send_browser("Browser.close", Json::object());
}

}  // namespace fennick::chromium
