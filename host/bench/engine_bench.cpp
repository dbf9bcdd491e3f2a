// The host in the real engine (headless Chromium), measured beside the same
// engine without the host:
//   engine_bench startup ROUNDS    launch to visible start button: the
//                                  application against dist/ from a plain
//                                  static server on loopback, interleaved
//   engine_bench fidelity ROUNDS   the page's one-second loop in the
//                                  application (running screen, and the start
//                                  screen for comparison) against an empty
//                                  document under the content origin, in one
//                                  browser, interleaved
//   engine_bench footprint         one whole check run, then this process's
//                                  peak resident memory
// Every line of figures starts with the mode; scripts/bench reads them.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/page_host.h"
#include "app/window_options.h"
#include "app/page_reader.h"
#include "app/settings.h"
#include "content/handler.h"
#include "content/table.h"
#include "probes/command_table.h"
#include "shell/chromium/chromium_webview.h"
#include "system/posix/posix_system.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using fennick::chromium::ChromiumWebView;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr const char* kReadyMarker = "fennick-bench: start button visible";

// The baseline of the fidelity figure: a document of the same kind as the
// application's (https, a secure context, answered through the same request
// interception, in the same renderer) with no page script in it; what the host
// puts into every document of the window is there as in the application's.
// Only this program serves it; the application's table does not have it.
constexpr const char* kBarePath = "/fennick-bench-bare";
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

// The page's benchmark loop as it stands in the page, returning the count.
constexpr const char* kLoopScript = R"JS((() => {
  let passes = 0;
  const deadline = performance.now() + 1000;
  while (performance.now() < deadline) {
    passes++;
  }
  return passes;
})())JS";

double ms_since(Clock::time_point t0, Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - t0).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The engine as the host starts it, made to look like a Windows laptop the
// way the end-to-end tests do, with the start-button report installed.
std::unique_ptr<ChromiumWebView> launch() {
  // The window the program asks for, headless, on a throwaway profile.
  fennick::chromium::ChromiumOptions options;
  static_cast<fennick::WindowOptions&>(options) = fennick::main_window_options(fennick::default_settings());
  options.profile_dir.clear();
  options.headless = true;
  options.quiet = true;
  auto launched = ChromiumWebView::launch(options);
  if (!launched) throw std::runtime_error("cannot start the engine: " + launched.error());
  auto view = std::move(launched).value();

  int pending = 0;
  auto count = [&pending](const fennick::Result<Json>&) { --pending; };
  auto setup = [&](const std::string& method, Json params) {
    ++pending;
    view->send(method, std::move(params), count);
  };
  setup("Emulation.setDeviceMetricsOverride",
        {{"width", 1920}, {"height", 1080}, {"deviceScaleFactor", 1}, {"mobile", false}});
  setup("Emulation.setUserAgentOverride", {{"userAgent",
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
                                             {"wow64", false}}}});
  setup("Emulation.setHardwareConcurrencyOverride", {{"hardwareConcurrency", 8}});
  setup("Page.addScriptToEvaluateOnNewDocument", {{"source", kReadyScript}});
  if (!view->pump_until([&pending] { return pending == 0; }, 30s)) throw std::runtime_error("engine setup unanswered");
  return view;
}

// Notes the first arrival at the content handler and answers the fidelity
// baseline beside the application's files. Routed before the main window's own
// route, so it takes the content origin's requests and hands them to the same
// content handler the window would.
struct RequestTimer {
  std::optional<Clock::time_point> first_request;
  int requests = 0;

