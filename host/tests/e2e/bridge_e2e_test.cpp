// The script bridge in a real engine: calls from the page, replies evaluated
// back, and everything that must not reach the command handler.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/response.h"
#include "e2e/harness.h"

namespace fennick::e2e {
namespace {

// An object whose compact JSON is exactly `size` bytes, full of characters
// that need care in a script literal.
JsonValue tricky_object(std::size_t size) {
  JsonValue value = {{"a", "it's \\ \"quoted\" </script> \u2028 line"}};
  const std::size_t base = compact_json(value).size();
  value["a"] = value["a"].get<std::string>() + std::string(size - base, 'x');
  return value;
}

// A command the test lets go of: the page is reloaded under it meanwhile.
struct HeldCommand {
  std::atomic<bool> running{false};
  std::atomic<bool> released{false};
};

CommandHandler test_commands(HeldCommand& held) {
  return [&held](const std::string& name, const nlohmann::json& args, ReplyChannel& reply) {
    if (name == "echo") {
      reply.resolve(JsonValue::parse(args.value("value", nlohmann::json()).dump()));
    } else if (name == "sized") {
      reply.resolve(tricky_object(args.value("size", 100u)));
    } else if (name == "held") {
      // On the commands' worker: the view's thread goes on meanwhile.
      held.running = true;
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (!held.released && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
      reply.resolve("late");
    } else {
      reply.reject("command " + name + " not found");
    }
  };
}

class BridgeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(Laptop{}, test_commands(held_));
    view_ = &host_->view();
    devtools_ = &host_->devtools();
    ASSERT_EQ(host_->eval(kCallHelpers), true);
  }
  HeldCommand held_;
  std::unique_ptr<Host> host_;
  ChromiumWebView* view_ = nullptr;
  DevToolsTap* devtools_ = nullptr;
};

TEST_F(BridgeE2E, PageIsASecureContextWithClientHints) {
  EXPECT_EQ(host_->eval("location.href"), "https://fennick.localhost/");
  EXPECT_EQ(host_->eval("isSecureContext && typeof navigator.userAgentData === 'object'"), true);
  EXPECT_EQ(host_->eval("Object.isFrozen(window.__HOST_IPC__) && Object.isFrozen(window.ipc)"), true);
  EXPECT_EQ(
      host_->eval("(() => { try { window.__HOST_IPC__ = null; } catch (e) {} return typeof window.__HOST_IPC__; })()"),
      "function");
  // The page-load notice never reaches the handler.
  EXPECT_EQ(host_->handler_calls(), 0);
}

// What the bridge's script posts, as the host receives it: the notice of a
// new document, the left button's press and the pointer's moves (nothing for
// another button), and calls with Maps written as objects, nested too.
TEST_F(BridgeE2E, TheScriptPostsWhatTheHostReads) {
  // Shared with the observer, which the view keeps for its own life.
  auto posted = std::make_shared<std::vector<std::string>>();
  devtools_->observe([posted](const std::string& method, const Json& params) {
    if (method == "Runtime.bindingCalled") posted->push_back(params.value("payload", ""));
  });
  devtools_->send("Page.reload");
  ASSERT_TRUE(host_->wait_for("document.readyState === 'complete' && typeof window.__HOST_IPC__ === 'function'"));
  ASSERT_EQ(host_->eval(kCallHelpers), true);
  ASSERT_TRUE(view_->pump_until([&] { return !posted->empty(); }, 20s));
  EXPECT_EQ(posted->front(), R"({"cmd":"__initialized","callback":0,"error":0,"url":"https://fennick.localhost/"})");

  posted->clear();
  host_->eval(
      "for (const button of [2, 1, 0]) dispatchEvent(new MouseEvent('mousedown', { button }));"
      "dispatchEvent(new MouseEvent('mousemove')); true");
  // Answered in order: once the call is back, everything before it has arrived.
  const Json r = host_->eval("__testCall('echo', { value: [new Map([['a', 1], ['b', new Map([['c', 'd']])]])] })");
  EXPECT_EQ(r, Json::parse(R"({"ok": [{"a": 1, "b": {"c": "d"}}]})"));
  ASSERT_EQ(posted->size(), 3u);
  EXPECT_EQ((*posted)[0], "__WEBVIEW_LEFT_MOUSE_DOWN__");
  EXPECT_EQ((*posted)[1], "__WEBVIEW_MOUSE_MOVE__");
  const Json call = Json::parse((*posted)[2]);
  EXPECT_EQ(call["cmd"], "echo");
  EXPECT_EQ(call["value"], Json::parse(R"([{"a": 1, "b": {"c": "d"}}])"));
}

TEST_F(BridgeE2E, UnknownCommandIsRejectedAndLeavesNoFunctions) {
  const Json r = host_->eval("__testCall('Check_cpu')");
  EXPECT_EQ(r.value("error", ""), "command Check_cpu not found");
  EXPECT_EQ(host_->eval("__callbacksLeft()"), 0);
  EXPECT_EQ(host_->handler_calls(), 1);
}

TEST_F(BridgeE2E, LargeRepliesArriveIntact) {
  host_->eval(
      "window.__parses = 0; const p = JSON.parse; JSON.parse = (...a) => { window.__parses++; return p(...a); }; true");
  for (std::size_t size : {std::size_t{10240}, std::size_t{10241}, std::size_t{300000}}) {
    SCOPED_TRACE(size);
    const int before = host_->eval("window.__parses").get<int>();
    const Json r =
        host_->eval("__testCall('sized', {size: " + std::to_string(size) + "}).then(r => JSON.stringify(r.ok))");
    EXPECT_EQ(r, compact_json(tricky_object(size)));
    EXPECT_EQ(host_->eval("window.__parses").get<int>() - before, size > 10240 ? 1 : 0);
  }
  const Json long_string = host_->eval("__testCall('echo', {value: 'q'.repeat(20000) + \"'\\\\\"})");
  EXPECT_EQ(long_string.value("ok", ""), std::string(20000, 'q') + "'\\");
}

TEST_F(BridgeE2E, MalformedTextGivesOneConsoleErrorAndNoReply) {
  host_->eval("window.chrome.webview.postMessage('{\"cmd\":\"echo\",\"callback\":1}'); true");
  host_->eval("window.chrome.webview.postMessage('not json'); true");
  // The host takes messages in order: once a later call is answered, every
  // error the two could cause has been logged.
  EXPECT_EQ(host_->eval("__testCall('plugin:sentinel|x')").value("error", ""), "plugin sentinel not found");
  ASSERT_EQ(host_->count_console("error"), 2u);
  EXPECT_EQ(host_->console()[0].text, "missing field `error`");
  EXPECT_NE(host_->console()[1].text.find("parse error"), std::string::npos);
  EXPECT_EQ(host_->handler_calls(), 0);
}

TEST_F(BridgeE2E, PluginNamesAreRejected) {
  EXPECT_EQ(host_->eval("__testCall('plugin:x|y')").value("error", ""), "plugin x not found");
  EXPECT_EQ(host_->handler_calls(), 0);
}

TEST_F(BridgeE2E, AReplyAfterAReloadReachesNoDocument) {
  host_->eval("__testCall('held'); true");
  // Set on the worker: looked at between short turns of the loop.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!held_.running && std::chrono::steady_clock::now() < deadline) view_->pump_until([] { return false; }, 50ms);
  ASSERT_TRUE(held_.running);
  // The answer arrives after the page was reloaded under the call.
  auto loaded = std::make_shared<bool>(false);
  devtools_->observe([loaded](const std::string& method, const Json&) {
    if (method == "Page.loadEventFired") *loaded = true;
  });
  devtools_->send("Page.reload");
  ASSERT_TRUE(view_->pump_until([&] { return *loaded; }, 20s));
  held_.released = true;
  ASSERT_TRUE(host_->wait_for("document.readyState === 'complete'"));
  EXPECT_EQ(host_->eval("typeof window.__testCall"), "undefined");  // a fresh document
  EXPECT_EQ(host_->eval("location.href"), "https://fennick.localhost/");
  // The answer went to the document that asked, which is gone: the fresh one
  // neither ran it nor warned about it. A later call's answer comes after
  // the late one, in the order asked.
  ASSERT_EQ(host_->eval(kCallHelpers), true);
  EXPECT_EQ(host_->eval("__testCall('plugin:sentinel|x')").value("error", ""), "plugin sentinel not found");
  EXPECT_EQ(host_->count_console("warning"), 0u);
  EXPECT_EQ(host_->count_console("error"), 0u);
}

TEST_F(BridgeE2E, DocumentOfAnotherOriginCannotRunCommands) {
  ForeignServer server;
  view_->allow_document(server.url());  // the one address beyond the page the view shows
  devtools_->send("Page.navigate", {{"url", server.url()}});
  ASSERT_TRUE(host_->wait_for("location.href === " + Json(server.url()).dump()));
  ASSERT_EQ(host_->eval(kCallHelpers), true);
  EXPECT_EQ(host_->eval("typeof window.__HOST_IPC__"), "function");
  const Json r = host_->eval("__testCall('echo', {value: 1})");
  EXPECT_EQ(r.value("error", ""),
            "no access scope is defined for window \"main\" and address \"" + server.url() + "\"");
  EXPECT_EQ(host_->handler_calls(), 0);
}

}  // namespace
}  // namespace fennick::e2e
