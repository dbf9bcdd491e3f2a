#pragma once
// The only door from the host to the browser engine. It offers what the
// Windows engine offers and nothing more, so both backends fit behind it. The
// work both need is done here once; a backend supplies only the engine's
// primitives.
#include <chrono>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "content/handler.h"
#include "shell/page_policy.h"

namespace fennick {

// What the program asks of its window, whichever engine shows it.
struct WindowOptions {
  std::string title;
  double width = 0.0;  // inner size, logical pixels
  double height = 0.0;
  std::span<const unsigned char> icon_rgba;  // 32 x 32, RGBA rows top down; empty: none
  // The engine's profile folder; empty lets the backend choose (its default
  // place, or a temporary folder).
  std::string profile_dir;
  std::vector<std::string> engine_args;
  bool headless = false;  // nothing on screen: tests and the terminal check
  // A temporary profile of its own, removed afterwards, whatever
  // `profile_dir` or an administrator's setting says: the terminal check,
  // which must never share a browser with the window.
  bool own_profile = false;
};

// How long a page that stops responding is left alone.
struct StallPolicy {
  // Unresponsive without a break for this long: the entry page is loaded again.
  std::chrono::milliseconds patience = std::chrono::seconds(30);
  // A report that comes this long after the one before starts a new stall:
  // the renderer answered in between.
  std::chrono::milliseconds gap = std::chrono::seconds(10);
};

class WebView {
 public:
  using RequestHandler = std::function<Result<ContentResponse>(std::string_view url)>;
  // Runs a script in the one document a message came from, or nowhere once
  // that document is gone: an answer never lands in the next one.
  using Reply = std::function<void(const std::string& script)>;
  using MessageHandler = std::function<void(std::string_view message, std::string_view source_url, const Reply& reply)>;
  // The completion value of an evaluated script as JSON text, or why there is none.
  using Evaluated = std::function<void(const Result<std::string>& json)>;

  // What the renderer's failures and stalls are timed by (three failures
  // within a minute end the window).
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `clock`: the steady clock when empty, or the one the engine's owner
  // runs on.
  explicit WebView(Clock clock = {}) : clock_(std::move(clock)) {}
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;
  virtual ~WebView() = default;

  // Runs in every document of the window before the document's own scripts.
  void add_init_script(const std::string& script);
  // Requests under `origin` ("https://host") are answered by `handler`; when
  // it fails, the request gets an error, never the network's answer (the
  // host resolves to this machine, where anything may listen). A route the
  // engine refuses is fatal: the view fails and closes, and nothing is
  // navigated to.
  void route_origin(const std::string& origin, RequestHandler handler);
  // The view stays on its page: documents of the routed origins, and this
  // one document beyond them (and where it redirects over https). Whatever
  // else a person clicks goes to the default browser if it is http or https;
  // new windows, downloads, permissions, external protocols and frames of
  // other origins are refused.
  void allow_document(const std::string& url) { policy_.allow_document(url); }
  // Each string a top-level document posts, with that document's address
  // and the way back to it.
  void on_message(MessageHandler handler);
  // Fire and forget: result and failure are ignored.
  void evaluate(const std::string& script);
  // `done` gets the script's value (a promise is not awaited) as JSON text.
  void evaluate(const std::string& script, Evaluated done);
  // Evaluates and runs the loop until the value is there.
  Result<std::string> evaluate_and_wait(const std::string& script, std::chrono::milliseconds timeout);
  // No document may load before every script and route asked for so far is
  // in place in the engine; until then any navigation is held, and only the
  // last one asked for is started.
  void navigate(const std::string& url);

  // From any thread: `task` runs on the loop's thread, after every task
  // posted before it, the next time the loop runs. Tasks still waiting when
  // the view goes are dropped.
  void post(std::function<void()> task);

  // Runs the loop until `done` holds, the window is gone or the time is up;
  // returns done().
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Runs the event loop until the window is gone or the engine has failed;
  // returns the exit status, not 0 after a failure.
  int run();
  // Why the engine could not go on (its main process died, or the page kept
  // crashing); nothing while it runs or after a person closed the window.
  const std::optional<std::string>& failure() const { return failure_; }
  // Asks the engine to close the window; the loop then ends.
  virtual void close() = 0;
  // False once the engine or its window is gone.
  virtual bool alive() const = 0;

 protected:
  // Calls the backend makes when the engine has done what it was asked.
  using Settled = std::function<void()>;
  // The same, with whether the engine did it.
  using Done = std::function<void(const Result<void>& done)>;

  // The primitives. Each says through `done` whether the engine did it, and
  // the base decides what a refusal means: one the page cannot do without
  // ends the view.
  //
  // `script` runs in every document from now on.
  virtual void install_script(const std::string& script, Done done) = 0;
  // Every request under `origin` must reach answer_request().
  virtual void intercept(const std::string& origin, Done done) = 0;
  // `done` may be empty: then nothing waits for the value.
  virtual void evaluate_script(const std::string& script, Evaluated done) = 0;
  // The window's document is to load `url`: `done` says whether the engine
  // took the navigation on (not whether the page then loads).
  virtual void start_navigation(const std::string& url, Done done) = 0;
  // Waits up to `timeout_ms` (-1: for ever) for the engine and handles what
  // came; false once the engine or its window is gone.
  virtual bool pump_once(int timeout_ms) = 0;
  // Ends what is left of the engine once the loop has ended; the status
  // run() returns.
  virtual int finish() { return 0; }
  // From any thread: a task was posted. A backend whose pump_once() would
  // go on waiting makes it return (or calls run_posted() itself).
  virtual void wake() {}
  // Runs the posted tasks, in order; on the loop's thread only.
  void run_posted();

