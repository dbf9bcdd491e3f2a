#pragma once
// Receipt of one posted string by the bridge. The input is the posting
// document's address, a line feed and the posted text; without a line feed it
// is all text, posted by the page itself. Whatever arrives, the outcome is one
// of four: consumed, one console error, one rejection, or one handler call
// with exactly one reply.
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/init_script.h"
#include "bridge/message.h"
#include "content/handler.h"
#include "fuzz_support.h"

namespace fennick::fuzz {

namespace bridge_detail {

// The callback id a response script settles, or nothing for any other script.
inline std::optional<std::uint64_t> settled_id(const std::string& script) {
  static constexpr std::string_view kHead = "(function(){var f=window[\"_";
  if (!script.starts_with(kHead)) return std::nullopt;
  std::uint64_t id = 0;
  std::size_t at = kHead.size();
  if (at >= script.size() || !std::isdigit(static_cast<unsigned char>(script[at]))) return std::nullopt;
  for (; at < script.size() && std::isdigit(static_cast<unsigned char>(script[at])); ++at) {
    id = id * 10 + static_cast<std::uint64_t>(script[at] - '0');
  }
  return id;
}

// Whether a document at `source` belongs to the content origin, read the way
// the URL standard reads an https address, for this one origin only and
// without the code under test: "https://" in any case; the authority runs to
// the first "/", "?", "#" or "\\"; whatever comes up to its last "@" is user
// info; what remains is the host in any case with no port, an empty one, or 443.
inline bool of_content_origin(std::string_view source) {
  const auto folded = [](std::string_view s) {
    std::string out;
    for (const char c : s) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
  };
  constexpr std::string_view kScheme = "https://";
  if (source.size() < kScheme.size() || folded(source.substr(0, kScheme.size())) != kScheme) return false;
  std::string host_and_port;
  for (const char c : source.substr(kScheme.size())) {
    if (c == '/' || c == '?' || c == '#' || c == '\\') break;
    host_and_port.push_back(c);
    if (c == '@') host_and_port.clear();
  }
  const std::string seen = folded(host_and_port);
  return seen == "fennick.localhost" || seen == "fennick.localhost:" || seen == "fennick.localhost:443";
}

}  // namespace bridge_detail

inline std::string check_bridge_receipt(std::string_view input) {
  std::string source = std::string(kContentOrigin) + "/";
  std::string_view text = input;
  if (const auto newline = input.find('\n'); newline != std::string_view::npos) {
    source = std::string(input.substr(0, newline));
    text = input.substr(newline + 1);
  }

  std::vector<std::string> scripts;
  int handler_calls = 0;
  // The command names choose how the handler misbehaves, so that the bridge's
  // promise of one reply per call is tested against handlers that break it.
  CommandHandler handler = [&](const std::string& name, const nlohmann::json& args, ReplyChannel& reply) {
    ++handler_calls;
    if (name == "silent") return;
    if (name == "twice") {
      reply.resolve(1);
      reply.reject("again");
      return;
    }
    if (name == "throws") throw std::runtime_error("the probe failed");
    if (name == "answers_then_throws") {
      reply.resolve(true);
      throw std::runtime_error("after the answer");
    }
    reply.resolve(JsonValue{{"cmd", name}, {"arguments", args.size()}});
  };
  Bridge bridge("main", std::string(kContentOrigin), handler,
                [&](const std::string& script) { scripts.push_back(script); });
  bridge.receive(text, source);

  Findings findings;
  findings.expect(scripts.size() <= 1, "more than one script for one posted string");
  findings.expect(handler_calls <= 1, "the handler ran more than once");
  for (const auto& script : scripts) findings.expect(is_valid_utf8(script), "a script that is not valid UTF-8");

  const auto message = parse_command_message(text);
  const bool raw = text == kMouseDownMessage || text == kMouseMoveMessage;
  if (scripts.empty()) {
    findings.expect(handler_calls == 0, "a handler call without a reply");
    findings.expect(raw || (message.ok() && message.value().cmd == "__initialized"),
                    "a message vanished without a console error or a reply");
    return findings.first();
  }

  const std::string& script = scripts.front();
  if (script.starts_with("console.error(")) {
    findings.expect(handler_calls == 0, "a console error after a handler call");
    findings.expect(!raw && !message.ok(), "a console error for a well-formed message");
    return findings.first();
  }

  const auto id = bridge_detail::settled_id(script);
  findings.expect(id.has_value(), "a script that is neither a console error nor a reply");
  findings.expect(message.ok(), "a reply to a malformed message");
  if (!id || !message.ok()) return findings.first();
  const CommandMessage& m = message.value();
  findings.expect(*id == m.callback || *id == m.error, "a reply to an id the message did not carry");
  findings.expect(m.cmd != "__initialized", "the page-load notice was answered");
  if (handler_calls == 0) {
    findings.expect(*id == m.error, "a success reply without a handler call");
  } else {
    findings.expect(bridge_detail::of_content_origin(source), "a foreign document reached the handler");
    findings.expect(!m.cmd.starts_with("plugin:"), "a plugin call reached the handler");
    findings.expect(!m.module.has_value(), "a built-in-module call reached the handler");
  }
  return findings.first();
}

}  // namespace fennick::fuzz
