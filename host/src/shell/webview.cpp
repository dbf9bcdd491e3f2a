/*
 * Keeps what the page needs (scripts, routes, entry address) outside the engine, so it can all be
 * installed again in a new one. Each script or route opens a setup step counted in pending_setup_;
 * while any is open, navigate() and start_over() park their address in held_navigation_, and the
 * last step to settle starts it. Fatal errors meet in engine_gone(), which stores the reason and
 * closes the window, and run() then returns a nonzero status.
 */
#include "shell/webview.h"

#include <exception>
#include <vector>

#include "common/note.h"
#include "common/url.h"

namespace fennick {

void WebView::add_init_script(const std::string& script) {
  scripts_.push_back(script);
  install_script(script, required_step("a script for every document could not be installed"));
}

void WebView::route_origin(const std::string& origin, RequestHandler handler) {
  // Stored, and allowed in the policy, before the engine is asked to intercept, so a request that
  // comes in at once already finds its handler.
  routes_.emplace_back(origin, std::move(handler));
  policy_.allow_origin(origin);
  install_route(origin);
}

void WebView::install_route(const std::string& origin) {
  intercept(origin, required_step("requests under " + origin + " cannot be answered by the program"));
}

void WebView::set_up_again() {
  for (const auto& script : scripts_) {
    install_script(script, required_step("a script for every document could not be installed"));
  }
  // Goes through install_route(), as route_origin() would append to routes_ while this loop walks
  // it.
  for (const auto& route : routes_) install_route(route.first);
  // Last, so the steps opened above are already counted and hold the entry page back until they
  // settle.
  start_over();
}

// begin_setup() runs while the callback is being built, so the step counts before the engine hears
// of it. A backend that never calls the returned Done keeps every navigation held.
WebView::Done WebView::required_step(std::string what) {
  // Failed before the step settles, so a held navigation never starts.
  return while_alive([this, what = std::move(what), settled = begin_setup()](const Result<void>& done) {
    if (!done) engine_gone(what + ": " + done.error());
    settled();
  });
}

void WebView::on_message(MessageHandler handler) { message_handler_ = std::move(handler); }

void WebView::evaluate(const std::string& script) { evaluate_script(script, {}); }

void WebView::evaluate(const std::string& script, Evaluated done) {
  evaluate_script(script, [done = std::move(done)](const Result<std::string>& value) {
    guarded("an evaluation's result", [&] { done(value); });
  });
}

Result<std::string> WebView::evaluate_and_wait(const std::string& script, std::chrono::milliseconds timeout) {
  auto answer = await<Result<std::string>>([&](auto done) { evaluate_script(script, std::move(done)); }, timeout);
  if (!answer) return Failure{alive() ? "the script gave no value in time" : "the engine is gone"};
  return std::move(*answer);
}

void WebView::navigate(const std::string& url) {
  if (failure_) return;
  // Only the first address becomes the entry page; later navigations do not change where
  // start_over() leads.
  if (!entry_url_) entry_url_ = url;
  if (pending_setup_ > 0) {
    held_navigation_ = url;
    return;
  }
  go(url);
}

void WebView::go(const std::string& url) {
  start_navigation(url, while_alive([this, url](const Result<void>& done) {
                     // After the window was closed nothing is shown any more anyway.
                     if (!done && alive()) engine_gone("the page " + url + " could not be opened: " + done.error());
                   }));
}

void WebView::post(std::function<void()> task) {
  {
    const std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(task));
  }
  wake();
}

void WebView::run_posted() {
  for (;;) {
    // Taken out under the lock but run without it, so a task may call post() itself. What it posts
    // is run in this same pass, which ends only when the queue is empty.
    std::function<void()> task;
    {
      const std::lock_guard lock(posted_mutex_);
      if (posted_.empty()) return;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    guarded("a posted task", task);
  }
}

bool WebView::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left is cut to 0 and ends the wait, so pump_once() never gets a
    // negative number, which could mean waiting for ever. With a timeout of 0 the loop is not
    // pumped at all.
    if (left.count() <= 0) return done();
    const bool going = pump_once(static_cast<int>(left.count()));
    run_posted();
    // Checked after the posted tasks, since one of them may still have made done() true.
    if (!going) return done();
  }
  return true;
}

int WebView::run() {
  while (!failure_ && pump_once(-1)) {
    run_posted();
  }
  const int status = finish();
  // A failure turns a status of 0 into 1, but a status of 3 stays 3.
  return failure_ ? (status != 0 ? status : 1) : status;
}

void WebView::renderer_unresponsive() {
  const auto at = clock_ ? clock_() : std::chrono::steady_clock::now();
  // With a patience of 30 s and a gap of 10 s, reports every 5 s from 0 reload the page at 30 s.
  // If the report at 25 s is followed by one at 35 s, the count begins again there.
  if (!stall_since_ || at - stall_last_ >= stall_policy_.gap) stall_since_ = at;
  stall_last_ = at;
  if (at - *stall_since_ < stall_policy_.patience) return;
  start_over();
}

