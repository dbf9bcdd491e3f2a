/*
 * Starts a headless engine with the page host on it and lets a test drive the page through a
 * DevTools session. The Host constructor prepares the environment and the engine's first commands,
 * launches the view, attaches the tap, then creates the PageHost and waits for the page. From then
 * on page access goes through tap_.call: eval fails the test on an error, while wait_for polls and
 * treats an error as "not yet", and clicks, screen waits and run_check build on these two.
 * Separate helpers serve foreign documents from a thread and read the process tree from /proc.
 */
#include "e2e/harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/page_reader.h"
#include "content/table.h"
#include "shell/chromium/base64.h"

namespace fennick::e2e {
namespace {

// As the programs' main() does: a browser that goes away while a command is
// being written to it must not take the suite with it.
[[maybe_unused]] const bool kBrokenPipesIgnored = [] {
  // Runs during static initialisation and holds for the whole process; a write to a closed pipe
  // then fails with EPIPE instead of raising the signal.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Strings go in bare and other values as JSON; an argument without a "value" falls back to its
// description, then its type. The values "n" and 3 followed by an undefined give "n 3 undefined".
std::string joined_args(const Json& args) {
  std::string text;
  for (const Json& a : args) {
    if (!text.empty()) text += ' ';
    if (a.contains("value")) {
      text += a["value"].is_string() ? a["value"].get<std::string>() : a["value"].dump();
    } else {
      text += a.value("description", a.value("type", ""));
    }
  }
  return text;
}

}  // namespace

// The thread starts last, once the socket listens and port_ is set, so origin() is valid as soon
// as the constructor returns. responses_ is only read from then on and needs no lock.
ForeignServer::ForeignServer(std::map<std::string, std::string> responses) : responses_(std::move(responses)) {
  fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The port in addr is still zero, which lets the kernel pick a free one; getsockname then writes
  // the chosen port back into addr.
  if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(fd_.get(), 16) != 0 ||
      ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    ADD_FAILURE() << "no loopback server";
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    const std::string body = "<!doctype html><title>Anforderungen</title><p>elsewhere</p>";
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
    while (!stop_) {
      pollfd p{fd_.get(), POLLIN, 0};
      // The short timeout bounds how long a set stop_ goes unnoticed while no client connects.
      if (::poll(&p, 1, 100) <= 0) continue;
      const Fd client(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) continue;
      // A connection opened ahead of a request (a preconnect) may never send
      // one: it is not waited for.
      pollfd readable{client.get(), POLLIN, 0};
      // Clients are served one after another, so a silent connection holds up the next one for two
      // seconds at most.
      if (::poll(&readable, 1, 2000) != 1) continue;
      char request[4096];
      const ssize_t got = ::read(client.get(), request, sizeof request);
      // "GET /path HTTP/1.1": the path is the second word.
      const std::string head(request, got > 0 ? static_cast<std::size_t>(got) : 0);
      // Without a space, find gives npos and adding 1 wraps to 0, which the next line takes as "no
      // path". For "GET /a HTTP/1.1" start is 4 and the next space is at 6, so the path is the two
      // characters "/a".
      const auto start = head.find(' ') + 1;
      const std::string path = start == 0 ? "" : head.substr(start, head.find(' ', start) - start);
      {
        // The path is recorded before the answer is written, so a test that has seen the answer
        // also finds its path in requested().
        const std::lock_guard<std::mutex> hold(mutex_);
        requested_.push_back(path);
      }
      const auto special = responses_.find(path);
      const std::string& answer = special != responses_.end() ? special->second : response;
      (void)!::write(client.get(), answer.data(), answer.size());
    }
  });
}

std::vector<std::string> ForeignServer::requested() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return requested_;
}

ForeignServer::~ForeignServer() {
  // The thread uses the socket, the mutex and the lists, so it has to be joined before these
  // members are destroyed.
  stop_ = true;
  thread_.join();
}

std::string http_response(const std::string& body, const std::string& type) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nCache-Control: no-store\r\nConnection: close\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<DevToolsTap::Command> emulation(const Device& d) {
  // The outer "platform" is what navigator.platform reports, the one inside the metadata is the
  // client hint; on Windows the two differ ("Win32" and "Windows").
  return {{"Emulation.setUserAgentOverride",
           {{"userAgent", d.user_agent},
            {"platform", "Win32"},
            {"userAgentMetadata",
             {{"brands", Json::array({{{"brand", "Chromium"}, {"version", "156"}}})},
              {"fullVersion", "156.0.0.0"},
              {"platform", d.platform},
              {"platformVersion", d.platform_version},
              {"architecture", d.architecture},
              {"model", ""},
              {"mobile", false},
              {"bitness", "64"},
              {"wow64", false}}}}},
          {"Emulation.setHardwareConcurrencyOverride", {{"hardwareConcurrency", d.cores}}}};
}

