#pragma once
// The real host in a real engine: Chromium headless, the compiled-in page, the
// bridge and a command handler, with the DevTools session open to the test.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/page_host.h"
#include "app/window_options.h"
#include "probes/command_table.h"
#include "shell/chromium/chromium_webview.h"
#include "system/posix/posix_system.h"
#include "platform/posix/posix_util.h"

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
  int runs = 0;

  Result<ProcessOutput> run_hidden(const std::string& program, const std::vector<std::string>& args) override {
    ++runs;
    return real_.run_hidden(program, args);
  }
  bool hklm_key_opens(const std::string& subkey) override { return registry_keys.count(subkey) > 0; }
  std::optional<MemoryStatus> memory_status() override { return memory; }
  std::optional<DiskSpace> disk_space() override { return disk; }

 private:
  PosixSystem real_;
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

// A laptop that meets every requirement: fakes on PATH, 16 GiB, 256 GB disk,
// VMware Player in the registry.
struct Laptop {
  Device device;
  bool emulate = true;
  std::set<std::string> registry_keys = {R"(SOFTWARE\WOW6432Node\VMware, Inc.\VMware Player)"};
  MemoryStatus memory{17179869184ull, 8589934592ull};
  DiskSpace disk{8, 512, 30000000, 62500000};
  // Environment for the fake powershell and cmd programs.
  std::vector<std::pair<std::string, std::string>> env;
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
  TestSystem& system() { return system_; }

  // Evaluates in the page (awaiting promises) and returns the value.
  Json eval(const std::string& expression);
  // Polls `expression` until it is truthy; false when the time is up.
  bool wait_for(const std::string& expression, std::chrono::milliseconds timeout = 20s);
  void click(const std::string& selector);
  // What a person sees: screen, heading, visible buttons, overview rows.
  Json page();
  // Presses the start button and waits for the run's result screen.
  Json run_check(std::chrono::milliseconds timeout = 60s);
  // Waits until the page has settled on the start screen with its button.
  bool wait_for_start_button(std::chrono::milliseconds timeout = 20s);
  // A PNG of the viewport, written to test-artifacts/<name>.png.
  void screenshot(const std::string& name, int width = 1920, int height = 1080, bool full_page = true);
  void resize(int width, int height);

  const std::vector<ConsoleLine>& console() const { return console_; }
  std::size_t count_console(const std::string& type) const;
  int handler_calls() const { return handler_calls_; }

 private:
  TestSystem system_;
  CommandTable table_{system_};
  std::unique_ptr<ChromiumWebView> view_;
  std::unique_ptr<PageHost> window_;
  std::vector<ConsoleLine> console_;
  int handler_calls_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// A plain HTTP server on loopback for a document of another origin, the kind
// of place the requirements link leads to. Serves one small page on any path.
class ForeignServer {
 public:
  ForeignServer();
  ~ForeignServer();
  ForeignServer(const ForeignServer&) = delete;
  ForeignServer& operator=(const ForeignServer&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/anforderungen"; }

 private:
  Fd fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Makes the engine report `device` (client hints, user agent, logical processors).
void emulate(ChromiumWebView& view, const Device& device);

// The renderer processes a browser process started (its descendants with
// --type=renderer), read from /proc.
std::vector<pid_t> renderer_pids(pid_t browser);

// The folder holding the fake powershell and cmd programs.
std::string fakes_dir();
// PATH with the fakes first (and nothing else of ours).
std::string path_with_fakes();

}  // namespace fennick::e2e
