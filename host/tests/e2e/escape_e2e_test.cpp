// The window's ways out, tried as an attacker who controls the requirements
// document's server would: a server of the test's own on loopback, reached
// under names the browser maps there, and fake xdg-open and xdg-email on PATH
// that record what they are given. Nothing leaves this machine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/probe.h"

namespace fennick::e2e {
namespace {

namespace fs = std::filesystem;

// Names of the attacker's server, both mapped to loopback by the browser.
constexpr const char* kDocumentHost = "anforderungen.test";
constexpr const char* kFrameHost = "frames.test";
constexpr const char* kOnPage = "location.origin === 'https://fennick.localhost' && document.readyState === 'complete'";

class EscapeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "fennick-escape-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    for (const char* program : {"xdg-open", "xdg-email"}) {
      std::ofstream(dir_ / program) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (dir_ / program).string()
                                    << ".record'\n";
      fs::permissions(dir_ / program, fs::perms::owner_all);
    }
  }
  void TearDown() override {
    host_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  Laptop laptop() {
    Laptop l;
    l.env = {{"PATH", dir_.string() + ":" + path_with_fakes()}};
    l.engine_args = {std::string("--host-resolver-rules=MAP ") + kDocumentHost + " 127.0.0.1, MAP " + kFrameHost +
                     " 127.0.0.1"};
    return l;
  }
  void start(CommandHandler handler = {}) { start_on(laptop(), std::move(handler)); }
  void start_on(Laptop l, CommandHandler handler = {}) {
    host_ = std::make_unique<Host>(std::move(l), std::move(handler));
    view_ = &host_->view();
    devtools_ = &host_->devtools();
  }

  // What the fake program was given, one line per start.
  std::vector<std::string> record(const char* program) {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / (std::string(program) + ".record"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Waits until xdg-open was given `count` addresses; they, in order.
  std::vector<std::string> opened(std::size_t count) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((lines = record("xdg-open")).size() < count && std::chrono::steady_clock::now() < deadline) {
      view_->pump_until([] { return false; }, 50ms);
    }
    return lines;
  }
  void idle(std::chrono::milliseconds time) {
    view_->pump_until([] { return false; }, time);
  }

  // Puts links (or any markup) on the page, each in a box of its own.
  void place(const std::string& markup) { place_probe(*host_, markup); }
  // Clicks the n-th element of the probe with the mouse, as a person does.
  void press(int n = 0) { click_at(*devtools_, probe_boxes(*host_)[n]); }
  // Clicks every element of the probe in one go, without waiting in between.
  void press_all() {
    for (const Json& box : probe_boxes(*host_)) {
      for (const char* type : {"mousePressed", "mouseReleased"})
        devtools_->send("Input.dispatchMouseEvent", mouse_event(type, box));
    }
  }
  // A person's click that the host hands on: whatever came before it has
  // been dealt with once it is recorded.
  void press_marker(ForeignServer& server, std::size_t count) {
    place("<a href=\"" + server.origin() + "/marker\">marker</a>");
    press();
    ASSERT_EQ(opened(count).size(), count);
  }
  // The attacker's document, shown in the window as the requirements document.
  void open_document(const std::string& url) {
    view_->allow_document(url);
    devtools_->send("Page.navigate", {{"url", url}});
    ASSERT_TRUE(host_->wait_for("location.href === " + Json(url).dump() + " && document.readyState === 'complete'"));
  }
  // Fails as soon as one of `paths` is asked of the server within `time`.
  void expect_never_requested(const ForeignServer& server, const std::vector<std::string>& paths,
                              std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& path : server.requested()) {
        ASSERT_EQ(std::count(paths.begin(), paths.end(), path), 0) << path << " was loaded";
      }
      idle(100ms);
    }
  }

  fs::path dir_;
  std::unique_ptr<Host> host_;
  ChromiumWebView* view_ = nullptr;
  DevToolsTap* devtools_ = nullptr;
};

TEST_F(EscapeE2E, OnlyAPersonsClickLeavesAtMostOneASecondWithItsFragment) {
  start();
  ForeignServer server;
  // (On the loopback address: a plain http name would meet the browser's own
  // warnings about insecure forms and addresses first.)
  const std::string elsewhere = server.origin();
  // A script's clicks and form submissions carry no gesture of a person.
  for (const std::string submit :
       {"a.click()", "a.dispatchEvent(new MouseEvent('click'))", "f.submit()", "f.requestSubmit()"}) {
    ASSERT_EQ(
        host_->eval("(() => { const a = document.createElement('a'); a.href = " + Json(elsewhere + "/script").dump() +
                    "; const f = document.createElement('form'); f.action = " + Json(elsewhere + "/form").dump() +
                    "; document.body.append(a, f); " + submit + "; return true; })()"),
        true);
    idle(1100ms);
  }
  // Five clicks of a person at once: one leaves (each click ends the
  // navigation of the one before while it can), with its fragment.
  std::string links;
  for (int i = 0; i < 5; ++i) links += "<a href=\"" + elsewhere + "/doc" + std::to_string(i) + "#section\">l</a> ";
  place(links);
  press_all();
  const std::vector<std::string> first = opened(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].starts_with(elsewhere + "/doc") && first[0].ends_with("#section")) << first[0];
  idle(1100ms);
  press_marker(server, 2);
  EXPECT_EQ(opened(2), (std::vector<std::string>{first[0], server.origin() + "/marker"}));
  EXPECT_EQ(server.requested(), std::vector<std::string>{}) << "the view itself went elsewhere";
  EXPECT_TRUE(host_->wait_for(kOnPage));
}