std::vector<DevToolsTap::Command> laptop_setup(const Laptop& laptop, std::vector<std::string> early_scripts) {
  std::vector<DevToolsTap::Command> setup;
  if (laptop.emulate) setup = emulation(laptop.device);
  if (laptop.benchmark_step_log2 > 0) {
    // The clock goes in front of the caller's scripts, so it is registered before them.
    early_scripts.insert(early_scripts.begin(), benchmark_clock(laptop.benchmark_step_log2));
  }
  for (auto& script : early_scripts) {
    setup.emplace_back("Page.addScriptToEvaluateOnNewDocument", Json{{"source", std::move(script)}});
  }
  return setup;
}

std::vector<ProcessEntry> processes() {
  namespace fs = std::filesystem;
  std::vector<ProcessEntry> found;
  std::error_code ec;
  // With the error code, a /proc that cannot be opened yields an empty range, and so an empty
  // list, instead of an exception.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;  // gone in the meantime
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    ProcessEntry process;
    process.pid = static_cast<pid_t>(std::stol(name));
    // Parsing resumes behind the last parenthesis: "42 (a) b) S 7" leaves " S 7", which reads as
    // state "S" and parent 7.
    std::istringstream rest(line.substr(close + 1));
    long parent = 0;
    rest >> process.state >> parent;
    process.parent = static_cast<pid_t>(parent);
    std::ifstream cmdline(entry.path() / "cmdline");
    // Copying by iterator keeps the NULs between arguments. Kernel threads and zombies have an
    // empty command line but stay in the list.
    process.command_line.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
    found.push_back(std::move(process));
  }
  return found;
}

// A renderer need not be a direct child of the browser, so each one's ancestors are followed
// upwards. With browser 100, helper 101 and renderer 102, the walk goes from 101 to 100 and
// matches. It ends without a match at process 1 or 0, or at a parent absent from the snapshot.
std::vector<pid_t> renderer_pids(pid_t browser) {
  std::map<pid_t, pid_t> parent;
  std::vector<pid_t> renderers;
  for (const ProcessEntry& p : processes()) {
    parent[p.pid] = p.parent;
    if (p.command_line.find("--type=renderer") != std::string::npos) renderers.push_back(p.pid);
  }
  std::vector<pid_t> mine;
  for (const pid_t r : renderers) {
    for (pid_t p = parent[r]; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == browser) {
        mine.push_back(r);
        break;
      }
    }
  }
  return mine;
}

std::string benchmark_clock(int step_log2) {
  // Starts at 0 and only ever adds the step, so no reading is rounded.
  return "(() => { let t = 0; const step = 2 ** -" + std::to_string(step_log2) +
         "; Performance.prototype.now = function () { return (t += step); }; })();";
}

std::string fakes_dir() { return FENNICK_FAKES_DIR; }

std::string path_with_fakes() {
  const char* path = std::getenv("PATH");
  return fakes_dir() + ":" + (path ? path : "/usr/bin:/bin");
}

Host::Host(Laptop laptop, CommandHandler handler, std::vector<std::string> early_scripts) {
  environment_.set("PATH", path_with_fakes());
  // Applied after PATH, so a laptop's own PATH entry would replace the one with the fakes. Both
  // are set before the engine is launched.
  for (const auto& [name, value] : laptop.env) environment_.set(name, value);

  system_.registry_keys = laptop.registry_keys;
  system_.memory = laptop.memory;
  system_.disk = laptop.disk;

  // The window the program asks for, headless, on a throwaway profile.
  ChromiumOptions options;
  // Assigns the base part only; the fields ChromiumOptions adds keep their defaults until set
  // below.
  static_cast<WindowOptions&>(options) = main_window_options(default_settings());
  options.profile_dir = laptop.profile_dir;
  options.engine_args.insert(options.engine_args.end(), laptop.engine_args.begin(), laptop.engine_args.end());
  options.headless = true;
  options.quiet = true;
  options.clock = laptop.clock;
  options.search_path = tap_.search_path();
  std::vector<DevToolsTap::Command> setup = laptop_setup(laptop, std::move(early_scripts));
  // Put ahead of the laptop's commands, so the fixed viewport is the first thing requested before
  // the page is loaded.
  setup.insert(setup.begin(), {"Emulation.setDeviceMetricsOverride",
                               {{"width", 1920}, {"height", 1080}, {"deviceScaleFactor", 1}, {"mobile", false}}});
  tap_.before_navigation(std::move(setup));
  auto launched = ChromiumWebView::launch(options);
  // When the constructor throws, ~Host does not run; the members built so far are destroyed in
  // reverse order of declaration.
  if (!launched) throw std::runtime_error("cannot start the engine: " + launched.error());
  view_ = std::move(launched).value();
  tap_.attach(*view_);
  tap_.observe([this](const std::string& method, const Json& params) {
    if (method == "Runtime.consoleAPICalled") {
      console_.push_back({params.value("type", ""), joined_args(params.value("args", Json::array()))});
    }
  });

  // An empty handler selects the real command table, which works on system_. The lambda below
  // holds its own copy of the choice and counts a call before passing it on, so calls that are
  // never answered count too.
  CommandHandler inner = handler ? std::move(handler) : command_handler(table_);
  window_ = std::make_unique<PageHost>(
      *view_, default_settings(), content_table(),
      [this, inner](const std::string& name, const nlohmann::json& args, ReplyChannel& reply) {
        ++handler_calls_;
        inner(name, args, reply);
      },
      [this] { system_.stop(); });
  // readyState alone is not enough, since a blank document also reports "complete"; the origin
  // shows that the page itself is there.
  if (!wait_for("location.origin === 'https://fennick.localhost' && document.readyState === 'complete'")) {
    throw std::runtime_error("the page did not load");
  }
}

