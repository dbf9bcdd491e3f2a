// The DevTools connection's reading side: frames of any shape the browser (or
// anything on the other end) writes never throw through the loop.
#ifndef _WIN32

#include "shell/chromium/devtools_pipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fennick::chromium {
namespace {

TEST(DevToolsPipe, FramesOfAnyShapeCostOnlyThemselves) {
  int commands[2], answers[2];
  ASSERT_EQ(::pipe(commands), 0);
  ASSERT_EQ(::pipe(answers), 0);
  std::vector<std::string> events;
  DevToolsPipe pipe(Fd{commands[1]}, Fd{answers[0]},
                    [&](const std::string& method, const nlohmann::json& params, const std::string& session) {
                      events.push_back(method + " " + params.dump() + " " + session);
                    });
  std::vector<std::string> answered;
  pipe.send("", "Browser.getVersion", {},
            [&](const Result<nlohmann::json>& r) { answered.push_back(r ? r.value().dump() : "error: " + r.error()); });
  pipe.send("", "Target.getTargets", {},
            [&](const Result<nlohmann::json>& r) { answered.push_back(r ? r.value().dump() : "error: " + r.error()); });

  const std::string frames[] = {
      "[1,2]",
      "\"text\"",
      "42",
      "null",
      "not json",
      R"({"method":5})",
      R"({"id":"1"})",
      R"({"method":"A.b","params":[1],"sessionId":7})",
      R"({"id":1,"error":"flat"})",
      R"({"id":2,"result":[]})",
      R"({"method":"Target.targetCreated","params":{"targetInfo":{}},"sessionId":"S"})",
  };
  std::string wire;
  for (const auto& f : frames) wire += f + std::string(1, '\0');
  ASSERT_EQ(::write(answers[1], wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));

  ASSERT_NO_THROW(EXPECT_TRUE(pipe.pump_once(1000)));
  EXPECT_EQ(events, (std::vector<std::string>{"A.b {} ", R"(Target.targetCreated {"targetInfo":{}} S)"}));
  EXPECT_EQ(answered, (std::vector<std::string>{"error: protocol error", "{}"}));

  ::close(answers[1]);  // the browser is gone
  EXPECT_FALSE(pipe.pump_once(1000));
  ::close(commands[0]);
}

TEST(DevToolsPipe, CommandsStillWaitingWhenTheBrowserGoesAreAnswered) {
  int commands[2], answers[2];
  ASSERT_EQ(::pipe(commands), 0);
  ASSERT_EQ(::pipe(answers), 0);
  DevToolsPipe pipe(Fd{commands[1]}, Fd{answers[0]}, {});
  std::string answer;
  pipe.send("S", "Page.navigate", {{"url", "x"}},
            [&](const Result<nlohmann::json>& r) { answer = r ? "ok" : r.error(); });
  char sent[256] = {};
  const ssize_t n = ::read(commands[0], sent, sizeof sent - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(sent, static_cast<std::size_t>(n)),
            std::string(R"({"id":1,"method":"Page.navigate","params":{"url":"x"},"sessionId":"S"})") + '\0');
  ::close(answers[1]);
  EXPECT_FALSE(pipe.pump_once(1000));
  EXPECT_EQ(answer, "the browser is gone");
  ::close(commands[0]);
}

}  // namespace
}  // namespace fennick::chromium

#endif