  fennick::Result<fennick::ContentResponse> operator()(std::string_view url) {
    const std::string origin(fennick::kContentOrigin);
    if (url == origin + kBarePath) {
      fennick::ContentResponse bare;
      bare.headers = {{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", origin}};
      bare.body = kBareDocument;
      return bare;
    }
    if (!first_request) first_request = Clock::now();
    ++requests;
    return fennick::handle_content_request(fennick::content_table(), url);
  }
};

// The host's side of one application: command table over the real POSIX
// system, so the fake programs on PATH answer.
struct App {
  fennick::PosixSystem system;
  fennick::CommandTable table{system};
  std::unique_ptr<ChromiumWebView> view;
  std::shared_ptr<RequestTimer> timed = std::make_shared<RequestTimer>();
  std::unique_ptr<fennick::PageHost> window;

  explicit App(std::unique_ptr<ChromiumWebView> v) : view(std::move(v)) {
    view->route_origin(std::string(fennick::kContentOrigin),
                       [timer = timed](std::string_view url) { return (*timer)(url); });
    window = std::make_unique<fennick::PageHost>(*view, fennick::default_settings(), fennick::content_table(),
                                                 fennick::command_handler(table));
  }
  ~App() {
    window.reset();
    view.reset();
  }
};

Json eval(ChromiumWebView& view, const std::string& expression) {
  auto r =
      view.call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, 30s);
  if (!r || r.value().contains("exceptionDetails")) return nullptr;
  return r.value()["result"].value("value", Json());
}

bool wait_for(ChromiumWebView& view, const std::string& expression, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const std::string guarded = "(() => { try { return !!(" + expression + "); } catch (e) { return false; } })()";
  while (Clock::now() < deadline) {
    if (eval(view, guarded) == true) return true;
    view.pump_until([] { return false; }, 20ms);
  }
  return false;
}

std::string current_screen() { return "(" + std::string(fennick::kReadPageScript) + ").screen"; }

std::string screen_is(const std::string& screen) { return current_screen() + " === '" + screen + "'"; }

void watch_ready(ChromiumWebView& view, bool& ready, Clock::time_point& at) {
  view.observe([&ready, &at](const std::string& method, const Json& params) {
    if (ready || method != "Runtime.consoleAPICalled") return;
    for (const Json& a : params.value("args", Json::array())) {
      if (a.value("value", Json()) == kReadyMarker) {
        ready = true;
        at = Clock::now();
      }
    }
  });
}

// The yardstick server as a child process, stopped with the bench.
class StaticServer {
 public:
  StaticServer(const std::string& exe, const std::string& root) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {exe, root};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start " + exe);
    }
    char buf[32] = {};
    ssize_t got = 0;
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
  ~StaticServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

struct StartupRun {
  double ready_ms = 0;
  double launched_ms = 0;
  double first_request_ms = 0;
};

// From before the launch to the start button: the application when `server`
// is null, else the same page from the static server.
StartupRun startup_run(const StaticServer* server) {
  const auto t0 = Clock::now();
  auto view = launch();
  const auto launched = Clock::now();
  bool ready = false;
  Clock::time_point at;
  watch_ready(*view, ready, at);
  ChromiumWebView& watched = *view;
  std::optional<App> app;
  if (server) {
    view->navigate(server->url());
  } else {
    app.emplace(std::move(view));
  }
  if (!watched.pump_until([&ready] { return ready; }, 60s)) {
    throw std::runtime_error(std::string(server ? "static server" : "application") + ": no start button");
  }
  const auto first = app ? app->timed->first_request : std::nullopt;
  return {ms_since(t0, at), ms_since(t0, launched), first ? ms_since(t0, *first) : -1};
}

int startup(int rounds, const std::string& server_exe, const std::string& dist) {
  StaticServer server(server_exe, dist);
  std::vector<double> app_ready, app_first, app_launch, bare_ready, bare_launch;
  for (int i = 0; i < rounds; ++i) {
    // Alternate which goes first, so neither always follows the other's teardown.
    for (int k = 0; k < 2; ++k) {
      if ((i + k) % 2 == 0) {
        const StartupRun r = startup_run(nullptr);
        app_ready.push_back(r.ready_ms);
        app_first.push_back(r.first_request_ms);
        app_launch.push_back(r.launched_ms);
        std::printf("startup-run app ready_ms=%.1f first_request_ms=%.1f launched_ms=%.1f\n", r.ready_ms,
                    r.first_request_ms, r.launched_ms);
      } else {
        const StartupRun r = startup_run(&server);
        bare_ready.push_back(r.ready_ms);
        bare_launch.push_back(r.launched_ms);
        std::printf("startup-run static ready_ms=%.1f launched_ms=%.1f\n", r.ready_ms, r.launched_ms);
      }
      std::fflush(stdout);
    }
  }
  std::printf(
      "startup app_ready_ms=%.1f static_ready_ms=%.1f ratio=%.3f first_request_ms=%.1f app_launched_ms=%.1f "
      "static_launched_ms=%.1f runs=%d\n",
      median(app_ready), median(bare_ready), median(app_ready) / median(bare_ready), median(app_first),
      median(app_launch), median(bare_launch), rounds);
  return 0;
}

// CPU time of each thread of every process below this one (the browser's),
// in ms, by process and thread id.
std::map<std::pair<long, long>, double> descendant_threads_cpu_ms() {
  const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  // The fields after the command name: state(0) ppid(1) ... utime(11) stime(12).
  auto fields_of = [](const std::filesystem::path& stat_file) {
    std::ifstream in(stat_file);
    std::string stat;
    std::getline(in, stat);
    std::vector<std::string> f;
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
      threads[{pid, std::stol(task.path().filename().string())}] = (std::stod(f[11]) + std::stod(f[12])) * tick_ms;
    }
  }
  return threads;
}

