// The running host under hostile load, in the real engine: a thousand calls
// that must leave no descriptor, process or memory behind, floods, huge and
// deeply nested messages, and a document of another origin trying every
// command. After each, the next valid call must still be answered correctly.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "e2e/harness.h"

#if defined(__SANITIZE_ADDRESS__)
#define FENNICK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FENNICK_UNDER_ASAN 1
#endif
#endif

namespace fennick::e2e {
namespace {

const Json kMemory = {{"total_memory", 16777216}, {"avail_memory", 8388608}};
const Json kCpu = {{"ok", true}, {"cpu", "11th Gen Intel(R) Core(TM) i71165G7 @ 2.80GHz"}};

class HostileE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>();
    ASSERT_EQ(eval(kCallHelpers), true);
  }

  // Like Host::eval, with room for a loaded machine: a flood that takes a
  // few seconds alone may take many times that beside other work.
  Json eval(const std::string& expression) {
    auto r = host_->devtools().call(
        "Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, 300s);
    if (!r) {
      ADD_FAILURE() << "evaluate failed: " << r.error();
      return nullptr;
    }
    if (r.value().contains("exceptionDetails")) {
      ADD_FAILURE() << "script threw: " << r.value()["exceptionDetails"].dump();
      return nullptr;
    }
    return r.value()["result"].value("value", Json());
  }

  // The call that must still work after whatever the test threw at the host.
  void expect_next_call_answered() {
    const int calls = host_->handler_calls();
    EXPECT_EQ(eval("__testCall('check_cpu')"), Json({{"ok", kCpu}}));
    EXPECT_EQ(eval("__testCall('get_memory_info')"), Json({{"ok", kMemory}}));
    EXPECT_EQ(host_->handler_calls(), calls + 2);
  }

  // Counts the console errors once a call posted after everything under test
  // is answered: the host takes messages in order, so by then each error
  // those could cause, one too many included, has been logged.
  void expect_console_errors(std::size_t count) {
    EXPECT_EQ(eval("__testCall('plugin:sentinel|x')"), Json({{"error", "plugin sentinel not found"}}));
    EXPECT_EQ(host_->count_console("error"), count);
  }

  std::unique_ptr<Host> host_;
};

// What this process holds: open descriptors and resident bytes.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// This process's children, by process id, with their state.
std::map<std::string, std::string> children() {
  std::map<std::string, std::string> found;
  for (const ProcessEntry& p : processes()) {
    if (p.parent == ::getpid()) found[std::to_string(p.pid)] = p.state;
  }
  return found;
}

std::vector<std::string> ids(const std::map<std::string, std::string>& processes) {
  std::vector<std::string> out;
  for (const auto& [id, state] : processes) out.push_back(id);
  return out;
}

TEST_F(HostileE2E, ThousandCallsLeaveDescriptorsProcessesAndMemoryFlat) {
  // Ten calls a round: every command once, the two cheapest again, and one
  // that does not exist. Each round must give the answers of the first.
  eval(R"JS(
    window.__names = ['check_cpu', 'get_memory_info', 'get_disk_info', 'check_wifi_adapter',
        'check_safe_exam_browser', 'check_vmrc', 'get_unique_hardware_hash', 'get_memory_info',
        'check_vmrc', 'no_such_command'];
    window.__rounds = async (n) => {
      let differing = 0;
      for (let i = 0; i < n; ++i) {
        const answers = JSON.stringify(await Promise.all(__names.map((name) => __testCall(name))));
        window.__first = window.__first || answers;
        differing += answers !== window.__first;
      }
      return differing;
    }; true)JS");
  const auto rounds = [&](int n) {
    for (int i = 0; i < n; i += 10) EXPECT_EQ(eval("__rounds(10)"), 0) << "answers changed";
  };

  rounds(20);  // warm-up: allocator pools, the engine's caches, first-use state
  const Json first = eval("JSON.parse(window.__first)");
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first[0], Json({{"ok", kCpu}}));
  EXPECT_EQ(first[1], Json({{"ok", kMemory}}));
  EXPECT_EQ(first[6], Json({{"ok", "b1de6ae5e506a9de"}}));
  EXPECT_EQ(first[9], Json({{"error", "command no_such_command not found"}}));

  // Resident size last: reading /proc allocates, and that must not count.
  const std::size_t descriptors = open_descriptors();
  const auto before = children();
  [[maybe_unused]] const std::size_t resident = resident_bytes();
  const int calls = host_->handler_calls();
  const int runs = host_->system().runs;

  rounds(100);

  [[maybe_unused]] const std::size_t resident_after = resident_bytes();
  EXPECT_EQ(host_->handler_calls() - calls, 1000);
  EXPECT_EQ(host_->system().runs - runs, 500);  // five child processes a round, none skipped
  EXPECT_EQ(open_descriptors(), descriptors);
  const auto after = children();
  EXPECT_EQ(ids(after), ids(before));  // only the engine, no child left behind
  for (const auto& [id, state] : after) EXPECT_NE(state, "Z") << "unreaped child " << id;
#ifndef FENNICK_UNDER_ASAN
  // After the warm-up the resident size does not move at all; the slack lets
  // the allocator breathe, yet 256 bytes kept per call would exceed it.
  // (Under AddressSanitizer freed memory sits in quarantine, so there the
  // leak checker at exit stands in for this.)
  EXPECT_LE(resident_after, resident + 192 * 1024) << "grew from " << resident << " to " << resident_after << " bytes";
#endif
  expect_next_call_answered();
}

