// The DevTools connection's reading side: frames of any shape the browser (or
// anything on the other end) writes never throw through the loop.
#ifndef _WIN32

#include "shell/chromium/devtools_pipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fennick::chromium {
namespace {

// Both ends of a pipe pair, and what the pipe answered, in order.
struct PipeRig {
  int commands[2] = {-1, -1};
  int answers[2] = {-1, -1};
  std::unique_ptr<DevToolsPipe> pipe;
  std::vector<std::string> answered;
  std::vector<std::string> events;

  explicit PipeRig(std::size_t max_frame = DevToolsPipe::kMaxFrameBytes) {
    EXPECT_EQ(::pipe(commands), 0);
    EXPECT_EQ(::pipe(answers), 0);
    pipe = std::make_unique<DevToolsPipe>(
        Fd{commands[1]}, Fd{answers[0]},
        [this](const std::string& method, const nlohmann::json& params, const std::string&) {
          events.push_back(method + " " + params.dump());
        },
        max_frame);
  }
  ~PipeRig() {
    pipe.reset();
    if (answers[1] >= 0) ::close(answers[1]);
    ::close(commands[0]);
  }
  void send(const std::string& method) {
    pipe->send("", method, nlohmann::json::object(), [this](const Result<nlohmann::json>& r) {
      answered.push_back(r ? r.value().dump() : "error: " + r.error());
    });
  }
  // The browser's side: `wire` in pieces of `piece` bytes, each read before the next.
  void write(const std::string& wire, std::size_t piece) {
    for (std::size_t at = 0; at < wire.size(); at += piece) {
      const std::size_t n = std::min(piece, wire.size() - at);
      ASSERT_EQ(::write(answers[1], wire.data() + at, n), static_cast<ssize_t>(n));
      ASSERT_TRUE(pipe->pump_once(1000));
    }
  }
  void close_browser_end() {
    ::close(answers[1]);
    answers[1] = -1;
  }
};

std::string frame(const std::string& text) { return text + std::string(1, '\0'); }

TEST(DevToolsPipe, ALoneSurrogateBecomesAReplacementCharacterAndPairsStayWhole) {
  const struct {
    std::string in, out;
  } cases[] = {
      {R"("a\ud800b")", R"("a\ufffdb")"},
      {R"("\udc00")", R"("\ufffd")"},
      {R"("\uD83D")", R"("\ufffd")"},
      {R"("\ud800\ud800\udc00")", R"("\ufffd\ud800\udc00")"},
      {R"("\ud800\u0041")", R"("\ufffd\u0041")"},
      {R"("x\ud800")", R"("x\ufffd")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_lone_surrogates(c.in), std::optional<std::string>(c.out)) << c.in;
  }
  // Nothing to mend: a pair, an escaped backslash before "u", plain text.
  for (const std::string untouched :
       {R"("\ud83d\ude00")", R"("\\ud800")", R"("\\\\ud800")", R"("é\n\"")", R"("\u00e9")", "\\"}) {
    EXPECT_EQ(replace_lone_surrogates(untouched), std::nullopt) << untouched;
  }

  // And on the wire: the answer arrives instead of being dropped.
  PipeRig rig;
  rig.send("Runtime.evaluate");
  rig.send("Runtime.evaluate");
  rig.write(frame(R"({"id":1,"result":{"value":"a\ud800b"}})") +
                frame(R"({"method":"Runtime.bindingCalled","params":{"payload":"\udfff\ud83d\ude00"}})") +
                frame(R"({"id":2,"result":{"value":"\\ud800"}})"),
            7);
  EXPECT_EQ(rig.answered, (std::vector<std::string>{"{\"value\":\"a\xEF\xBF\xBD"
                                                    "b\"}",
                                                    R"({"value":"\\ud800"})"}));
  EXPECT_EQ(rig.events,
            (std::vector<std::string>{"Runtime.bindingCalled {\"payload\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80\"}"}));
}

TEST(DevToolsPipe, AnAnswerThatCannotBeReadFailsItsOwnCallAtOnce) {
  PipeRig rig;
  rig.send("A.one");
  rig.send("A.two");
  rig.write(frame("{\"id\":1,\"result\":{\"value\":\"\xFF\"}}") + frame(R"({"id":2,"result":{}})"), 5);
  EXPECT_EQ(rig.answered, (std::vector<std::string>{"error: the browser's answer could not be read", "{}"}));
}

TEST(DevToolsPipe, AFrameBeyondTheLimitIsReadPastAndFailsItsCall) {
  const std::string wire = frame(R"({"id":1,"result":{"data":")" + std::string(500, 'A') + "\"}}") +
                           frame(R"({"id":2,"result":{"ok":true}})") +
                           frame(R"({"id":3,"result":{"data":")" + std::string(60, 'B') + "\"}}");
  // Read in pieces smaller than the limit, and in one far beyond it.
  for (const std::size_t piece : {std::size_t{10}, wire.size()}) {
    PipeRig rig(64);
    rig.send("Page.captureScreenshot");
    rig.send("Browser.getVersion");
    rig.send("Page.captureScreenshot");
    rig.write(wire, piece);
    const std::string too_big = "error: the browser's answer was larger than 64 bytes";
    EXPECT_EQ(rig.answered, (std::vector<std::string>{too_big, R"({"ok":true})", too_big})) << piece;
  }

  // Failed as soon as it is too large, whether its end ever comes or not;
  // meanwhile nothing of it is kept.
  PipeRig rig(64);
  rig.send("Page.captureScreenshot");
  rig.write(R"({"id":1,"result":{"data":")" + std::string(100, 'A'), 10);
  EXPECT_EQ(rig.answered, (std::vector<std::string>{"error: the browser's answer was larger than 64 bytes"}));
}

TEST(DevToolsPipe, ACommandSentAfterTheCloseIsAnsweredAtOnce) {
  PipeRig rig;
  rig.close_browser_end();
  EXPECT_FALSE(rig.pipe->pump_once(1000));
  rig.send("Browser.close");
  EXPECT_EQ(rig.answered, (std::vector<std::string>{"error: the browser is gone"}));
}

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