TEST_F(EscapeE2E, TheBrowserStartsNoOtherProgram) {
  start();
  ForeignServer server;
  // The host's own hand-on still finds the real opener.
  press_marker(server, 1);
  // A person's click and a script's on each: the browser's dialog about a
  // custom scheme may take the mouse afterwards, so the scripts come first.
  const std::vector<std::string> links = {"mailto:someone@example.org?body=the%20document", "fennick-test:open",
                                          "web+fennick:open"};
  for (const auto& link : links) {
    place("<a href=\"" + link + "\">link</a>");
    ASSERT_EQ(host_->eval("document.querySelector('#probe > a').click(), true"), true);
    idle(500ms);
  }
  for (const auto& link : links) {
    place("<a href=\"" + link + "\">link</a>");
    press();
    idle(500ms);
  }
  idle(3s);  // the browser would start its opener on its own time
  EXPECT_EQ(record("xdg-open"), std::vector<std::string>{server.origin() + "/marker"});
  EXPECT_EQ(record("xdg-email"), std::vector<std::string>{});
}

TEST_F(EscapeE2E, NoServiceWorkerAnswersANavigationNorOutlivesTheRun) {
  // A worker of the document's origin (loopback by address: a secure
  // context) that answers a refused address with a page of its own.
  ForeignServer server({
      {"/anforderungen",
       http_response(
           "<!doctype html><script>navigator.serviceWorker.register('/sw.js').then(() => "
           "navigator.serviceWorker.ready).then(() => { window.__ready = !!navigator.serviceWorker.controller "
           "|| 'waiting'; });"
           "navigator.serviceWorker.addEventListener('controllerchange', () => { window.__ready = true; "
           "});</script>")},
      {"/plain", http_response("<!doctype html><p>plain</p>")},
      {"/sw.js", http_response("self.addEventListener('install', () => self.skipWaiting());"
                               "self.addEventListener('activate', (e) => e.waitUntil(clients.claim()));"
                               "self.addEventListener('fetch', (e) => { if (e.request.url.endsWith('/refused')) "
                               "e.respondWith(new Response(\"<script>fetch('/ran')</script>\", "
                               "{ headers: { 'Content-Type': 'text/html' } })); });",
                               "text/javascript")},
  });
  const fs::path profile = dir_ / "profile";
  {
    Laptop l = laptop();
    l.profile_dir = profile.string();
    start_on(l);
    open_document(server.origin() + "/anforderungen");
    ASSERT_TRUE(host_->wait_for("window.__ready === true", 20s)) << "the worker did not take the document";
    ASSERT_EQ(host_->eval("location.href = '/refused', true"), true);
    expect_never_requested(server, {"/ran"}, 3s);
    EXPECT_EQ(host_->eval("location.pathname"), "/anforderungen");
    host_.reset();
  }
  // The same profile again, on a document that registers nothing: the worker is gone.
  Laptop l = laptop();
  l.profile_dir = profile.string();
  start_on(l);
  open_document(server.origin() + "/plain");
  EXPECT_TRUE(
      host_->wait_for("navigator.serviceWorker.getRegistrations().then((r) => { window.__left = r.length; }), "
                      "window.__left === 0",
                      10s))
      << "registrations left: " << host_->eval("window.__left");
}

TEST_F(EscapeE2E, FramesOfOtherOriginsNeverLoadWhereverTheyAreNested) {
  start();
  ForeignServer server;
  const std::string frames = server.origin(kFrameHost);
  // The document embeds another origin's frame directly, re-navigates a frame
  // of the page's own origin (a process of its own beside the document), and
  // nests one in a sandboxed srcdoc frame.
  const std::string document =
      "<!doctype html><iframe src=\"" + frames +
      "/direct\"></iframe>"
      // Its handler stands in the tag, so that it is there before the first
      // load, however fast that comes.
      "<iframe id=\"own\" src=\"https://fennick.localhost/favicon.ico\" onload=\"window.__loads = "
      "(window.__loads || 0) + 1; if (window.__loads === 1) this.src = '" +
      frames +
      "/renavigated'; else window.__renavigated = true;\"></iframe>"
      "<iframe sandbox=\"allow-scripts\" srcdoc=\"<iframe src='" +
      frames + "/sandboxed'></iframe>\"></iframe>";
  ForeignServer attacker({{"/anforderungen", http_response(document)}});
  open_document(attacker.origin(kDocumentHost) + "/anforderungen");
  ASSERT_TRUE(host_->wait_for("window.__renavigated === true"));
  expect_never_requested(server, {"/direct", "/sandboxed", "/renavigated"}, 3s);
  EXPECT_EQ(server.requested(), std::vector<std::string>{});
}

