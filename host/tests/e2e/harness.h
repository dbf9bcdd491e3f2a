#pragma once
// The real host in a real engine: Chromium headless, the compiled-in page, the
// bridge and a command handler, with the DevTools session open to the test
// from outside the host (devtools_tap.h).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/page_host.h"
#include "e2e/devtools_tap.h"
#include "app/window_options.h"
#include "probes/command_table.h"
#include "shell/chromium/chromium_webview.h"
#include "system/posix/posix_system.h"
#include "platform/posix/posix_util.h"
#include "unit/scoped_environment.h"

namespace fennick::e2e {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using chromium::ChromiumOptions;
using chromium::ChromiumWebView;

// The machine as the probes see it: real processes (fakes on PATH), but a
// registry and memory and disk figures the test decides.
class TestSystem final : public System {
 public:
  std::set<std::string> registry_keys;
  std::optional<MemoryStatus> memory;
  std::optional<DiskSpace> disk;
  std::atomic<int> runs = 0;  // counted on the commands' worker

  Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) override {
    ++runs;
    return real_.run_hidden(program, args);
  }
  void stop() override { real_.stop(); }
  bool hklm_key_opens(const std::string& subkey) override { return registry_keys.count(subkey) > 0; }
  std::optional<MemoryStatus> memory_status() override { return memory; }
  std::optional<DiskSpace> disk_space() override { return disk; }

 private:
  NativeSystem real_;
};

// What a Windows laptop's engine reports, for Emulation.setUserAgentOverride.
struct Device {
  std::string platform = "Windows";
  std::string platform_version = "15.0.0";
  std::string architecture = "x86";
  std::string user_agent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36";
  int cores = 8;
};

// The page's one-second benchmark against a clock that advances by a fixed
// step at every reading instead of with the machine: the loop then counts the
// same passes on any machine and under any load. With a step of 2^-n ms every
// reading is exact, so the count is 1000 * 2^n - 1.
std::string benchmark_clock(int step_log2);
inline constexpr int kFastStep = 11;  // 2,047,999 passes: above the page's 1,000,000
inline constexpr std::uint64_t kFastPasses = 2047999;
inline constexpr int kSlowStep = 9;  // 511,999 passes: below it
inline constexpr std::uint64_t kSlowPasses = 511999;

// Command calls made the way the page makes them, for a test to evaluate in a
// document: __testCall(cmd, args) resolves with {ok} or {error}; __rawCall
// posts a hand-built message (for texts JSON.stringify would never write);
// __post posts any text; __callbacksLeft() counts the reply functions still
// on the window.
inline constexpr const char* kCallHelpers = R"JS(
window.__pendingCall = (post) => new Promise((resolve) => {
  // Thousands of calls may be pending at once: an id in use is drawn again,
  // or its call would never settle.
  const taken = (n) => Object.prototype.hasOwnProperty.call(window, '_' + n);
  const id = (other) => {
    for (;;) {
      const n = crypto.getRandomValues(new Uint32Array(1))[0];
      if (n !== other && !taken(n)) return n;
    }
  };
  const s = id(), f = id(s);
  const define = (n, fn) => Object.defineProperty(window, '_' + n,
      { value: fn, writable: false, enumerable: false, configurable: true });
  define(s, (v) => { delete window['_' + s]; delete window['_' + f]; resolve({ ok: v }); });
  define(f, (v) => { delete window['_' + f]; delete window['_' + s]; resolve({ error: v }); });
  post(s, f);
});
window.__testCall = (cmd, args = {}) =>
  __pendingCall((s, f) => window.__HOST_IPC__({ cmd, callback: s, error: f, ...args }));
window.__rawCall = (cmd, tail) => __pendingCall((s, f) => window.chrome.webview.postMessage(
  '{"cmd":' + JSON.stringify(cmd) + ',"callback":' + s + ',"error":' + f + tail + '}'));
window.__post = (text) => window.chrome.webview.postMessage(text);
window.__callbacksLeft = () => Object.getOwnPropertyNames(window).filter((n) => /^_\d+$/.test(n)).length;
true)JS";

// A laptop that meets every requirement: fakes on PATH, 16 GiB, 256 GB disk,
// VMware Player in the registry.
struct Laptop {
  Device device;
  bool emulate = true;
  // The benchmark's clock (benchmark_clock's step); 0 leaves the engine's real
  // clock, so the loop's count is whatever this machine manages.
  int benchmark_step_log2 = kFastStep;
  std::set<std::string> registry_keys = {R"(SOFTWARE\WOW6432Node\VMware, Inc.\VMware Player)"};
  MemoryStatus memory{17179869184ull, 8589934592ull};
  DiskSpace disk{8, 512, 30000000, 62500000};
  // Environment for the fake powershell and cmd programs.
  std::vector<std::pair<std::string, std::string>> env;
  // More arguments for the browser (a host-resolver mapping, say).
  std::vector<std::string> engine_args;
  // The profile folder; empty: a throwaway one.
  std::string profile_dir;
  // What the engine times its renderer's failures by; empty: the steady clock.
  WebView::Clock clock;
};

