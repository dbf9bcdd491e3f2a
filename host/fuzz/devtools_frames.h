#pragma once
// The DevTools pipe's reading side on arbitrary bytes from the browser's end,
// cut into pieces at points the input itself decides: whatever arrives, every
// command gets exactly one answer, at the latest when the pipe reports closed,
// and a command sent after that is answered at once.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "shell/chromium/devtools_pipe.h"

namespace fennick::fuzz {

inline std::string check_devtools_frames(std::string_view bytes) {
  Findings findings;
  if (bytes.empty()) return {};
  int commands[2], answers[2];
  if (::pipe(commands) != 0 || ::pipe(answers) != 0) return "no pipes for the harness";
  // A small limit, so that inputs of a few KiB reach the frames read past.
  chromium::DevToolsPipe pipe(
      Fd{commands[1]}, Fd{answers[0]},
      [&](const std::string&, const nlohmann::json& params, const std::string&) {
        findings.expect(params.is_object(), "an event whose parameters are no object");
      },
      256);

  std::vector<int> answered;
  auto send = [&] {
    const std::size_t index = answered.size();
    answered.push_back(0);
    pipe.send("", "Test.call", nlohmann::json::object(),
              [&answered, index](const Result<nlohmann::json>&) { ++answered[index]; });
  };
  const auto first = static_cast<unsigned char>(bytes[0]);
  for (int i = 0; i < first % 8 + 1; ++i) send();

  // Piece lengths of 1 to 64 bytes from a generator seeded by the input.
  std::uint32_t state = 2166136261u ^ first ^ static_cast<std::uint32_t>(bytes.size() << 8);
  std::string_view rest = bytes.substr(1);
  bool halfway = false;
  while (!rest.empty()) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const std::size_t piece = std::min<std::size_t>(rest.size(), 1 + state % 64);
    if (::write(answers[1], rest.data(), piece) != static_cast<ssize_t>(piece)) {
      findings.expect(false, "the harness could not write");
      break;
    }
    rest.remove_prefix(piece);
    findings.expect(pipe.pump_once(0), "the pipe reported closed while the browser's end was open");
    if (!halfway && rest.size() < bytes.size() / 2) {
      halfway = true;
      send();
    }
    for (const int n : answered) findings.expect(n <= 1, "a command was answered twice");
  }

  ::close(answers[1]);
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) closed = !pipe.pump_once(100);
  findings.expect(closed, "the pipe did not report the browser's end closed");
  for (const int n : answered) findings.expect(n == 1, "a command was not answered exactly once by the close");

  send();
  findings.expect(answered.back() == 1, "a command sent after the close was not answered at once");
  ::close(commands[0]);
  return findings.first();
}

}  // namespace fennick::fuzz
