// The work both engines share: which addresses belong to the content origin,
// holding the first navigation until the engine has confirmed every script and
// route, what a step the engine refuses means, the one answer to a request no
// handler takes, and the barrier between the engine's loop and the program.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/url.h"
#include "shell/webview.h"
#include "scripted_engine.h"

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
  engine.on_message([&](std::string_view, std::string_view, const WebView::Reply&) {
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

TEST(WebViewBase, AReplyGoesToTheDocumentThatPostedAndNowhereOnceTheViewIsGone) {
  auto engine = std::make_unique<ScriptedEngine>();
  std::vector<WebView::Reply> replies;
  engine->on_message([&](std::string_view text, std::string_view, const WebView::Reply& reply) {
    replies.push_back(reply);
    reply(std::string("now ") + std::string(text));
  });
  engine->deliver_message("a", "https://fennick.localhost/", "document 1");
  engine->deliver_message("b", "https://fennick.localhost/", "document 2");
  replies[0]("later a");  // an answer that comes after the next message
  EXPECT_EQ(engine->log, (std::vector<std::string>{"evaluate in document 1: now a", "evaluate in document 2: now b",
                                                   "evaluate in document 1: later a"}));
  engine.reset();
  replies[1]("after the view");  // reaches nothing, and nothing breaks
}

TEST(WebViewBase, EvaluationHandsBackTheValue) {
  ScriptedEngine engine;
  auto value = engine.evaluate_and_wait("6 * 7", std::chrono::seconds(1));
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(value.value(), "42");
  engine.close();
  EXPECT_FALSE(engine.pump_until([] { return false; }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace fennick
