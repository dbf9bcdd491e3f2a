/*
 * Launches a headless browser, drives its page over DevTools and reads CPU and memory figures from
 * /proc. launch() yields an Engine that a caller either moves into App, whose content requests
 * then pass through RequestTimer, or points at the page of a StaticServer. Page state is pulled:
 * wait_for() polls through eval(), and open() builds on both. The start button's moment is pushed
 * instead: the script installed by launch() logs a marker, which watch_ready() has to be listening
 * for before the page gets that far.
 */
#include "engine_harness.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/page_reader.h"
#include "app/settings.h"
#include "app/window_options.h"
#include "content/table.h"

// POSIX leaves this declaration to the program; it hands the static server the bench's own
// environment.
extern char** environ;

namespace fennick::bench {

using namespace std::chrono_literals;

namespace {

// Pasted into a single-quoted string in kReadyScript and compared whole in watch_ready(), so it
// must not contain a quote or backslash.
constexpr const char* kReadyMarker = "fennick-bench: start button visible";

constexpr const char* kBareDocument =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\"><meta name=\"viewport\" "
    "content=\"width=device-width, initial-scale=1.0\"><title>bare</title></head><body></body></html>";

// Reports once, in the frame after the start button is laid out, on every
// document but the blank ones and the fidelity baseline.
const std::string kReadyScript = std::string(R"JS((() => {
  if (location.protocol === 'data:' || location.href === 'about:blank') return;
  if (location.pathname === ')JS" + std::string(kBarePath) +
                                             R"JS(') return;
  let done = false;
  const visible = () => {
    const button = document.querySelector('button[data-action="start"]');
    return button !== null && button.getClientRects().length > 0;
  };
  const check = () => {
    if (done || !visible()) return;
    done = true;
    requestAnimationFrame(() => console.debug(')JS") +
                                 kReadyMarker + R"JS('));
  };
  new MutationObserver(check).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
})();)JS";

}  // namespace

double ms_since(Clock::time_point t0, Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - t0).count();
}

// Takes a copy because it sorts. An even count averages the middle two: {4, 1, 3, 2} gives (2 + 3)
// / 2 = 2.5. No samples give 0, which a caller dividing by the result has to rule out first.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Engine launch() {
  Engine engine;
  // The tap comes before the browser because the launch options need its search_path(); it can
  // attach only once the view exists.
  engine.tap = std::make_unique<fennick::e2e::DevToolsTap>();
  // Told before the first document, whichever it is.
  engine.tap->before_navigation({{"Emulation.setDeviceMetricsOverride",
                                  {{"width", 1920}, {"height", 1080}, {"deviceScaleFactor", 1}, {"mobile", false}}},
                                 {"Emulation.setUserAgentOverride",
                                  {{"userAgent",
                                    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                    "Gecko) Chrome/156.0.0.0 Safari/537.36"},
                                   {"platform", "Win32"},
                                   {"userAgentMetadata",
                                    {{"brands", Json::array({{{"brand", "Chromium"}, {"version", "156"}}})},
                                     {"fullVersion", "156.0.0.0"},
                                     {"platform", "Windows"},
                                     {"platformVersion", "15.0.0"},
                                     {"architecture", "x86"},
                                     {"model", ""},
                                     {"mobile", false},
                                     {"bitness", "64"},
                                     {"wow64", false}}}}},
                                 {"Emulation.setHardwareConcurrencyOverride", {{"hardwareConcurrency", 8}}},
                                 {"Page.addScriptToEvaluateOnNewDocument", {{"source", kReadyScript}}}});
  // The window the program asks for, headless, on a throwaway profile.
  fennick::chromium::ChromiumOptions options;
  // Assigns just the base part of the options. The settings below must follow it, or the copy
  // could overwrite them.
  static_cast<fennick::WindowOptions&>(options) = fennick::main_window_options(fennick::default_settings());
  options.profile_dir.clear();
  options.headless = true;
  options.quiet = true;
  options.search_path = engine.tap->search_path();
  auto launched = ChromiumWebView::launch(options);
  if (!launched) throw std::runtime_error("cannot start the engine: " + launched.error());
  engine.view = std::move(launched).value();
  engine.tap->attach(*engine.view);
  return engine;
}

