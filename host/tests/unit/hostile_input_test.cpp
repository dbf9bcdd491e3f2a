// Hostile input found by fuzzing or by review stays fixed: the saved fuzz
// corpus is replayed through the harnesses' own checks, and the faults that no
// short fuzz input can reach have their own cases here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/bridge_receipt.h"
#include "../../fuzz/content_request.h"
#ifndef _WIN32
#include "../../fuzz/devtools_frames.h"
#endif
#include "../../fuzz/probe_text.h"
#include "bridge/bridge.h"
#include "bridge/response.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzCorpus, EverySavedInputPassesItsHarness) {
  const fs::path corpus = fs::path(__FILE__).parent_path() / "../../fuzz/corpus";
  struct Harness {
    const char* name;
    std::string (*check)(std::string_view);
  };
  const Harness harnesses[] = {
      {"bridge_receipt", &fuzz::check_bridge_receipt},
      {"content_request", &fuzz::check_content_request},
      {"probe_text", &fuzz::check_probe_text},
      {"devtools_frames", &fuzz::check_devtools_frames},
  };
  for (const auto& harness : harnesses) {
    std::size_t inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus / harness.name)) {
      ++inputs;
      EXPECT_EQ(harness.check(read_file(entry.path())), "") << entry.path();
    }
    EXPECT_GT(inputs, 0u) << harness.name;
  }
}
#endif

// Copying or writing out a JSON value recurses once per level; a page that
// nested a member a hundred thousand levels deep overflowed the stack, even
// from a document of another origin, before anything was checked.
TEST(HostileInput, DeeplyNestedMembersAreAnsweredNotRecursedInto) {
  const std::string deep_array = std::string(100000, '[') + std::string(100000, ']');
  std::string deep_object;
  for (int i = 0; i < 100000; ++i) deep_object += "{\"a\":";
  deep_object += "0" + std::string(100000, '}');

  std::vector<std::string> scripts;
  int calls = 0;
  Bridge bridge(
      "main", "https://fennick.localhost",
      [&](const std::string&, const nlohmann::json&, ReplyChannel& reply) {
        ++calls;
        reply.resolve(true);
      },
      [&](const std::string& script) { scripts.push_back(script); });
  for (const std::string& deep : {deep_array, deep_object}) {
    scripts.clear();
    calls = 0;
    bridge.receive(R"({"cmd":"a","callback":1,"error":2,"__module":)" + deep + "}", "https://fennick.localhost/");
    bridge.receive(R"({"cmd":"a","callback":3,"error":4,"__module":)" + deep + "}", "http://127.0.0.1:8080/");
    bridge.receive(R"({"cmd":"a","callback":5,"error":6,"argument":)" + deep + "}", "https://fennick.localhost/");
    bridge.receive(deep, "https://fennick.localhost/");
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0], response_script(2, std::string("built-in module ") + (deep[0] == '[' ? "array" : "object") +
                                                 " is not enabled"));
    EXPECT_TRUE(scripts[1].starts_with("(function(){var f=window[\"_4\"]")) << scripts[1].substr(0, 80);
    EXPECT_EQ(scripts[2], response_script(5, true));
    EXPECT_TRUE(scripts[3].starts_with("console.error(")) << scripts[3].substr(0, 80);
  }
  // Never closed: the reader's error names the place, the host stays up.
  scripts.clear();
  bridge.receive(std::string(100000, '['), "https://fennick.localhost/");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].starts_with("console.error(\"[json.exception.parse_error")) << scripts[0];
}

}  // namespace
}  // namespace fennick