struct LoopRun {
  double count = 0;
  double loop_cpu_ms = 0;   // the thread that ran the loop: the busiest one
  double other_cpu_ms = 0;  // every other browser thread meanwhile
};

// One count of the loop in the page that is open now, with the CPU time the
// browser's threads got meanwhile (threads that ended or began in between
// are left out).
LoopRun loop_count(ChromiumWebView& view, const char* where) {
  const auto before = descendant_threads_cpu_ms();
  const Json n = eval(view, kLoopScript);
  const auto after = descendant_threads_cpu_ms();
  if (!n.is_number()) throw std::runtime_error(std::string(where) + ": the loop gave no count");
  LoopRun run{n.get<double>(), 0, 0};
  double total = 0;
  for (const auto& [id, ms] : after) {
    const auto was = before.find(id);
    if (was == before.end()) continue;
    const double used = ms - was->second;
    total += used;
    run.loop_cpu_ms = std::max(run.loop_cpu_ms, used);
  }
  run.other_cpu_ms = total - run.loop_cpu_ms;
  return run;
}

// Navigates and waits until the new document satisfies `loaded`; the old one
// is marked first, since it may satisfy `loaded` as well.
bool open(ChromiumWebView& view, const std::string& url, const std::string& loaded) {
  eval(view, "window.__fennickBenchLeft = true");
  view.navigate(url);
  return wait_for(view, "!window.__fennickBenchLeft && " + loaded, 30s);
}

void open_app(ChromiumWebView& view, bool first) {
  const std::string loaded =
      screen_is("start") + " && location.origin === '" + std::string(fennick::kContentOrigin) + "'";
  if (!(first ? wait_for(view, loaded, 30s) : open(view, std::string(fennick::kContentOrigin) + "/", loaded))) {
    throw std::runtime_error("application: no start screen");
  }
}

