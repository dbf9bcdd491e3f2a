#pragma once
// The Linux engine: Debian's Chromium, started by us and driven over the
// DevTools protocol on its remote-debugging pipe. One page target is the
// window; its session carries everything, and each frame the browser puts in
// a process of its own gets a session that holds it to the same rules.
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/chromium/browser_process.h"
#include "shell/chromium/browser_profile.h"
#include "shell/chromium/default_browser.h"
#include "shell/chromium/devtools_pipe.h"
#include "shell/webview.h"

namespace fennick::chromium {

struct ChromiumOptions : WindowOptions {
  bool quiet = true;  // the browser's own stdout/stderr go to /dev/null
  // Where to look for the browser; empty means the PATH of the environment.
  std::optional<std::string> search_path;
  // What the renderer's failures are timed by; empty: the steady clock.
  WebView::Clock clock;
};

class ChromiumWebView final : public WebView {
 public:
  using Json = nlohmann::json;
  using Callback = DevToolsPipe::Callback;

  // The window's profile is `options.profile_dir`, or a temporary one when it
  // is empty or another browser holds it.
  static Result<std::unique_ptr<ChromiumWebView>> launch(const ChromiumOptions& options);
  ~ChromiumWebView() override;

  void close() override;
  bool alive() const override { return pipe_ && pipe_->open(); }

 protected:
  void install_script(const std::string& script, Done done) override;
  void intercept(const std::string& origin, Done done) override;
  void evaluate_script(const std::string& script, Evaluated done) override;
  void evaluate_in(const std::string& document, const std::string& script) override;
  void start_navigation(const std::string& url, Done done) override;
  bool pump_once(int timeout_ms) override;
  int finish() override;
  void wake() override;
  void open_in_default_browser(const std::string& url) override;

 private:
  explicit ChromiumWebView(Clock clock) : WebView(std::move(clock)) {}
  struct Context {
    std::string frame_id;
    std::string origin;
    std::string unique_id;  // the browser's name for it across processes
  };

  Result<void> start(const ChromiumOptions& options);
  void send_browser(const std::string& method, Json params, Callback done = {});
  // On the window's session.
  void send(const std::string& method, Json params = Json::object(), Callback done = {});
  void on_event(const std::string& method, const Json& params, const std::string& session);
  void send_to(const std::string& session, const std::string& method, Json params, Callback done = {});
  void attach(const std::string& target_id);
  // A target the browser holds for us before it starts: a frame in a process
  // of its own is set up and let go, a page (a new window) closed.
  void on_attached(const Json& params);
  void set_up_frame(const std::string& session);
  // The rules every session of the window holds: requests paused, workers
  // bypassed, file choosers refused, nested frames held for us.
  void hold_session(const std::string& session);
  void on_request_paused(const Json& params, const std::string& session);
  // The network saw a document request start, with whether a person's
  // gesture started it.
  void on_request_sent(const Json& params);
  // A document request: allowed on, or refused.
  void decide_document(const Json& params, const std::string& session, bool gesture);
  void answer_paused(const std::string& session, const std::string& request_id, const std::string& url);
  // The window's document changed: one the rule would not have let in is
  // taken back.
  void on_frame_navigated(const Json& params);
  void take_back();
  bool take_back_pending_ = false;
  Json fetch_patterns() const;
  // Target.setAutoAttach's parameters: every new target of the given types is
  // attached and held before it loads anything; targets of other types are not.
  static Json auto_attach(std::initializer_list<const char*> types);
  // What the browser is told before the page loads: no downloads, every
  // permission denied.
  void refuse_browser_features();
  void size_window();
  // A step the window needs before anything else may use the session.
  void send_setup(const std::string& method, Json params);
  // A command whose answer is only whether the browser did it.
  void send_for(const std::string& method, Json params, Done done);
  void shut_down();
  // The pipe has closed: was it the window's end or the browser's death?
  void on_pipe_closed();

  std::optional<Profile> profile_;
  std::optional<BrowserProcess> process_;
  std::unique_ptr<DevToolsPipe> pipe_;
  // Readable once a task was posted from another thread.
  Fd wake_fd_;

  std::string target_id_;
  std::string session_id_;
  bool attaching_ = false;
  // The window went the ordinary way: a person closed it, or we asked.
  bool window_closed_ = false;
  bool pipe_end_seen_ = false;
  bool headless_ = false;
  double width_ = 0, height_ = 0;

  std::vector<std::string> intercepted_;
  std::unordered_set<std::string> frame_sessions_;
  // Whether a person's gesture started a document request, by the network's
  // id, until the request is paused; and requests paused before the network
  // reported them, decided once it does.
  std::unordered_map<std::string, bool> gestures_;
  std::unordered_map<std::string, std::pair<std::string, Json>> waiting_;
  DefaultBrowser default_browser_;
  std::unordered_map<long long, Context> contexts_;
  std::unordered_map<std::string, std::string> frame_urls_;
};

}  // namespace fennick::chromium
