// What the base does when the page's renderer fails or hangs, and when the
// engine itself goes: the entry page again, until the renderer keeps failing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "scripted_engine.h"

namespace fennick {
namespace {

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
