// Receipt of posted strings and the scripts that answer them.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/bridge.h"
#include "bridge/message.h"
#include "bridge/response.h"

namespace fennick {
namespace {

using json = nlohmann::json;
using ojson = JsonValue;

TEST(CommandMessage, ParsesTheThreeMembersAndKeepsTheRestAsArguments) {
  auto m = parse_command_message(R"({"error":7,"x":[1],"cmd":"check_cpu","callback":4294967295,"y":null})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m.value().cmd, "check_cpu");
  EXPECT_EQ(m.value().callback, 4294967295u);
  EXPECT_EQ(m.value().error, 7u);
  EXPECT_EQ(m.value().args, json::parse(R"({"x":[1],"y":null})"));
  EXPECT_FALSE(m.value().module.has_value());

  auto big = parse_command_message(R"({"cmd":"","callback":18446744073709551615,"error":0})");
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big.value().args, json::object());
}

TEST(CommandMessage, RejectsWhatIsNotACommandMessage) {
  const char* bad[] = {
      "",
      "not json",
      "[1,2]",
      "\"text\"",
      R"({"callback":1,"error":2})",
      R"({"cmd":5,"callback":1,"error":2})",
      R"({"cmd":"a","error":2})",
      R"({"cmd":"a","callback":-1,"error":2})",
      R"({"cmd":"a","callback":1.5,"error":2})",
      R"({"cmd":"a","callback":"1","error":2})",
      R"({"cmd":"a","callback":18446744073709551616,"error":2})",
      R"({"cmd":"a","callback":1})",
      R"({"cmd":"a","callback":1,"error":2)",
  };
  for (const char* text : bad) {
    auto m = parse_command_message(text);
    EXPECT_FALSE(m.ok()) << text;
    if (!m.ok()) {
      EXPECT_FALSE(m.error().empty());
    }
  }
}

TEST(ResponseScript, LiteralSwitchesToJsonParseAboveTheThreshold) {
  // An object whose compact text is exactly n bytes: {"a":"xxx..."} is 8 bytes of frame.
  auto object_of = [](std::size_t n) { return ojson{{"a", std::string(n - 8, 'x')}}; };
  EXPECT_EQ(compact_json(object_of(10240)).size(), 10240u);
  EXPECT_EQ(value_literal(object_of(10240)), compact_json(object_of(10240)));
  EXPECT_EQ(value_literal(object_of(10241)), "JSON.parse('" + compact_json(object_of(10241)) + "')");

  const ojson array = ojson::array({std::string(10300, 'y')});
  EXPECT_TRUE(value_literal(array).starts_with("JSON.parse('[\""));
  // Strings, numbers and booleans always travel as plain JSON.
  const ojson long_string = std::string(20000, 's');
  EXPECT_EQ(value_literal(long_string), compact_json(long_string));

  // Inside the single-quoted literal a quote and a backslash are escaped,
  // nothing else: JSON's own escapes are doubled, the rest stays as it is.
  ojson tricky = {{"q", std::string(10300, 'x') + "it's a \\ \"quote\" </script> \u2028"}};
  EXPECT_EQ(value_literal(tricky), "JSON.parse('{\"q\":\"" + std::string(10300, 'x') +
                                       R"(it\'s a \\\\ \\"quote\\" </script> )"
                                       "\u2028\"}')");
}

TEST(ResponseScript, CallsTheCallbackOrWarns) {
  const std::string script = response_script(42, ojson{{"ok", true}, {"cpu", "x"}});
  EXPECT_NE(script.find("window[\"_42\"]"), std::string::npos);
  EXPECT_NE(script.find("f({\"ok\":true,\"cpu\":\"x\"})"), std::string::npos);
  EXPECT_NE(script.find("console.warn("), std::string::npos);
  EXPECT_NE(script.find("callback id 42"), std::string::npos);
  EXPECT_NE(script.find("reloaded while a command is still running"), std::string::npos);
  EXPECT_EQ(console_error_script("bad \"text\""), "console.error(\"bad \\\"text\\\"\");");
}

// A bridge whose evaluated scripts and handler calls are recorded.
struct Recorder {
  std::vector<std::string> scripts;
  std::vector<std::string> calls;
  std::function<void(ReplyChannel&)> answer = [](ReplyChannel& r) { r.resolve(true); };
  Bridge bridge{"main", "https://fennick.localhost",
                [this](const std::string& name, const json&, ReplyChannel& reply) {
                  calls.push_back(name);
                  answer(reply);
                },
                [this](const std::string& s) { scripts.push_back(s); }};
};

constexpr const char* kPage = "https://fennick.localhost/";

TEST(Bridge, HandsCallsToTheHandlerAndRepliesOnce) {
  Recorder r;
  r.bridge.receive(R"({"cmd":"check_vmrc","callback":11,"error":12})", kPage);
  ASSERT_EQ(r.calls, std::vector<std::string>{"check_vmrc"});
  ASSERT_EQ(r.scripts.size(), 1u);
  EXPECT_EQ(r.scripts[0], response_script(11, true));

  r.answer = [](ReplyChannel& reply) {
    reply.reject("nope");
    reply.resolve(1);  // a second answer must not reach the page
  };
  r.bridge.receive(R"({"cmd":"x","callback":1,"error":2})", kPage);
  ASSERT_EQ(r.scripts.size(), 2u);
  EXPECT_EQ(r.scripts[1], response_script(2, "nope"));

  // A handler that throws or says nothing still gets the page its one answer,
  // with a text that names the command.
  r.answer = [](ReplyChannel&) { throw std::runtime_error("boom"); };
  r.bridge.receive(R"({"cmd":"y","callback":1,"error":2})", kPage);
  ASSERT_EQ(r.scripts.size(), 3u);
  EXPECT_EQ(r.scripts[2], response_script(2, "command y failed: boom"));
  r.answer = [](ReplyChannel&) { throw 7; };
  r.bridge.receive(R"({"cmd":"z","callback":1,"error":3})", kPage);
  ASSERT_EQ(r.scripts.size(), 4u);
  EXPECT_EQ(r.scripts[3], response_script(3, "command z failed"));
  r.answer = [](ReplyChannel&) {};
  r.bridge.receive(R"({"cmd":"w","callback":1,"error":4})", kPage);
  ASSERT_EQ(r.scripts.size(), 5u);
  EXPECT_EQ(r.scripts[4], response_script(4, "command w gave no answer"));
}

TEST(Bridge, ConsumesReservedAndInternalMessages) {
  Recorder r;
  r.bridge.receive("__WEBVIEW_LEFT_MOUSE_DOWN__", kPage);
  r.bridge.receive("__WEBVIEW_MOUSE_MOVE__", kPage);
  r.bridge.receive(R"({"cmd":"__initialized","callback":0,"error":0,"url":"https://fennick.localhost/"})", kPage);
  r.bridge.receive(R"({"cmd":"__initialized","callback":0,"error":0,"url":"x"})", "https://evil.example/");
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(r.scripts.empty());
}

TEST(Bridge, MalformedTextGivesOneConsoleErrorAndNoReply) {
  Recorder r;
  r.bridge.receive(R"({"cmd":"check_cpu","callback":1})", kPage);
  ASSERT_EQ(r.scripts.size(), 1u);
  EXPECT_EQ(r.scripts[0], console_error_script("missing field `error`"));
  r.bridge.receive("{oops", kPage);
  ASSERT_EQ(r.scripts.size(), 2u);
  EXPECT_TRUE(r.scripts[1].starts_with("console.error(\"[json.exception.parse_error"));
  EXPECT_TRUE(r.calls.empty());
}

TEST(Bridge, RejectsForeignDocumentsPluginsAndModules) {
  Recorder r;
  r.bridge.receive(R"({"cmd":"check_cpu","callback":1,"error":2})", "http://127.0.0.1:8080/page");
  r.bridge.receive(R"({"cmd":"plugin:x|y","callback":1,"error":3})", kPage);
  r.bridge.receive(R"({"cmd":"plugin:plugin:sh|exec|z","callback":1,"error":4})", kPage);
  r.bridge.receive(R"({"cmd":"a","callback":1,"error":5,"__module":"Notification"})", kPage);
  r.bridge.receive(R"({"cmd":"plugin:x|y","callback":1,"error":6})", "https://fennick.localhost.evil.example/");
  EXPECT_TRUE(r.calls.empty());
  ASSERT_EQ(r.scripts.size(), 5u);
  EXPECT_EQ(r.scripts[0], response_script(2,
                                          "no access scope is defined for window \"main\" and address "
                                          "\"http://127.0.0.1:8080/page\""));
  EXPECT_EQ(r.scripts[1], response_script(3, "plugin x not found"));
  EXPECT_EQ(r.scripts[2], response_script(4, "plugin sh not found"));
  EXPECT_EQ(r.scripts[3], response_script(5, "built-in module Notification is not enabled"));
  EXPECT_TRUE(r.scripts[4].starts_with("(function(){var f=window[\"_6\"]"));
  EXPECT_NE(r.scripts[4].find("no access scope"), std::string::npos);
}

}  // namespace
}  // namespace fennick