void Host::close() {
  view_->close();
  view_->run();
  // window_ is null from here on, so the reset in the destructor does nothing after a close().
  window_.reset();
}

Host::~Host() {
  // The page's host before its engine; the environment comes back last.
  window_.reset();
  // The observer writes to console_, which is declared after tap_ and so destroyed before it; the
  // tap also has to let go of the view before view_ is reset.
  tap_.detach();
  view_.reset();
}

// Returns null after a failed call or a thrown exception, each with a test failure, and also,
// without one, for an expression that yields undefined.
Json Host::eval(const std::string& expression) {
  auto r = tap_.call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
  if (!r) {
    ADD_FAILURE() << "evaluate failed: " << r.error() << "\n" << expression;
    return nullptr;
  }
  if (r.value().contains("exceptionDetails")) {
    ADD_FAILURE() << "script threw: " << r.value()["exceptionDetails"].dump() << "\n" << expression;
    return nullptr;
  }
  return r.value()["result"].value("value", Json());
}

bool Host::wait_for(const std::string& expression, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Exceptions count as false, so an expression may touch things the page has not created yet.
  // Promises are not awaited here: one would be truthy at once, so the expression has to be
  // synchronous.
  const std::string guarded = "(() => { try { return !!(" + expression + "); } catch (e) { return false; } })()";
  while (std::chrono::steady_clock::now() < deadline) {
    auto r = tap_.call("Runtime.evaluate", {{"expression", guarded}, {"returnByValue", true}}, 5s);
    if (r && r.value()["result"].value("value", false)) return true;
    // The condition never holds, so this spends the 50 ms between polls pumping the view rather
    // than sleeping.
    view_->pump_until([] { return false; }, 50ms);
  }
  return false;
}

void Host::click(const std::string& selector) {
  // Dumping the selector as JSON turns it into a quoted script string, with quotes and backslashes
  // inside it escaped.
  const Json done = eval("(() => { const e = document.querySelector(" + Json(selector).dump() +
                         "); if (!e) return false; e.click(); return true; })()");
  EXPECT_EQ(done, true) << "nothing to click at " << selector;
}

bool Host::wait_for_start_button(std::chrono::milliseconds timeout) {
  return wait_for("(" + std::string(kReadPageScript) + ").start", timeout);
}

bool Host::wait_for_screen(const std::vector<std::string>& screens, std::chrono::milliseconds timeout) {
  // Gives, for example, ["passed","failed"].includes(...). While the page cannot be read yet, the
  // script may throw, which wait_for takes as "not yet".
  return wait_for(Json(screens).dump() + ".includes((" + std::string(kReadPageScript) + ").screen)", timeout);
}

Json Host::page() {
  const Json read = eval(std::string(kReadPageScript));
  // A page that is up but cannot be read by its marks fails the test that reads it.
  if (const Result<ShownPage> shown = shown_page(read); read.is_object() && !shown) {
    ADD_FAILURE() << shown.error() << "\n" << read.dump(2);
  }
  return read;
}

// The button is awaited first, under its own default timeout; the given timeout covers only the
// run after the click. A "failed" screen is a finished run and is returned like a passed one; null
// means that no result screen was reached.
Json Host::run_check(std::chrono::milliseconds timeout) {
  if (!wait_for_start_button()) {
    ADD_FAILURE() << "no start button";
    return nullptr;
  }
  click("main button[data-action='start']");
  if (!wait_for_screen({"passed", "failed"}, timeout)) {
    ADD_FAILURE() << "the run did not finish: " << page().dump();
    return nullptr;
  }
  return page();
}

void Host::resize(int width, int height) {
  auto r = tap_.call("Emulation.setDeviceMetricsOverride",
                     {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
  EXPECT_TRUE(r.ok());
}

// The new size stays in force after the picture is taken. A failed capture ends only this
// function, not the calling test.
void Host::screenshot(const std::string& name, int width, int height, bool full_page) {
  resize(width, height);
  auto shot = tap_.call("Page.captureScreenshot", {{"format", "png"}, {"captureBeyondViewport", full_page}});
  ASSERT_TRUE(shot.ok()) << shot.error();
  const std::filesystem::path dir = FENNICK_ARTIFACT_DIR;
  std::filesystem::create_directories(dir);
  std::ofstream(dir / (name + ".png"), std::ios::binary) << chromium::base64_decode(shot.value().value("data", ""));
}

std::size_t Host::count_console(const std::string& type) const {
  std::size_t n = 0;
  // Types match exactly as the engine reports them: console.warn arrives as "warning".
  for (const auto& line : console_) n += line.type == type;
  return n;
}

}  // namespace fennick::e2e