TEST_F(HostileE2E, FloodOfTenThousandMessagesLosesNothing) {
  // Malformed texts, mouse notices, calls of a real and of a missing command
  // and page-load notices, all posted in one go.
  const Json flood = eval(R"JS((() => {
    const calls = [];
    for (let i = 0; i < 10000; ++i) {
      switch (i % 5) {
        case 0: __post('not json ' + i); break;
        case 1: __post('__WEBVIEW_MOUSE_MOVE__'); break;
        case 2: calls.push(__testCall('get_memory_info').then((r) =>
            r.ok && r.ok.total_memory === 16777216 && r.ok.avail_memory === 8388608)); break;
        case 3: calls.push(__testCall('no_such_' + i).then((r) => r.error === 'command no_such_' + i + ' not found')); break;
        case 4: __post(JSON.stringify({ cmd: '__initialized', callback: 0, error: 0, url: location.href })); break;
      }
    }
    return Promise.all(calls).then((rs) => ({ settled: rs.length, right: rs.filter((r) => r).length }));
  })())JS");
  EXPECT_EQ(flood, Json({{"settled", 4000}, {"right", 4000}}));
  EXPECT_EQ(host_->handler_calls(), 4000);
  expect_console_errors(2000);
  expect_next_call_answered();
}

TEST_F(HostileE2E, MessagesOfAMegabyte) {
  const Json answers = eval(R"JS((async () => {
    const mb = 1 << 20;
    const padded = await __testCall('get_memory_info', { padding: 'p'.repeat(mb) });
    const name = 'n'.repeat(mb);
    const unknown = await __testCall(name);
    __post('x'.repeat(mb));
    __post(JSON.stringify('y'.repeat(mb)));
    return { padded, unknown_right: unknown.error === 'command ' + name + ' not found' };
  })())JS");
  EXPECT_EQ(answers, Json({{"padded", {{"ok", kMemory}}}, {"unknown_right", true}}));
  expect_console_errors(2);
  EXPECT_EQ(host_->console().back().text, "invalid type: string, expected a command message object");
  expect_next_call_answered();
}

TEST_F(HostileE2E, DeeplyNestedJson) {
  const Json answers = eval(R"JS((async () => {
    const depth = 100000;
    const array = '['.repeat(depth) + ']'.repeat(depth);
    const object = '{"a":'.repeat(depth) + '0' + '}'.repeat(depth);
    __post('['.repeat(depth));
    __post(array);
    __post(object);
    return [
      await __rawCall('get_memory_info', ',"argument":' + array),
      await __rawCall('get_memory_info', ',"argument":' + object),
      await __rawCall('check_cpu', ',"__module":' + array),
      await __rawCall('check_cpu', ',"__module":' + object),
    ];
  })())JS");
  EXPECT_EQ(answers, Json::array({{{"ok", kMemory}},
                                  {{"ok", kMemory}},
                                  {{"error", "built-in module array is not enabled"}},
                                  {{"error", "built-in module object is not enabled"}}}));
  expect_console_errors(3);
  expect_next_call_answered();
}

TEST_F(HostileE2E, DocumentOfAnotherOriginRunsNoCommandAtAll) {
  ForeignServer server;
  host_->view().allow_document(server.url());  // the one address beyond the page the view shows
  host_->devtools().send("Page.navigate", {{"url", server.url()}});
  ASSERT_TRUE(host_->wait_for("location.href === " + Json(server.url()).dump()));
  ASSERT_EQ(eval(kCallHelpers), true);

  // Every command, spellings that try to slip past, the shell's reserved
  // routes, and a flood of the same.
  const Json rejected = eval(R"JS((async () => {
    const names = ['check_cpu', 'get_memory_info', 'get_disk_info', 'check_wifi_adapter',
        'check_safe_exam_browser', 'check_vmrc', 'get_unique_hardware_hash', 'plugin:x|check_cpu', ''];
    const answers = await Promise.all([
      ...names.map((name) => __testCall(name)),
      __rawCall('check_cpu', ',"__module":"Notification"'),
      ...Array.from({ length: 1000 }, () => __testCall('check_cpu')),
    ]);
    return answers.filter((a) => 'error' in a && /^no access scope is defined for window "main" and address /.test(a.error)).length;
  })())JS");
  EXPECT_EQ(rejected, 1010);
  EXPECT_EQ(host_->handler_calls(), 0);
  EXPECT_EQ(host_->system().runs, 0);

  // Back on the page, calls work as before.
  host_->devtools().send("Page.navigate", {{"url", "https://fennick.localhost/"}});
  ASSERT_TRUE(host_->wait_for("location.origin === 'https://fennick.localhost' && document.readyState === 'complete'"));
  ASSERT_EQ(eval(kCallHelpers), true);
  expect_next_call_answered();
}

}  // namespace
}  // namespace fennick::e2e