  // A step of the engine's setup that no document may load before: the
  // navigation is held until every one taken has settled. Settling twice, or
  // after the view is gone, does nothing.
  Settled begin_setup();
  bool setting_up() const { return pending_setup_ > 0; }

  // Starts something that answers through the callback it is given, and runs
  // the loop until the answer is there; nothing when the time ran out or the
  // engine went first.
  template <class T>
  std::optional<T> await(const std::function<void(std::function<void(const T&)>)>& start,
                         std::chrono::milliseconds timeout) {
    auto answer = std::make_shared<std::optional<T>>();
    start([answer](const T& value) { *answer = value; });
    pump_until([&] { return answer->has_value(); }, timeout);
    return *answer;
  }

  // `call` for a callback the engine may make after this view is gone: it
  // then does nothing instead of reaching a destroyed object.
  template <class Call>
  auto while_alive(Call call) const {
    return [token = std::weak_ptr<const bool>(lifetime_), call = std::move(call)](auto&&... args) {
      if (token.lock()) call(std::forward<decltype(args)>(args)...);
    };
  }
  // From now on no callback made through while_alive() reaches this view; a
  // backend's destructor says so before it takes its engine apart.
  void forget_callbacks() { lifetime_.reset(); }

  // For the backends. The answer to an engine's request for `url`. A request
  // no route takes, or whose handler fails or throws, gets an error of our
  // own (500) on both engines: never nothing, since a request left
  // unanswered goes to the network on Windows.
  ContentResponse answer_request(std::string_view url);
  // That error, for a backend whose engine could not take the answer.
  static ContentResponse unanswered_response();
  // Whether a route takes `url`.
  bool routed(std::string_view url) const;

  // The backend reports what the page asks for beyond its page, and applies
  // the answer. The window's document is about to load `url`: true when it
  // may (a refused one a person asked for is handed to the default browser).
  bool navigation_starting(std::string_view url, bool user_initiated, bool redirected);
  // The page asked for a new window, which never opens in the program.
  void new_window_requested(std::string_view url, bool user_initiated);
  // A frame inside the page is about to load `url`: true when it may.
  bool frame_navigation_allowed(std::string_view url) const { return policy_.frame(url); }
  // The window's document has become `url` without a request the backend
  // could hold (about:blank, blob:, a page from the back-forward cache):
  // true when the page may stay on it; else the backend takes it back.
  bool document_committed(std::string_view url) const { return policy_.committed(url); }
  // Opens an http or https address in the system's default browser.
  virtual void open_in_default_browser(const std::string& url) = 0;

  // Hands a posted string to the program. `document` is the backend's own
  // name for the document that posted it, given back to evaluate_in() with
  // each reply; empty for an engine that cannot name one.
  void deliver_message(std::string_view text, std::string_view source_url, std::string document = {});
  // Runs a reply in `document`, or drops it when that document is gone. An
  // engine that cannot name documents runs it in the current one.
  virtual void evaluate_in(const std::string& document, const std::string& script) {
    static_cast<void>(document);
    evaluate_script(script, {});
  }
  // The backend saw the page's renderer go (crashed, killed, unresponsive):
  // the page the program first asked for is loaded again, so the person is
  // back at the start, unless the renderer keeps failing.
  void renderer_gone(const std::string& reason);
  // The backend saw the page's renderer report itself unresponsive. The
  // engine repeats this every few seconds while the renderer hangs, and a
  // busy machine can make it hang for a while: only a renderer that has not
  // answered for `StallPolicy::patience` without a break has the entry page
  // loaded again. That reload is no failure of the renderer: a slow machine
  // is not a crashing page, and is never counted toward giving up.
  void renderer_unresponsive();
  // The backend made its engine anew after the engine's main process ended:
  // every script and route is set up again in it, and the entry page starts
  // over once they have settled. Nothing is counted.
  void set_up_again();
  // The entry page is loaded again, once the setup steps under way have
  // settled.
  void start_over();
  // The backend saw the engine's main process end while the window stood.
  void engine_gone(const std::string& diagnostic);

  // Calls into the program from the engine's loop: whatever it throws stops
  // here, with a note, instead of unwinding the loop.
  static void guarded(std::string_view what, const std::function<void()>& call) noexcept;

 private:
  void end_setup_step();
  // A setup step the page cannot do without: refused, it ends the view with
  // `what` and the engine's reason.
  Done required_step(std::string what);
  void install_route(const std::string& origin);
  void go(const std::string& url);

  void hand_on(const PagePolicy::Verdict& verdict);

  std::vector<std::string> scripts_;
  std::vector<std::pair<std::string, RequestHandler>> routes_;
  PagePolicy policy_;
  MessageHandler message_handler_;
  int pending_setup_ = 0;
  std::optional<std::string> held_navigation_;
  std::optional<std::string> entry_url_;
  Clock clock_;
  std::vector<std::chrono::steady_clock::time_point> renderer_failures_;
  StallPolicy stall_policy_;
  // The first and the latest report of the stall under way.
  std::optional<std::chrono::steady_clock::time_point> stall_since_;
  std::chrono::steady_clock::time_point stall_last_{};
  std::optional<std::string> failure_;
  // When an address was last handed to the default browser: at most one a
  // second, so that a page cannot start one program after another.
  std::optional<std::chrono::steady_clock::time_point> last_hand_on_;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  // Callbacks the engine may make after the view is gone find this expired.
  std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
};

}  // namespace fennick