struct ConsoleLine {
  std::string type;  // "log", "error", "warning", ...
  std::string text;  // the arguments' values joined with spaces
};

class Host {
 public:
  // With `handler` empty, the real command table over a TestSystem serves the calls.
  explicit Host(Laptop laptop = {}, CommandHandler handler = {}, std::vector<std::string> early_scripts = {});
  ~Host();

  ChromiumWebView& view() { return *view_; }
  // The window's DevTools session, from outside the host.
  DevToolsTap& devtools() { return tap_; }
  // Closes the window and ends the way the window program does: the loop
  // runs out, then the page's host goes, ending the command still running.
  void close();
  TestSystem& system() { return system_; }

  // Evaluates in the page (awaiting promises) and returns the value.
  Json eval(const std::string& expression);
  // Polls `expression` until it is truthy; false when the time is up.
  bool wait_for(const std::string& expression, std::chrono::milliseconds timeout = 20s);
  void click(const std::string& selector);
  // The page as its marks show it (kReadPageScript): screen, heading, start
  // button, visible buttons, overview rows; a page up without its marks fails
  // the test.
  Json page();
  // Waits until the page's marked screen is one of `screens`.
  bool wait_for_screen(const std::vector<std::string>& screens, std::chrono::milliseconds timeout = 20s);
  // Presses the start button and waits for the run's result screen.
  Json run_check(std::chrono::milliseconds timeout = 60s);
  // Waits until the page has settled on the start screen with its button.
  bool wait_for_start_button(std::chrono::milliseconds timeout = 20s);
  // A PNG of the viewport, written to test-artifacts/<name>.png.
  void screenshot(const std::string& name, int width = 1920, int height = 1080, bool full_page = true);
  void resize(int width, int height);

  const std::vector<ConsoleLine>& console() const { return console_; }
  std::size_t count_console(const std::string& type) const;
  int handler_calls() const { return handler_calls_.load(); }

 private:
  // First, so that it is restored last, also when the constructor throws.
  testing::ScopedEnvironment environment_;
  TestSystem system_;
  CommandTable table_{system_};
  DevToolsTap tap_;
  std::unique_ptr<ChromiumWebView> view_;
  std::unique_ptr<PageHost> window_;
  std::vector<ConsoleLine> console_;
  std::atomic<int> handler_calls_ = 0;  // counted on the commands' worker
};

// A plain HTTP server on loopback for a document of another origin, the kind
// of place the requirements link leads to. Serves one small page on any path,
// or the whole response `responses` holds for a path, and remembers which
// paths were asked for.
class ForeignServer {
 public:
  explicit ForeignServer(std::map<std::string, std::string> responses = {});
  ~ForeignServer();
  ForeignServer(const ForeignServer&) = delete;
  ForeignServer& operator=(const ForeignServer&) = delete;
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The same server under a name the browser maps to loopback
  // (--host-resolver-rules), so that it is no local address to the browser's
  // own checks and only the host's rules stand between it and the page.
  std::string origin(const std::string& name) const { return "http://" + name + ":" + std::to_string(port_); }
  std::string url() const { return origin() + "/anforderungen"; }
  // The paths requested so far, in order.
  std::vector<std::string> requested() const;

 private:
  Fd fd_;
  int port_ = 0;
  std::map<std::string, std::string> responses_;
  mutable std::mutex mutex_;
  std::vector<std::string> requested_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A whole HTTP response with an HTML (or, by `type`, other) body.
std::string http_response(const std::string& body, const std::string& type = "text/html");

// The commands that make the engine report `device` (client hints, user
// agent, logical processors).
std::vector<DevToolsTap::Command> emulation(const Device& device);
// What a laptop's engine is told before the page's first document: its
// device (when emulated), its benchmark clock and `early_scripts`.
std::vector<DevToolsTap::Command> laptop_setup(const Laptop& laptop, std::vector<std::string> early_scripts);

// One process as /proc shows it.
struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string state;         // "R", "S", ... "Z" for one that nobody reaped
  std::string command_line;  // its arguments, NUL-separated
};
// Every process /proc lists at this moment.
std::vector<ProcessEntry> processes();

// The renderer processes a browser process started (its descendants with
// --type=renderer).
std::vector<pid_t> renderer_pids(pid_t browser);

// The folder holding the fake powershell and cmd programs.
std::string fakes_dir();
// PATH with the fakes first (and nothing else of ours).
std::string path_with_fakes();

}  // namespace fennick::e2e
