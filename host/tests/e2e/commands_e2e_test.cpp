// The page's commands in the real engine while a program runs long: the
// window keeps answering, the calls behind it are answered in order once it
// is done, and closing the window ends the program and what it started.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/programs.h"
#include "unit/child_watch.h"

namespace fennick::e2e {
namespace {

// A PowerShell that says who it is and what it left in a session of its own,
// then takes FENNICK_TEST_RUN_SECONDS (or 20) seconds to answer nothing.
struct SlowPowerShell {
  Scratch scratch{"fennick-slow-tool"};
  std::filesystem::path started = scratch.dir / "started";
  SlowPowerShell() {
    const auto program = scratch.dir / "powershell";
    std::ofstream(program) << "#!/bin/sh\necho $$ >> '" << started.string() << "'\n"
                           << "setsid sleep 600 >/dev/null 2>&1 &\necho $! >> '" << started.string() << "'\n"
                           << "sleep \"${FENNICK_TEST_RUN_SECONDS:-20}\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  Laptop laptop(int seconds) const {
    Laptop laptop;
    laptop.env = {{"PATH", scratch.dir.string() + ":" + path_with_fakes()},
                  {"FENNICK_TEST_RUN_SECONDS", std::to_string(seconds)}};
    return laptop;
  }
  // The program and what it left behind, once both are there.
  std::vector<std::string> pids() const {
    std::vector<std::string> out;
    std::ifstream in(started);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

// Four calls at once, the first of which runs a program: each one's name is
// noted in the page as its answer comes.
constexpr const char* kFourCalls =
    "window.__order = [];"
    "for (const c of ['check_cpu', 'get_memory_info', 'check_vmrc', 'get_disk_info'])"
    "  __testCall(c).then(() => __order.push(c));"
    "true";

TEST(CommandsE2E, AProgramThatRunsLongNeverHoldsTheWindowAndClosingEndsIt) {
  const SlowPowerShell tool;
  Host host(tool.laptop(20));
  ASSERT_EQ(host.eval(kCallHelpers), true);
  ASSERT_EQ(host.eval(kFourCalls), true);
  // The loop runs meanwhile, looking at the file between short turns.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (tool.pids().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    host.view().pump_until([] { return false; }, 50ms);
  }
  ASSERT_EQ(tool.pids().size(), 2u) << "the program never ran";

  // The window answers while the program runs: far sooner than the program's
  // 20 s (the bound is generous; a held window answers only after those).
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(host.eval("1 + 1"), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  // Nothing is answered yet: the calls behind the program wait their turn.
  EXPECT_EQ(host.eval("__order"), Json::array());

  const auto closing = std::chrono::steady_clock::now();
  host.close();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 10s);
  for (const auto& pid : tool.pids()) {
    EXPECT_FALSE(testing::running(pid)) << "process " << pid << " outlived the window";
    if (testing::running(pid)) ::kill(std::stoi(pid), SIGKILL);
  }
}

TEST(CommandsE2E, CallsSentWhileAProgramRunsAreAnsweredInOrder) {
  const SlowPowerShell tool;
  Host host(tool.laptop(2));
  ASSERT_EQ(host.eval(kCallHelpers), true);
  ASSERT_EQ(host.eval(kFourCalls), true);
  ASSERT_TRUE(host.wait_for("__order.length === 4", 60s)) << host.eval("__order");
  EXPECT_EQ(host.eval("__order"), Json::parse(R"(["check_cpu", "get_memory_info", "check_vmrc", "get_disk_info"])"));
  // And the call's program left nothing behind.
  for (const auto& pid : tool.pids()) EXPECT_FALSE(testing::running(pid)) << pid;
}

// A task posted from another thread ends the loop's wait at once, though the
// browser has nothing to say: an answer never waits for the page's next event.
TEST(CommandsE2E, ATaskPostedFromAnotherThreadWakesTheLoop) {
  Host host;
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(300ms);
    host.view().post([&] { ran = true; });
  });
  const auto waited = std::chrono::steady_clock::now();
  host.view().pump_until([&] { return ran.load(); }, 60s);
  poster.join();
  EXPECT_TRUE(ran);
  // Far below the minute the loop would otherwise wait on a quiet page.
  EXPECT_LT(std::chrono::steady_clock::now() - waited, 10s);
}

}  // namespace
}  // namespace fennick::e2e