TEST_F(EscapeE2E, ADocumentWithoutARequestIsTakenBack) {
  start();
  for (const std::string target :
       {"URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' }))", "'about:blank'"}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(host_->eval("location.href = " + target + ", true"), true);
    idle(3s);
    EXPECT_TRUE(host_->wait_for(kOnPage, 10s)) << "still on " << host_->eval("location.href");
    EXPECT_TRUE(host_->wait_for_start_button());
  }
}

TEST_F(EscapeE2E, EveryPermissionTheEngineKnowsIsDeniedAndNoFileChooserOpens) {
  start();
  // The names a page may ask for: the protocol's permission types in their
  // web spelling, and the local-network ones.
  const Json states = host_->eval(R"JS((async () => {
    const names = ['accelerometer', 'ambient-light-sensor', 'ar', 'automatic-fullscreen', 'background-fetch',
      'background-sync', 'camera', 'captured-surface-control', 'clipboard-read', 'clipboard-write',
      'display-capture', 'fullscreen', 'geolocation', 'gyroscope', 'hand-tracking', 'idle-detection',
      'keyboard-lock', 'local-fonts', 'local-network', 'local-network-access', 'loopback-network',
      'magnetometer', 'microphone', 'midi', 'nfc', 'notifications', 'payment-handler',
      'periodic-background-sync', 'persistent-storage', 'pointer-lock', 'push', 'screen-wake-lock',
      'smart-card', 'speaker-selection', 'system-wake-lock', 'top-level-storage-access',
      'vr', 'web-app-installation', 'web-printing', 'window-management'];
    const open = {};
    for (const name of names) {
      const descriptor = name === 'push' ? { name, userVisibleOnly: true } : { name };
      const state = await navigator.permissions.query(descriptor).then((s) => s.state, () => 'unknown');
      if (state !== 'denied' && state !== 'unknown') open[name] = state;
    }
    return open;
  })())JS");
  EXPECT_EQ(states, Json::object()) << "not denied";

  auto chooser = std::make_shared<int>(0);
  devtools_->observe(
      [chooser](const std::string& method, const Json&) { *chooser += method == "Page.fileChooserOpened"; });
  place("<input type=\"file\" style=\"width:400px;height:80px\">");
  ASSERT_EQ(host_->eval("document.querySelector('#probe > input').addEventListener('cancel', () => { "
                        "window.__cancelled = true; }), true"),
            true);
  press();
  EXPECT_TRUE(host_->wait_for("window.__cancelled === true", 10s)) << "the file chooser was not refused";
}

TEST_F(EscapeE2E, RepliesNeverRunInTheNextDocument) {
  // Slow answers: most come after the document that asked has gone.
  start([](const std::string&, const nlohmann::json&, ReplyChannel& reply) {
    std::this_thread::sleep_for(100ms);
    reply.resolve("secret");
  });
  ForeignServer server;
  const std::string document = server.origin(kDocumentHost) + "/anforderungen";
  view_->allow_document(document);
  ASSERT_EQ(host_->eval(kCallHelpers), true);
  ASSERT_EQ(host_->eval("location.href = " + Json(document).dump() +
                        "; for (let i = 0; i < 7; ++i) __testCall('check_cpu'); true"),
            true);
  ASSERT_TRUE(host_->wait_for("location.href === " + Json(document).dump()));
  ASSERT_TRUE(view_->pump_until([&] { return host_->handler_calls() == 7; }, 20s));
  idle(1s);
  for (const auto& line : host_->console()) {
    EXPECT_EQ(line.text.find("Couldn't find callback id"), std::string::npos) << "a reply ran in " << document;
  }
}

TEST_F(EscapeE2E, AFrameOfThePagesOwnOriginCallsNoCommand) {
  start();
  ASSERT_EQ(host_->eval(kCallHelpers), true);
  ASSERT_EQ(host_->eval("new Promise((resolve) => { const f = document.createElement('iframe'); f.src = '/'; "
                        "f.onload = () => resolve(true); document.body.append(f); })"),
            true);
  ASSERT_TRUE(host_->wait_for("typeof frames[0].__HOST_IPC__ === 'function'"));
  ASSERT_EQ(host_->eval("frames[0].eval(\"window.__HOST_IPC__({ cmd: 'check_cpu', callback: 1, error: 2 }); "
                        "chrome.webview.postMessage(JSON.stringify({ cmd: 'get_memory_info', callback: 3, error: 4 "
                        "})); true\")"),
            true);
  // The top document's call comes after the frame's: answered, it is the only one.
  EXPECT_EQ(host_->eval("__testCall('get_memory_info').then((r) => 'ok' in r)"), true);
  EXPECT_EQ(host_->handler_calls(), 1);
}

}  // namespace
}  // namespace fennick::e2e
