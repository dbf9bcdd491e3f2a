// The page's commands off the view's thread: answered one at a time in the
// order they came, their answers handed back in that order, nothing done for
// a command once the worker is stopped; and the view's own queue of tasks
// posted from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/command_worker.h"
#include "bridge/response.h"
#include "scripted_engine.h"

namespace fennick {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr const char* kPage = "https://fennick.localhost/";

// A gate a command waits at until the test opens it. The bound only keeps a
// broken build from hanging the suite.
class Gate {
 public:
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// The view's thread as the test plays it: follow-ups wait in a queue until
// the test runs them.
struct Loop {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<CommandWorker::FollowUp> tasks;
  std::vector<std::string> scripts;  // evaluated, in order

  void post(CommandWorker::FollowUp task) {
    const std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
    posted.notify_all();
  }
  // Runs follow-ups until `count` scripts were evaluated (or a minute passed).
  void run_until(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (scripts.size() < count) {
      CommandWorker::FollowUp task;
      {
        std::unique_lock lock(mutex);
        if (!posted.wait_until(lock, deadline, [this] { return !tasks.empty(); })) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }
};

TEST(CommandWorker, CallsAreAnsweredInTheOrderTheyCameWhileTheLoopGoesOn) {
  Loop loop;
  Gate gate;
  std::atomic<bool> first_running{false};
  std::vector<std::string> handled;  // on the worker only
  CommandWorker worker([&](CommandWorker::FollowUp f) { loop.post(std::move(f)); }, {});
  Bridge bridge(
      "main", "https://fennick.localhost",
      [&](const std::string& name, const json&, ReplyChannel& reply) {
        handled.push_back(name);
        if (name == "slow") {
          first_running = true;
          gate.wait();
        }
        if (name == "throws") throw std::runtime_error("boom");
        reply.resolve(name);
      },
      [&](const std::string& script) { loop.scripts.push_back(script); }, &worker);

  // Each receive returns at once: the first command still waits at its gate.
  bridge.receive(R"({"cmd":"slow","callback":1,"error":2})", kPage);
  bridge.receive(R"({"cmd":"plugin:x|y","callback":3,"error":4})", kPage);
  bridge.receive(R"({"cmd":"throws","callback":5,"error":6})", kPage);
  bridge.receive(R"({"cmd":"fast","callback":7,"error":8})", "https://elsewhere.example/");
  bridge.receive(R"({"cmd":"fast","callback":9,"error":10})", kPage);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!first_running && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(first_running);
  {
    // Nothing is answered before the first call: not even the refusals.
    std::this_thread::sleep_for(50ms);
    const std::lock_guard lock(loop.mutex);
    EXPECT_TRUE(loop.tasks.empty());
    EXPECT_TRUE(loop.scripts.empty());
  }
  gate.open();
  loop.run_until(5);
  EXPECT_EQ(loop.scripts, (std::vector<std::string>{
                              response_script(1, "slow"),
                              response_script(4, "plugin x not found"),
                              response_script(6, "command throws failed: boom"),
                              response_script(8,
                                              "no access scope is defined for window \"main\" and address "
                                              "\"https://elsewhere.example/\""),
                              response_script(9, "fast"),
                          }));
  worker.stop();
  EXPECT_EQ(handled, (std::vector<std::string>{"slow", "throws", "fast"}));
}

// Stopped while a command runs: the command is interrupted, the ones waiting
// never run, and no answer is handed back, then or later.
TEST(CommandWorker, StoppingInterruptsTheRunningCommandAndDropsTheRest) {
  Loop loop;
  Gate interrupted;
  std::atomic<bool> running{false};
  std::atomic<int> ran{0};
  CommandWorker worker([&](CommandWorker::FollowUp f) { loop.post(std::move(f)); }, [&] { interrupted.open(); });
  worker.submit([&]() -> CommandWorker::FollowUp {
    ++ran;
    running = true;
    EXPECT_TRUE(interrupted.wait());
    return [&] { loop.scripts.push_back("first"); };
  });
  worker.submit([&]() -> CommandWorker::FollowUp {
    ++ran;
    return [&] { loop.scripts.push_back("second"); };
  });
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!running && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  worker.stop();
  worker.submit([&]() -> CommandWorker::FollowUp {
    ++ran;
    return {};
  });
  worker.stop();  // once is enough; again does nothing
  EXPECT_EQ(ran, 1);
  const std::lock_guard lock(loop.mutex);
  EXPECT_TRUE(loop.tasks.empty());
}

// Tasks posted from other threads run on the view's thread, in the order
// they were posted, when the loop runs; those still waiting when the view
// goes never run.
TEST(WebViewPost, TasksFromOtherThreadsRunInOrderOnTheLoop) {
  auto view = std::make_unique<ScriptedEngine>();
  std::vector<int> seen;
  std::vector<std::thread::id> threads;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      view->post([&seen, &threads, i] {
        seen.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  poster.join();
  EXPECT_TRUE(seen.empty());  // not before the loop runs
  view->pump_until([&] { return seen.size() == 100; }, 10s);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
  for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());

  bool late = false;
  view->post([&late] { late = true; });
  view.reset();
  EXPECT_FALSE(late);
}

}  // namespace
}  // namespace fennick
