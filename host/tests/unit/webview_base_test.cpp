// The work both engines share: which addresses belong to the content origin,
// holding the first navigation until the engine has confirmed every script and
// route, and the barrier between the engine's loop and the program.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/url.h"
#include "shell/webview.h"

namespace fennick {
namespace {

TEST(ContentOrigin, OneRuleForRequestsAndMessageSources) {
  struct Case {
    const char* url;
    bool inside;
  };
  const Case cases[] = {
      {"https://fennick.localhost", true},
      {"https://fennick.localhost/", true},
      {"https://fennick.localhost/assets/index-DVvAY-Xx.js", true},
      {"https://fennick.localhost?v=1", true},
      {"https://fennick.localhost#top", true},
      {"https://fennick.localhost/#/uebersicht", true},
      {"https://fennick.localhost:443/", true},      // the scheme's own port, spelled out
      {"https://FENNICK.localhost/", true},          // hosts compare without case
      {"https://user:pw@fennick.localhost/", true},  // user info is no part of an origin
      {"https://fennick.localhost:8443/", false},
      {"http://fennick.localhost/", false},
      {"wss://fennick.localhost/", false},
      {"https://fennick.localhost.evil/", false},
      {"https://fennick.localhost.example.com/", false},
      {"https://fennick.localhost@evil.example/", false},
      {"https://evil.example/?https://fennick.localhost/", false},
      {"https://evil.example/https://fennick.localhost/", false},
      // The authority ends at the first of / ? # and, in https addresses, \;
      // an @ after that belongs to the path, query or fragment.
      {"https://evil.example\\@fennick.localhost/", false},
      {"https://evil.example?@fennick.localhost/", false},
      {"https://evil.example#@fennick.localhost/", false},
      {"https://fennick.localhost\\@evil.example/", true},
      {"https://a@b@fennick.localhost/", true},  // the last @ ends the user info
      {"HTTPS://fennick.localhost/", true},      // schemes compare without case
      {"https://[::1]/", false},
      {"https://fennick.localhost:/", true},  // an empty port is the scheme's own
      {"https://other.localhost/", false},
      {"about:blank", false},
      {"data:text/html,https://fennick.localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_in_origin(c.url, "https://fennick.localhost"), c.inside) << c.url;
}

// An engine that does what it is told only when the test says so.
class ScriptedEngine final : public WebView {
 public:
  std::vector<Settled> unconfirmed;
  // The same scripts' and routes' confirmations, to refuse them.
  std::vector<Done> scripts;
  std::vector<Done> routes;
  // What the engine says to every navigation from now on; nothing: it takes it.
  std::optional<std::string> refuse_navigations;
  std::vector<std::string> log;
  bool gone = false;
  std::chrono::steady_clock::time_point clock{};
  // Navigations are also written here, which may outlive the engine.
  std::vector<std::string>* navigations = nullptr;

  ScriptedEngine() {
    set_clock([this] { return clock; });
  }
  void close() override { gone = true; }
  bool alive() const override { return !gone; }
  using WebView::answer_request;
  using WebView::deliver_message;
  using WebView::engine_gone;
  using WebView::renderer_gone;
  using WebView::renderer_unresponsive;
  using WebView::set_up_again;

  void confirm_all() {
    auto waiting = std::move(unconfirmed);
    unconfirmed.clear();
    for (auto& settled : waiting) settled();
  }

 protected:
  void install_script(const std::string& script, Done done) override {
    log.push_back("script " + script);
    scripts.push_back(done);
    unconfirmed.push_back([done] { done({}); });
  }
  void intercept(const std::string& origin, Done done) override {
    log.push_back("route " + origin);
    routes.push_back(done);
    unconfirmed.push_back([done] { done({}); });
  }
  void evaluate_script(const std::string& script, Evaluated done) override {
    log.push_back("evaluate " + script);
    if (done) done(std::string("42"));
  }
  void start_navigation(const std::string& url, Done done) override {
    log.push_back("navigate " + url);
    if (navigations) navigations->push_back(url);
    done(refuse_navigations ? Result<void>(Failure{*refuse_navigations}) : Result<void>());
  }
  bool pump_once(int) override { return !gone; }
  void open_in_default_browser(const std::string& url) override { log.push_back("open " + url); }
};

TEST(WebViewBase, FirstNavigationWaitsForEveryScriptAndRoute) {
  ScriptedEngine engine;
  engine.add_init_script("a");
  engine.route_origin("https://fennick.localhost",
                      [](std::string_view) { return Result<ContentResponse>(ContentResponse{}); });
  engine.add_init_script("b");
  engine.navigate("https://fennick.localhost/");
  EXPECT_EQ(engine.log, (std::vector<std::string>{"script a", "route https://fennick.localhost", "script b"}));

  // Confirmations in any order, one of them twice: only the last one lets it go.
  auto settled = engine.unconfirmed;
  settled[2]();
  settled[0]();
  settled[0]();
  EXPECT_EQ(engine.log.size(), 3u);
  settled[1]();
  EXPECT_EQ(engine.log.back(), "navigate https://fennick.localhost/");

  // Later navigations go at once.
  engine.navigate("https://fennick.localhost/#/uebersicht");
  EXPECT_EQ(engine.log.back(), "navigate https://fennick.localhost/#/uebersicht");
}

TEST(WebViewBase, AScriptOrRouteTheEngineRefusesIsFatalAndNothingIsLoaded) {
  // Without its bridge script every command of the page would fail without a
  // word; without its route the origin's requests would go to the network.
  struct Case {
    const char* refused;
    std::string failure;
  };
  const Case cases[] = {
      {"script", "a script for every document could not be installed: Page.addScriptToEvaluateOnNewDocument failed: x"},
      {"route", "requests under https://fennick.localhost cannot be answered by the program: Fetch.enable failed: x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    ScriptedEngine engine;
    engine.add_init_script("a");
    engine.route_origin("https://fennick.localhost",
                        [](std::string_view) { return Result<ContentResponse>(ContentResponse{}); });
    engine.navigate("https://fennick.localhost/");
    if (c.refused == std::string("script")) {
      engine.unconfirmed[1]();
      engine.scripts[0](Failure{"Page.addScriptToEvaluateOnNewDocument failed: x"});
    } else {
      engine.unconfirmed[0]();
      engine.routes[0](Failure{"Fetch.enable failed: x"});
    }
    ASSERT_TRUE(engine.gone);  // else run() would wait for ever
    EXPECT_EQ(engine.failure().value_or(""), c.failure);
    EXPECT_NE(engine.run(), 0);
    // Neither the held navigation, nor a later one, nor a reload after a crash.
    engine.navigate("https://fennick.localhost/");
    engine.renderer_gone("crashed");
    for (const auto& line : engine.log) EXPECT_FALSE(line.starts_with("navigate")) << line;
  }
}

TEST(WebViewBase, ANavigationTheEngineRefusesEndsTheViewUnlessTheWindowIsClosing) {
  ScriptedEngine engine;
  engine.refuse_navigations = "Navigate failed: The parameter is incorrect.";
  engine.navigate("https://fennick.localhost/");
  ASSERT_TRUE(engine.gone);
  EXPECT_EQ(engine.failure().value_or(""),
            "the page https://fennick.localhost/ could not be opened: Navigate failed: The parameter is incorrect.");
  EXPECT_NE(engine.run(), 0);

  // A window a person has closed shows nothing any more: its navigations
  // failing is no failure of the engine.
  ScriptedEngine closing;
  closing.close();
  closing.refuse_navigations = "the browser is gone";
  closing.navigate("https://fennick.localhost/");
  EXPECT_FALSE(closing.failure().has_value());
  EXPECT_EQ(closing.run(), 0);
}

TEST(WebViewBase, AnEngineMadeAnewGetsEveryScriptAndRouteBeforeTheEntryPage) {
  ScriptedEngine engine;
  engine.add_init_script("a");
  engine.route_origin("https://fennick.localhost",
                      [](std::string_view) { return Result<ContentResponse>(ContentResponse{}); });
  engine.add_init_script("b");
  engine.confirm_all();
  engine.navigate("https://fennick.localhost/");
  engine.navigate("https://fennick.localhost/#/uebersicht");
  engine.log.clear();

  engine.set_up_again();
  EXPECT_EQ(engine.log, (std::vector<std::string>{"script a", "script b", "route https://fennick.localhost"}));
  engine.confirm_all();
  EXPECT_EQ(engine.log.back(), "navigate https://fennick.localhost/");
  EXPECT_FALSE(engine.failure().has_value());

  // Refused by the new engine, as by the first one: the view ends.
  engine.log.clear();
  engine.set_up_again();
  engine.confirm_all();
  engine.routes.back()(Failure{"AddWebResourceRequestedFilter failed: x"});
  EXPECT_EQ(engine.failure().value_or(""),
            "requests under https://fennick.localhost cannot be answered by the program: "
            "AddWebResourceRequestedFilter failed: x");
}

TEST(WebViewBase, ConfirmationAfterTheViewIsGoneIsHarmless) {
  std::vector<std::string> navigations;
  std::vector<std::function<void()>> late;
  {
    ScriptedEngine engine;
    engine.navigations = &navigations;
    engine.add_init_script("a");
    engine.add_init_script("b");
    engine.navigate("https://fennick.localhost/");
    late.assign(engine.unconfirmed.begin(), engine.unconfirmed.end());
    late[0]();  // one of two: the navigation still waits
  }
  late[1]();  // the last one, for a view that is gone
  EXPECT_TRUE(navigations.empty()) << navigations.front();
}

TEST(WebViewBase, RequestsReachOnlyTheirOriginsHandler) {
  ScriptedEngine engine;
  std::vector<std::string> asked;
  engine.route_origin("https://fennick.localhost", [&](std::string_view url) {
    asked.emplace_back(url);
    ContentResponse r;
    r.body = "page";
    return Result<ContentResponse>(r);
  });
  engine.route_origin("https://failing.localhost",
                      [](std::string_view) -> Result<ContentResponse> { return Failure{"no such entry"}; });
  EXPECT_EQ(engine.answer_request("https://fennick.localhost/x").body, "page");
  EXPECT_EQ(engine.answer_request("https://fennick.localhost/x").status, 200);
  // Whatever no handler answers gets the same error, on either engine: never
  // nothing, which on Windows lets the request go to the network.
  for (const char* url :
       {"https://fennick.localhost.evil/x", "http://fennick.localhost/x", "https://failing.localhost/"}) {
    const ContentResponse answer = engine.answer_request(url);
    EXPECT_EQ(answer.status, 500) << url;
    EXPECT_EQ(answer.reason, "Internal Server Error") << url;
    EXPECT_EQ(answer.body, "") << url;
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"https://fennick.localhost/x", "https://fennick.localhost/x"}));
}

TEST(WebViewBase, WhatTheProgramThrowsStopsAtTheBarrier) {
  ScriptedEngine engine;
  engine.route_origin("https://fennick.localhost",
                      [](std::string_view) -> Result<ContentResponse> { throw std::runtime_error("handler fault"); });
  int messages = 0;
  engine.on_message([&](std::string_view, std::string_view) {
    ++messages;
    throw std::logic_error("bridge fault");
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(engine.answer_request("https://fennick.localhost/").status, 500);  // as for a failure
  EXPECT_NO_THROW(engine.deliver_message("{}", "https://fennick.localhost/"));
  EXPECT_NO_THROW(engine.evaluate("x", [](const Result<std::string>&) { throw 7; }));
  const std::string notes = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages, 1);
  EXPECT_NE(notes.find("handler fault"), std::string::npos) << notes;
  EXPECT_NE(notes.find("bridge fault"), std::string::npos) << notes;
}

TEST(WebViewBase, EvaluationHandsBackTheValue) {
  ScriptedEngine engine;
  auto value = engine.evaluate_and_wait("6 * 7", std::chrono::seconds(1));
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(value.value(), "42");
  engine.close();
  EXPECT_FALSE(engine.pump_until([] { return false; }, std::chrono::seconds(5)));
}

TEST(WebViewBase, ACrashedPageComesBackAtTheEntryUntilItKeepsCrashing) {
  using std::chrono::seconds;
  // Seconds after the first crash at which the renderer goes; whether the view
  // gives up at the last one.
  struct Case {
    std::vector<int> at;
    bool gives_up;
  };
  const Case cases[] = {
      {{0}, false},
      {{0, 1}, false},
      {{0, 1, 2}, true},
      {{0, 30, 59}, true},
      {{0, 30, 60}, false},       // the first one is a minute old by the third
      {{0, 70, 80, 200}, false},  // never three within a minute
      {{0, 70, 80, 100}, true},
  };
  for (const auto& c : cases) {
    ScriptedEngine engine;
    engine.add_init_script("bridge");
    engine.confirm_all();
    engine.navigate("https://fennick.localhost/");
    engine.navigate("https://fennick.localhost/#/uebersicht");
    const auto start = engine.clock;
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      engine.log.clear();
      engine.clock = start + seconds(c.at[i]);
      engine.renderer_gone("the renderer was killed");
      if (i + 1 < c.at.size()) {
        EXPECT_EQ(engine.log, std::vector<std::string>{"navigate https://fennick.localhost/"}) << i;
        EXPECT_FALSE(engine.failure().has_value());
      }
    }
    const std::string cs = ::testing::PrintToString(c.at);
    if (c.gives_up) {
      EXPECT_TRUE(engine.log.empty()) << cs;
      ASSERT_TRUE(engine.failure().has_value()) << cs;
      EXPECT_EQ(*engine.failure(),
                "the page's renderer failed 3 times within a minute (last: the renderer was killed)");
      EXPECT_TRUE(engine.gone) << cs;
      EXPECT_EQ(engine.run(), 1) << cs;
    } else {
      EXPECT_EQ(engine.log, std::vector<std::string>{"navigate https://fennick.localhost/"}) << cs;
      EXPECT_FALSE(engine.failure().has_value()) << cs;
      EXPECT_FALSE(engine.gone) << cs;
    }
  }
}

// Reports every two seconds from `from` to `to` (both included), as the
// runtime sends them while a renderer hangs.
std::vector<int> every_two_seconds(int from, int to) {
  std::vector<int> at;
  for (int t = from; t <= to; t += 2) at.push_back(t);
  return at;
}

TEST(WebViewBase, AStalledPageIsLeftAloneForThirtySecondsAndItsReloadIsNoFailure) {
  using std::chrono::seconds;
  // What happens when, in seconds: 'u' an unresponsive report, 'x' the
  // renderer exits. Then the seconds at which the entry page was loaded
  // again, and whether the view gave up at the end.
  struct Event {
    char what;
    int at;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<int> reloads;
    bool gives_up;
  };
  auto stall = [](int from, int to) {
    std::vector<Event> out;
    for (int t : every_two_seconds(from, to)) out.push_back({'u', t});
    return out;
  };
  auto joined = [](std::vector<Event> a, const std::vector<Event>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"a ten-second stall", stall(0, 10), {}, false},
      {"a stall just short of the limit", stall(0, 28), {}, false},
      {"a forty-second stall: one reload at 30 s, the count starts afresh", stall(0, 40), {30}, false},
      {"a report that comes after the gap starts a new stall", joined(stall(0, 20), stall(30, 58)), {}, false},
      {"a hang that never ends reloads every half minute and never gives up",
       stall(0, 300),
       {30, 62, 94, 126, 158, 190, 222, 254, 286},
       false},
      {"two crashes and a stall's reload within a minute: the reload is no failure",
       joined({{'x', 0}, {'x', 1}}, stall(2, 32)),
       {0, 1, 32},
       false},
      {"two crashes, a stall's reload, then a third crash within the minute",
       joined(joined({{'x', 0}, {'x', 1}}, stall(2, 32)), {{'x', 40}}),
       {0, 1, 32},
       true},
      {"crashes and unresponsive reports: only the crashes count",
       joined({{'x', 0}}, joined(stall(1, 29), {{'x', 30}})),
       {0, 30},
       false},
  };
  for (const auto& c : cases) {
    ScriptedEngine engine;
    engine.add_init_script("bridge");
    engine.confirm_all();
    engine.navigate("https://fennick.localhost/");
    const auto start = engine.clock;
    std::vector<int> reloads;
    for (const auto& e : c.events) {
      engine.log.clear();
      engine.clock = start + seconds(e.at);
      if (e.what == 'u') {
        engine.renderer_unresponsive();
      } else {
        engine.renderer_gone("crashed");
      }
      if (!engine.log.empty()) {
        EXPECT_EQ(engine.log, std::vector<std::string>{"navigate https://fennick.localhost/"}) << c.name;
        reloads.push_back(e.at);
      }
    }
    EXPECT_EQ(reloads, c.reloads) << c.name;
    EXPECT_EQ(engine.failure().has_value(), c.gives_up) << c.name;
    if (c.gives_up) {
      EXPECT_EQ(engine.failure().value_or(""), "the page's renderer failed 3 times within a minute (last: crashed)")
          << c.name;
    }
  }
}

TEST(WebViewBase, ACrashBeforeTheFirstPageWaitsForTheSetupLikeTheFirstNavigation) {
  ScriptedEngine engine;
  engine.add_init_script("bridge");
  engine.navigate("https://fennick.localhost/");
  engine.renderer_gone("crashed");
  EXPECT_EQ(engine.log, std::vector<std::string>{"script bridge"});
  engine.confirm_all();
  EXPECT_EQ(engine.log, (std::vector<std::string>{"script bridge", "navigate https://fennick.localhost/"}));
}

TEST(WebViewBase, TheEngineGoneEndsTheLoopWithItsDiagnosticAndNotZero) {
  {
    ScriptedEngine engine;
    engine.engine_gone("the browser process was killed by signal 9 (SIGKILL)");
    engine.engine_gone("a second word on it is not kept");
    EXPECT_TRUE(engine.gone);
    EXPECT_EQ(engine.failure().value_or(""), "the browser process was killed by signal 9 (SIGKILL)");
    EXPECT_EQ(engine.run(), 1);
  }
  {
    ScriptedEngine engine;  // a person closing the window
    engine.close();
    EXPECT_EQ(engine.run(), 0);
    EXPECT_FALSE(engine.failure().has_value());
  }
}

}  // namespace
}  // namespace fennick