void WebView::renderer_gone(const std::string& reason) {
  // The page is loaded afresh (or the view gives up): a stall, if there was
  // one, is over either way.
  stall_since_.reset();
  // A page that dies as soon as it is loaded again would otherwise flash
  // between crash and reload for ever.
  constexpr std::size_t kFailuresAllowed = 3;
  constexpr auto kWithin = std::chrono::minutes(1);
  const auto at = clock_ ? clock_() : std::chrono::steady_clock::now();
  // Failures at 0, 20 and 59 s end the view; at 0, 20 and 60 s the first has just dropped out, two
  // remain and the page is loaded again.
  std::erase_if(renderer_failures_, [&](auto t) { return at - t >= kWithin; });
  renderer_failures_.push_back(at);
  if (renderer_failures_.size() >= kFailuresAllowed) {
    engine_gone("the page's renderer failed " + std::to_string(renderer_failures_.size()) +
                " times within a minute (last: " + reason + ")");
    return;
  }
  start_over();
}

void WebView::start_over() {
  stall_since_.reset();
  if (!entry_url_ || failure_) return;
  if (pending_setup_ > 0) {
    held_navigation_ = *entry_url_;
  } else {
    go(*entry_url_);
  }
}

void WebView::engine_gone(const std::string& diagnostic) {
  // The first reason stands: later reports neither replace it nor close the window again.
  if (failure_) return;
  failure_ = diagnostic;
  close();
}

ContentResponse WebView::answer_request(std::string_view url) {
  for (const auto& route : routes_) {
    if (!url_in_origin(url, route.first)) continue;
    std::optional<ContentResponse> response;
    // A handler that throws leaves `response` empty just as a failed result does, so both end in
    // the 500 below.
    guarded("a content request", [&] {
      Result<ContentResponse> answer = route.second(url);
      if (answer) response = std::move(answer).value();
    });
    if (response) return std::move(*response);
    // The first route that matches decides; a later one for the same origin is not tried.
    break;
  }
  return unanswered_response();
}

ContentResponse WebView::unanswered_response() {
  ContentResponse response;
  response.status = 500;
  response.reason = "Internal Server Error";
  response.headers = {{"Content-Type", "text/plain"}};
  return response;
}

bool WebView::routed(std::string_view url) const {
  for (const auto& route : routes_) {
    if (url_in_origin(url, route.first)) return true;
  }
  return false;
}

bool WebView::navigation_starting(std::string_view url, bool user_initiated, bool redirected) {
  const PagePolicy::Verdict verdict = policy_.top_level(url, user_initiated, redirected);
  hand_on(verdict);
  return verdict.allowed;
}

void WebView::new_window_requested(std::string_view url, bool user_initiated) {
  hand_on(policy_.new_window(url, user_initiated));
}

void WebView::hand_on(const PagePolicy::Verdict& verdict) {
  if (!verdict.hand_on) return;
  const auto at = clock_ ? clock_() : std::chrono::steady_clock::now();
  if (last_hand_on_ && at - *last_hand_on_ < std::chrono::seconds(1)) {
    note(*verdict.hand_on + " is not opened: another address went to the default browser just now");
    return;
  }
  // Set only when an address is really passed on, so dropped ones do not lengthen the wait: of
  // requests at 0, 0.6 and 1.1 s, the first and the third are opened.
  last_hand_on_ = at;
  guarded("opening an address in the default browser", [&] { open_in_default_browser(*verdict.hand_on); });
}

void WebView::deliver_message(std::string_view text, std::string_view source_url, std::string document) {
  if (!message_handler_) return;
  // The reply owns its copy of `document`, so a handler may keep it and answer after this call has
  // returned.
  const Reply reply =
      while_alive([this, document = std::move(document)](const std::string& script) { evaluate_in(document, script); });
  guarded("a page message", [&] { message_handler_(text, source_url, reply); });
}

void WebView::guarded(std::string_view what, const std::function<void()>& call) noexcept {
  try {
    call();
  } catch (const std::exception& e) {
    note(std::string(what) + " failed: " + e.what());
  } catch (...) {
    note(std::string(what) + " failed");
  }
}

WebView::Settled WebView::begin_setup() {
  ++pending_setup_;
  // Shared by all copies of the returned callback, so settling through two of them still lowers
  // the count once.
  auto done = std::make_shared<bool>(false);
  return while_alive([this, done] {
    if (*done) return;
    *done = true;
    end_setup_step();
  });
}

void WebView::end_setup_step() {
  if (pending_setup_ > 0) --pending_setup_;
  // A required step that was refused has set failure_ before it settles, so its navigation is
  // dropped here.
  if (failure_) held_navigation_.reset();
  if (pending_setup_ == 0 && held_navigation_) {
    const std::string url = std::move(*held_navigation_);
    // Cleared before go(), so an address held in the course of that call is not wiped afterwards.
    held_navigation_.reset();
    go(url);
  }
}

}  // namespace fennick
