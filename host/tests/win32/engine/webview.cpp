#include "webview.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "event_args.h"
#include "page_event_args.h"
#include "text.h"

namespace fennick::wv2::engine {

namespace {

// The page is one timeline for the whole run: a view made after the browser
// process exited goes on where the one before it stopped.
std::size_t g_next_step = 0;

}  // namespace

void WebView::begin_page() {
  if (closed_) return;
  {
    Line line("page");
    describe_window(line, parent_);
  }
  play(g_next_step);
}

void WebView::navigate_to(const std::wstring& uri) {
  if (closed_) return;
  if (navigation_starting(uri, false, false, "own-navigation") && !redirect_.empty())
    navigation_starting(widen(redirect_), false, true, "redirect");
  if (navigated_) return;
  navigated_ = true;
  begin_page();
}

bool WebView::navigation_starting(const std::wstring& uri, bool user, bool redirected, const char* event) {
  auto args = make<NavigationArgs>(uri, user, redirected);
  for (auto& h : navigations_.handlers()) h->Invoke(this, args.get());
  Line(event).str("uri", narrow(uri)).flag("cancelled", args->cancelled());
  return !args->cancelled();
}

void WebView::play(std::size_t index) {
  if (closed_ || index >= page_.size()) return;
  g_next_step = index + 1;
  if (page_[index].verb == "stall") {
    stall(static_cast<unsigned>(std::strtoul(page_[index].first.c_str(), nullptr, 10)), index + 1);
    return;
  }
  if (page_[index].verb == "wait") {
    // Another process's signal: the page goes on once it is set.
    Line("wait").str("name", page_[index].first);
    play_once_set(CreateEventW(nullptr, TRUE, FALSE, widen(page_[index].first).c_str()), "waited", index + 1);
    return;
  }
  if (page_[index].verb == "quiet") {
    // Nothing of ours comes to the window's thread for a while (the waiting
    // is a timer's, on the pool's thread): whatever the shell does
    // meanwhile must wake that thread itself.
    const auto ms = std::strtoull(page_[index].first.c_str(), nullptr, 10);
    Line("quiet").num("ms", static_cast<unsigned>(ms));
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;  // relative, in 100 ns
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    play_once_set(timer, "quiet-over", index + 1);
    return;
  }
  if (page_[index].verb == "until-script") {
    const std::wstring text = widen(page_[index].first);
    if (std::none_of(executed_.begin(), executed_.end(),
                     [&](const std::wstring& script) { return script.find(text) != std::wstring::npos; })) {
      g_next_step = index;
      ComPtr<WebView> self = ComPtr<WebView>::share(this);
      later([self, index] { self->play(index); }, 20);
      return;
    }
  }
  run(page_[index]);
  ComPtr<WebView> self = ComPtr<WebView>::share(this);
  later([self, index] { self->play(index + 1); });
}

void WebView::play_once_set(HANDLE handle, const char* logged, std::size_t next) {
  ComPtr<WebView> self = ComPtr<WebView>::share(this);
  when_set(handle, [self, handle, logged, next] {
    CloseHandle(handle);
    Line{logged};
    self->play(next);
  });
}

void WebView::stall(unsigned ms, std::size_t next) {
  const unsigned stall = stall_ = ++stalls_;
  Line("stall").num("ms", ms);
  ComPtr<WebView> self = ComPtr<WebView>::share(this);
  later([self, stall] { self->report_unresponsive(stall); }, unresponsive_every_ms_);
  later(
      [self, stall, next] {
        if (self->stall_ != stall) return;
        self->stall_ = 0;
        Line("stall-over");
        self->play(next);
      },
      ms);
}

void WebView::report_unresponsive(unsigned stall) {
  if (closed_ || stall_ != stall) return;
  raise_process_failed(kRenderProcessUnresponsive);
  ComPtr<WebView> self = ComPtr<WebView>::share(this);
  later([self, stall] { self->report_unresponsive(stall); }, unresponsive_every_ms_);
}

void WebView::raise_process_failed(int kind) {
  const bool browser = kind == kBrowserProcessExited;
  // The browser process gone: the environment raises BrowserProcessExited
  // once everything is let go, before or after this event.
  if (browser && browser_exited_first_ && browser_gone_) browser_gone_(true);
  auto handlers = process_failed_.handlers();
  Line("process-failed").num("kind", kind).num("handlers", static_cast<long long>(handlers.size()));
  auto args = make<ProcessFailedArgs>(kind);
  for (auto& h : handlers) h->Invoke(this, args.get());
  if (!browser) return;
  if (!browser_exited_first_ && browser_gone_) browser_gone_(false);
  // With the browser process gone, nothing more of this page plays.
  closed_ = true;
}

void WebView::run(const Step& step) {
  if (step.verb == "request") {
    request(widen(step.first));
  } else if (step.verb == "post") {
    post(widen(step.first), widen(json_string(step.rest)), widen(step.rest));
  } else if (step.verb == "post-json") {
    post(widen(step.first), widen(step.rest), std::nullopt);
  } else if (step.verb == "script-result") {
    script_result_ = widen(step.first + (step.rest.empty() ? "" : " " + step.rest));
  } else if (step.verb == "script-result-when") {
    const std::wstring text = widen(step.first);
    auto rule = std::find_if(answers_.begin(), answers_.end(), [&](const auto& r) { return r.first == text; });
    if (rule == answers_.end()) rule = answers_.insert(answers_.end(), {text, {}});
    rule->second.push_back(widen(step.rest));
  } else if (step.verb == "process-failed") {
    raise_process_failed(std::atoi(step.first.c_str()));
  } else if (step.verb == "dpi-changed") {
    // As Windows sends it: the new DPI, and the rectangle it suggests.
    const int dpi = std::atoi(step.first.c_str());
    RECT suggested{};
    std::sscanf(step.rest.c_str(), "%ld %ld %ld %ld", &suggested.left, &suggested.top, &suggested.right,
                &suggested.bottom);
    SendMessageW(parent_, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    Line line("dpi-changed");
    line.num("dpi", dpi).raw("suggested", rect_json(suggested));
    describe_window(line, parent_);
  } else if (step.verb == "signal") {
    // Kept open for the process's lifetime, so that the event outlives a
    // waiter that has not opened it yet.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, widen(step.first).c_str());
    Line("signal").str("name", step.first).flag("set", event != nullptr && SetEvent(event));
  } else if (step.verb == "navigation" || step.verb == "frame-navigation" || step.verb == "new-window" ||
             step.verb == "permission" || step.verb == "download" || step.verb == "external-uri") {
    leave(step);
  } else if (step.verb == "until-script") {
    Line("script-seen").str("text", step.first);
  } else if (step.verb == "close") {
    Line("close");
    PostMessageW(parent_, WM_CLOSE, 0, 0);
  } else {
    Line("unknown-step").str("verb", step.verb);
  }
}

void WebView::leave(const Step& step) {
  // "<url> [user] [redirected]": the two flags as words after the address.
  const std::wstring uri = widen(step.first);
  const bool user = step.rest.find("user") != std::string::npos;
  const bool redirected = step.rest.find("redirected") != std::string::npos;
  Line line(step.verb);
  line.str("uri", step.first);
  if (step.verb == "navigation" || step.verb == "frame-navigation") {
    auto args = make<NavigationArgs>(uri, user, redirected);
    for (auto& h : (step.verb == "navigation" ? navigations_ : frame_navigations_).handlers())
      h->Invoke(this, args.get());
    line.flag("cancelled", args->cancelled());
  } else if (step.verb == "new-window") {
    auto args = make<NewWindowArgs>(uri, user);
    for (auto& h : new_windows_.handlers()) h->Invoke(this, args.get());
    line.flag("window_opened", args->window_opened());
  } else if (step.verb == "permission") {
    auto args = make<PermissionArgs>(std::atoi(step.first.c_str()));
    for (auto& h : permissions_.handlers()) h->Invoke(this, args.get());
    line.num("state", args->state());
  } else if (step.verb == "download") {
    auto args = make<DownloadArgs>();
    for (auto& h : downloads_.handlers()) h->Invoke(this, args.get());
    line.flag("cancelled", args->cancelled());
  } else {
    // Another program's protocol is asked about only once the navigation to
    // it was let through.
    auto navigation = make<NavigationArgs>(uri, user, false);
    for (auto& h : navigations_.handlers()) h->Invoke(this, navigation.get());
    line.flag("navigation_cancelled", navigation->cancelled());
    if (navigation->cancelled()) {
      line.flag("raised", false).flag("cancelled", true);
      return;
    }
    auto args = make<ExternalSchemeArgs>(uri);
    for (auto& h : external_schemes_.handlers()) h->Invoke(this, args.get());
    line.flag("raised", true).flag("cancelled", args->cancelled());
  }
}

std::wstring WebView::answer_for(const wchar_t* script) {
  const std::wstring_view text(script);
  for (auto& [part, queued] : answers_) {
    if (queued.empty() || text.find(part) == std::wstring_view::npos) continue;
    std::wstring answer = queued.front();
    if (queued.size() > 1) queued.pop_front();
    return answer;
  }
  return script_result_;
}

void WebView::post(const std::wstring& source, const std::wstring& json, const std::optional<std::wstring>& text) {
  auto handlers = messages_.handlers();
  {
    // Written before the handlers run, so that what they do follows it.
    Line line("post");
    line.str("source", narrow(source));
    if (text) {
      line.str("text", narrow(*text));
    } else {
      line.str("json", narrow(json));
    }
    line.num("handlers", static_cast<long long>(handlers.size()));
  }
  auto args = make<MessageArgs>(source, json, text);
  for (auto& h : handlers) h->Invoke(this, args.get());
}

}  // namespace fennick::wv2::engine
