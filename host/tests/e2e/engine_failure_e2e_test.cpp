// The page's renderer killed under the window: the start screen comes back
// with a bridge that answers, wherever the person was.
#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "e2e/harness.h"

namespace fennick::e2e {
namespace {

// Kills every renderer of the window's browser; the pids it killed.
std::set<pid_t> kill_renderers(DevToolsTap& devtools) {
  std::set<pid_t> killed;
  for (const pid_t pid : renderer_pids(devtools.browser_pid())) {
    if (::kill(pid, SIGKILL) == 0) killed.insert(pid);
  }
  return killed;
}

TEST(EngineFailureE2E, AKilledRendererBringsBackTheStartScreenWithAWorkingBridge) {
  Host host;
  ASSERT_TRUE(host.wait_for_start_button(60s));
  struct Case {
    const char* where;
    std::function<void()> go_there;
  };
  const Case cases[] = {
      {"on the start screen", [] {}},
      {"while a check runs",
       [&] {
         host.click("main button");
         EXPECT_TRUE(host.wait_for("document.querySelector('main .animate-spin')", 20s));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    c.go_there();
    host.eval("window.__beforeCrash = true");
    const std::set<pid_t> killed = kill_renderers(host.devtools());
    ASSERT_FALSE(killed.empty());
    // A fresh document (the old one's marker is gone) on the start screen.
    ASSERT_TRUE(host.wait_for("!window.__beforeCrash && location.href === 'https://fennick.localhost/'", 60s));
    ASSERT_TRUE(host.wait_for_start_button(60s));
    EXPECT_EQ(host.page().value("screen", ""), "start");
    ASSERT_EQ(host.eval(kCallHelpers), true);
    const Json answer = host.eval("__testCall('get_memory_info')");
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    EXPECT_EQ(answer["ok"].value("total_memory", 0), 16777216) << answer.dump();  // the Laptop's 16 GiB, in KiB
    for (const pid_t pid : renderer_pids(host.devtools().browser_pid())) EXPECT_EQ(killed.count(pid), 0u);
    EXPECT_TRUE(host.view().alive());
    EXPECT_FALSE(host.view().failure().has_value());
  }
}

TEST(EngineFailureE2E, ARendererThatKeepsDyingEndsTheWindowWithTheFailure) {
  // The failures' minute is the test's: it moves only when the test says,
  // however long the engine takes to bring the page back under load.
  auto now = std::chrono::steady_clock::now();
  Laptop laptop;
  laptop.clock = [&now] { return now; };
  Host host(std::move(laptop));
  const auto kill_and_come_back = [&] {
    ASSERT_TRUE(host.wait_for_start_button(60s));
    host.eval("window.__beforeCrash = true");
    ASSERT_FALSE(kill_renderers(host.devtools()).empty());
    // Back at the start in a fresh document: the window goes on.
    ASSERT_TRUE(host.wait_for("!window.__beforeCrash && location.href === 'https://fennick.localhost/'", 60s));
    EXPECT_FALSE(host.view().failure().has_value());
  };
  kill_and_come_back();
  kill_and_come_back();
  // A minute on, the first two no longer count: this one and the next are
  // the only ones within the minute.
  now += std::chrono::minutes(1);
  kill_and_come_back();
  kill_and_come_back();
  ASSERT_TRUE(host.wait_for_start_button(60s));
  ASSERT_FALSE(kill_renderers(host.devtools()).empty());
  ASSERT_TRUE(host.view().pump_until([&] { return host.view().failure().has_value(); }, 60s));
  EXPECT_EQ(host.view().failure()->rfind("the page's renderer failed 3 times within a minute (last: ", 0), 0u)
      << *host.view().failure();
  EXPECT_EQ(host.view().run(), 1);
}

TEST(EngineFailureE2E, AClosedWindowEndsTheLoopWithZeroAndNoFailure) {
  Host host;
  ASSERT_TRUE(host.wait_for_start_button(60s));
  // What the engine does when a person closes the window: the page target goes.
  const auto self = host.devtools().call("Target.getTargetInfo");
  ASSERT_TRUE(self.ok()) << self.error();
  host.devtools().send("Target.closeTarget", {{"targetId", self.value()["targetInfo"].value("targetId", "")}});
  EXPECT_EQ(host.view().run(), 0);
  EXPECT_FALSE(host.view().failure().has_value());
}

}  // namespace
}  // namespace fennick::e2e
