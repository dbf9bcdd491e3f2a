#pragma once
// What the engine benchmark stands on: the engine launched as the host starts
// it and made to look like a Windows laptop, the host's side of one
// application with its requests timed, the yardstick static server, and
// watching the page (its screens, the start button's report, the CPU time of
// the browser's threads).
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/page_host.h"
#include "content/handler.h"
#include "probes/command_table.h"
#include "e2e/devtools_tap.h"
#include "shell/chromium/chromium_webview.h"
#include "system/posix/posix_system.h"

namespace fennick::bench {

using chromium::ChromiumWebView;
using e2e::DevToolsTap;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// The baseline of the fidelity figure: a document of the same kind as the
// application's (https, a secure context, answered through the same request
// interception, in the same renderer) with no page script in it; what the host
// puts into every document of the window is there as in the application's.
// Only this program serves it; the application's table does not have it.
inline constexpr const char* kBarePath = "/fennick-bench-bare";

double ms_since(Clock::time_point t0, Clock::time_point t);
double median(std::vector<double> v);

// The engine as the host starts it, with the window's DevTools session seen
// from outside the host, as the end-to-end tests see it.
struct Engine {
  std::unique_ptr<DevToolsTap> tap;
  std::unique_ptr<ChromiumWebView> view;

  Engine() = default;
  Engine(Engine&&) = default;
  Engine& operator=(Engine&&) = default;
  ~Engine() {
    if (tap) tap->detach();
  }
};

// The engine, made to look like a Windows laptop the way the end-to-end tests
// do, with the start-button report installed.
Engine launch();

// Notes the first arrival at the content handler and answers the fidelity
// baseline beside the application's files. Routed before the main window's own
// route, so it takes the content origin's requests and hands them to the same
// content handler the window would.
struct RequestTimer {
  std::optional<Clock::time_point> first_request;
  int requests = 0;

  Result<ContentResponse> operator()(std::string_view url);
};

// The host's side of one application: command table over the real POSIX
// system, so the fake programs on PATH answer.
struct App {
  NativeSystem system;
  CommandTable table{system};
  Engine engine;
  std::shared_ptr<RequestTimer> timed = std::make_shared<RequestTimer>();
  std::unique_ptr<PageHost> window;

  explicit App(Engine e);
  ~App();
};

// The value of `expression` in the page, awaited; null when it threw.
Json eval(Engine& engine, const std::string& expression);
// Whether `expression` turned true within `timeout`.
bool wait_for(Engine& engine, const std::string& expression, std::chrono::milliseconds timeout);
// Navigates and waits until the new document satisfies `loaded`; the old one
// is marked first, since it may satisfy `loaded` as well.
bool open(Engine& engine, const std::string& url, const std::string& loaded);

std::string current_screen();
std::string screen_is(const std::string& screen);
// Sets `ready` and `at` when the page reports its start button visible.
void watch_ready(Engine& engine, bool& ready, Clock::time_point& at);

// The yardstick server as a child process, stopped with the bench.
class StaticServer {
 public:
  StaticServer(const std::string& exe, const std::string& root);
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// CPU time of each thread of every process below this one (the browser's),
// in ms, by process and thread id.
std::map<std::pair<long, long>, double> descendant_threads_cpu_ms();

// A field of this process's /proc status in KiB; -1 where it is missing.
long status_kib(const std::string& field);

}  // namespace fennick::bench