Result<ContentResponse> RequestTimer::operator()(std::string_view url) {
  const std::string origin(kContentOrigin);
  // The baseline returns before the timer and counter, so it shows up in neither first_request nor
  // requests.
  if (url == origin + kBarePath) {
    ContentResponse bare;
    bare.headers = {{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", origin}};
    bare.body = kBareDocument;
    return bare;
  }
  // Stamped before the handler runs, so the figure is the request's arrival and excludes the time
  // to answer it.
  if (!first_request) first_request = Clock::now();
  ++requests;
  return handle_content_request(content_table(), url);
}

// The route's lambda holds its own share of the timer, so the timer lives as long as the route
// does, whatever happens to App.
App::App(Engine e) : engine(std::move(e)) {
  engine.view->route_origin(std::string(kContentOrigin),
                            [timer = timed](std::string_view url) { return (*timer)(url); });
  window = std::make_unique<PageHost>(*engine.view, default_settings(), content_table(), command_handler(table));
}
// The window goes first, while the view and command table it was built on still exist.
App::~App() { window.reset(); }

// Null also stands for a failed or timed-out call and for an undefined result, so callers cannot
// tell these apart from a script that threw.
Json eval(Engine& engine, const std::string& expression) {
  auto r = engine.tap->call("Runtime.evaluate",
                            {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, 30s);
  if (!r || r.value().contains("exceptionDetails")) return nullptr;
  return r.value()["result"].value("value", Json());
}

// A throwing expression counts as false, and a failed eval() gives null, which is not true, so
// polling carries on through a navigation. The deadline is checked only between polls: a slow
// eval() can overrun it, and a zero timeout returns false without asking the page.
bool wait_for(Engine& engine, const std::string& expression, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const std::string guarded = "(() => { try { return !!(" + expression + "); } catch (e) { return false; } })()";
  while (Clock::now() < deadline) {
    if (eval(engine, guarded) == true) return true;
    // The predicate never holds, so this spends the 20 ms between polls handling the view's
    // events.
    engine.view->pump_until([] { return false; }, 20ms);
  }
  return false;
}

std::string current_screen() { return "(" + std::string(kReadPageScript) + ").screen"; }

// The name goes into the script unescaped, so it must be free of quotes and backslashes.
std::string screen_is(const std::string& screen) { return current_screen() + " === '" + screen + "'"; }

// Both references are kept by the observer and must outlive its last event. The Engine itself may
// be moved afterwards, since the tap stays at its heap address. Only the first report counts,
// timed when it arrives here.
void watch_ready(Engine& engine, bool& ready, Clock::time_point& at) {
  engine.tap->observe([&ready, &at](const std::string& method, const Json& params) {
    if (ready || method != "Runtime.consoleAPICalled") return;
    for (const Json& a : params.value("args", Json::array())) {
      if (a.value("value", Json()) == kReadyMarker) {
        ready = true;
        at = Clock::now();
      }
    }
  });
}

StaticServer::StaticServer(const std::string& exe, const std::string& root) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // args owns the strings that argv points into, so it must stay unchanged until the spawn is
  // done.
  std::vector<std::string> args = {exe, root};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // posix_spawn returns the error number itself.
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + exe);
  }
  char buf[32] = {};
  ssize_t got = 0;
  // The server prints its port as a line, which may arrive in pieces, so reading goes on until a
  // newline or 31 bytes, leaving a terminating zero for atoi. The parent's write end is closed by
  // now, so a server that exits silently ends the loop, and port 0 is rejected below.
  while (got < static_cast<ssize_t>(sizeof buf) - 1) {
    const ssize_t n = ::read(out[0], buf + got, sizeof buf - 1 - static_cast<std::size_t>(got));
    if (n <= 0) break;
    got += n;
    if (std::string_view(buf, static_cast<std::size_t>(got)).find('\n') != std::string_view::npos) break;
  }
  ::close(out[0]);
  port_ = std::atoi(buf);
  if (port_ <= 0) throw std::runtime_error("the static server did not start");
}
// Waits for the child to exit after the signal, so no zombie is left and the next run does not
// share the machine with it.
StaticServer::~StaticServer() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::map<std::pair<long, long>, double> descendant_threads_cpu_ms() {
  const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  // The fields after the command name: state(0) ppid(1) ... utime(11) stime(12).
  auto fields_of = [](const std::filesystem::path& stat_file) {
    std::ifstream in(stat_file);
    std::string stat;
    std::getline(in, stat);
    std::vector<std::string> f;
    // The command name may itself hold spaces and parentheses, so fields are counted from the last
    // one: "42 (a) b) S 7" gives f[0] = "S" and f[1] = "7". A process that has vanished reads as
    // empty and yields no fields.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 > stat.size()) return f;
    std::istringstream fields(stat.substr(close + 2));
    for (std::string field; fields >> field;) f.push_back(field);
    return f;
  };
  std::map<long, long> parent;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto f = fields_of(entry.path() / "stat");
    if (f.size() > 1) parent[std::stol(name)] = std::stol(f[1]);
  }
  std::map<std::pair<long, long>, double> threads;
  for (const auto& [pid, ppid] : parent) {
    bool ours = false;
    // Climbs from the parent until it meets this process, pid 1 or an unknown parent. Starting at
    // ppid leaves the bench's own threads out.
    for (long p = ppid; p > 1 && !ours;) {
      ours = p == ::getpid();
      const auto up = parent.find(p);
      p = up == parent.end() ? 0 : up->second;
    }
    if (!ours) continue;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
      const auto f = fields_of(task.path() / "stat");
      if (f.size() < 13) continue;
      // User plus system ticks: at 100 ticks a second, 30 + 5 ticks become 350 ms, in steps of 10
      // ms.
      threads[{pid, std::stol(task.path().filename().string())}] = (std::stod(f[11]) + std::stod(f[12])) * tick_ms;
    }
  }
  return threads;
}

// The mark lives on the old window object and disappears with it. `loaded` is appended without
// parentheses, so a top-level || in it would bypass the mark.
bool open(Engine& engine, const std::string& url, const std::string& loaded) {
  eval(engine, "window.__fennickBenchLeft = true");
  engine.view->navigate(url);
  return wait_for(engine, "!window.__fennickBenchLeft && " + loaded, 30s);
}

long status_kib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    // The colon keeps a field from matching a longer name; strtol skips the padding and stops at
    // the unit, so "VmHWM:   5120 kB" gives 5120.
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

}  // namespace fennick::bench