int fidelity(int rounds) {
  App app(launch());
  ChromiumWebView& view = *app.view;
  // Three places, in turn and in a rotating order: the running screen, where
  // the page really runs its loop; the start screen, the same document at
  // rest; and the empty document under the same origin.
  enum Where { kRunning, kStart, kBare };
  const char* names[] = {"running", "start", "bare"};
  std::vector<double> counts[3], per_cpu_ms[3], other[3];
  // Counts of the runs in which the loop had a core to itself: what the
  // comparison is without the neighbours on this machine.
  std::vector<double> whole_core[3];
  std::vector<double> paired;  // running / bare within one round
  bool first = true;
  for (int i = 0; i < rounds; ++i) {
    double round[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const int where = (i + k) % 3;
      if (where == kBare) {
        if (!open(view, std::string(fennick::kContentOrigin) + kBarePath,
                  "location.pathname === '" + std::string(kBarePath) + "' && document.readyState === 'complete'")) {
          throw std::runtime_error("bare page did not load");
        }
      } else {
        open_app(view, first);
        first = false;
        if (where == kRunning) {
          eval(view, std::string(fennick::kPressStartScript));
          if (!wait_for(view, screen_is("running"), 10s)) throw std::runtime_error("application: no running screen");
        }
      }
      const LoopRun run = loop_count(view, names[where]);
      round[where] = run.count;
      counts[where].push_back(run.count);
      if (run.loop_cpu_ms > 0) per_cpu_ms[where].push_back(run.count / run.loop_cpu_ms);
      other[where].push_back(run.other_cpu_ms);
      if (run.loop_cpu_ms >= 950) whole_core[where].push_back(run.count);
      std::printf("fidelity-run %s count=%.0f loop_cpu_ms=%.0f other_cpu_ms=%.0f\n", names[where], run.count,
                  run.loop_cpu_ms, run.other_cpu_ms);
      std::fflush(stdout);
    }
    paired.push_back(round[kRunning] / round[kBare]);
  }
  const double running = median(counts[kRunning]), start = median(counts[kStart]), bare = median(counts[kBare]);
  std::printf("fidelity-whole-core app_count=%.0f bare_count=%.0f ratio=%.4f app_runs=%zu bare_runs=%zu\n",
              median(whole_core[kRunning]), median(whole_core[kBare]),
              whole_core[kBare].empty() ? 0.0 : median(whole_core[kRunning]) / median(whole_core[kBare]),
              whole_core[kRunning].size(), whole_core[kBare].size());
  std::printf(
      "fidelity app_count=%.0f bare_count=%.0f ratio=%.4f start_screen_count=%.0f start_ratio=%.4f "
      "paired_ratio=%.4f per_cpu_ms_running=%.0f per_cpu_ms_start=%.0f per_cpu_ms_bare=%.0f "
      "other_cpu_ms_running=%.0f other_cpu_ms_start=%.0f other_cpu_ms_bare=%.0f runs=%d "
      "per_cpu_ms_ratio=%.4f\n",
      running, bare, running / bare, start, start / bare, median(paired), median(per_cpu_ms[kRunning]),
      median(per_cpu_ms[kStart]), median(per_cpu_ms[kBare]), median(other[kRunning]), median(other[kStart]),
      median(other[kBare]), rounds, median(per_cpu_ms[kRunning]) / median(per_cpu_ms[kBare]));
  return 0;
}

long status_kib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

int footprint() {
  const long before = status_kib("VmHWM");
  {
    App app(launch());
    ChromiumWebView& view = *app.view;
    if (!wait_for(view, screen_is("start"), 30s)) throw std::runtime_error("application: no start screen");
    eval(view, std::string(fennick::kPressStartScript));
    if (!wait_for(view, "['passed', 'failed'].includes(" + current_screen() + ")", 60s)) {
      throw std::runtime_error("application: the check run did not finish");
    }
    const Json page = eval(view, std::string(fennick::kReadPageScript));
    std::printf("footprint-run screen=%s rows=%zu requests=%d\n", page.value("screen", "").c_str(),
                page.value("rows", Json::array()).size(), app.timed->requests);
  }
  std::printf("footprint host_peak_rss_kib=%ld before_engine_kib=%ld\n", status_kib("VmHWM"), before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  // The probes of a check run find the fake Windows programs first.
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (std::string(FENNICK_FAKES_DIR) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  try {
    if (mode == "startup") return startup(rounds, FENNICK_STATIC_SERVER, FENNICK_DIST_DIR);
    if (mode == "fidelity") return fidelity(rounds);
    if (mode == "footprint") return footprint();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_bench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: engine_bench startup|fidelity ROUNDS | engine_bench footprint\n");
  return 2;
}
