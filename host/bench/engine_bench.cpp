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
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/page_reader.h"
#include "content/table.h"
#include "engine_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace fennick::bench;

// The page's benchmark loop as it stands in the page, returning the count.
constexpr const char* kLoopScript = R"JS((() => {
  let passes = 0;
  const deadline = performance.now() + 1000;
  while (performance.now() < deadline) {
    passes++;
  }
  return passes;
})())JS";

struct StartupRun {
  double ready_ms = 0;
  double launched_ms = 0;
  double first_request_ms = 0;
};

// From before the launch to the start button: the application when `server`
// is null, else the same page from the static server.
StartupRun startup_run(const StaticServer* server) {
  const auto t0 = Clock::now();
  Engine engine = launch();
  const auto launched = Clock::now();
  bool ready = false;
  Clock::time_point at;
  watch_ready(engine, ready, at);
  ChromiumWebView& watched = *engine.view;
  std::optional<App> app;
  if (server) {
    // The view stays on its own page: the server's is let in by name.
    engine.view->allow_document(server->url());
    engine.view->navigate(server->url());
  } else {
    app.emplace(std::move(engine));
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

struct LoopRun {
  double count = 0;
  double loop_cpu_ms = 0;   // the thread that ran the loop: the busiest one
  double other_cpu_ms = 0;  // every other browser thread meanwhile
};

// One count of the loop in the page that is open now, with the CPU time the
// browser's threads got meanwhile (threads that ended or began in between
// are left out).
LoopRun loop_count(Engine& view, const char* where) {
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

void open_app(Engine& view, bool first) {
  const std::string loaded =
      screen_is("start") + " && location.origin === '" + std::string(fennick::kContentOrigin) + "'";
  if (!(first ? wait_for(view, loaded, 30s) : open(view, std::string(fennick::kContentOrigin) + "/", loaded))) {
    throw std::runtime_error("application: no start screen");
  }
}

int fidelity(int rounds) {
  App app(launch());
  Engine& view = app.engine;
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

int footprint() {
  const long before = status_kib("VmHWM");
  {
    App app(launch());
    Engine& view = app.engine;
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
  // As the program's own main() does: a browser that goes away while a
  // command is being written to it must not take the benchmark with it.
  std::signal(SIGPIPE, SIG_IGN);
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
