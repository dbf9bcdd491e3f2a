#pragma once
// fennick.exe's window path under Wine, against the test engine in
// win32/engine: the fixture that copies the program alone into a folder (the
// probes find our own powershell.exe and cmd.exe where Windows keeps them),
// and the page the engine plays with the replies the shell ran for it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine_run.h"

namespace fennick::window_path {

using namespace engine_run;

inline constexpr char kOrigin[] = "https://fennick.localhost";
inline constexpr char kElsewhere[] = "https://elsewhere.example/";
inline constexpr const char* kCommands[] = {
    "check_cpu",  "get_memory_info",         "get_disk_info", "check_wifi_adapter", "check_safe_exam_browser",
    "check_vmrc", "get_unique_hardware_hash"};

class WindowPath : public engine_run::FakeToolsTest {
 protected:
  WindowPath() : FakeToolsTest("fennick-window-path", FENNICK_EXE, "fennick.exe") {}

  Started start(const std::string& scenario, const std::optional<std::wstring>& browser_folder) {
    return run({}, scenario, browser_folder);
  }
};

// The window path's tests that spend most of their time waiting out one of
// the program's own limits: the test command runs them beside the others, in
// a Wine prefix of their own.
class WindowPathWaits : public WindowPath {};

// --- the page the engine plays ------------------------------------------------

struct Call {
  std::string source;
  std::string cmd;
  std::uint64_t callback, error;
  std::string text() const {
    return "{\"cmd\":\"" + cmd + "\",\"callback\":" + std::to_string(callback) + ",\"error\":" + std::to_string(error) +
           "}";
  }
  // The scenario's step that holds the page until the call has its success
  // answer (the shell answers from its commands' worker, in its own time).
  std::string answered() const { return "until-script window[\"_" + std::to_string(callback) + "\"]\n"; }
};

inline std::vector<std::string> dist_urls() {
  std::vector<std::string> urls = {std::string(kOrigin) + "/"};
  const fs::path dist = wine_path(FENNICK_DIST_DIR);
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    urls.push_back(std::string(kOrigin) + "/" + fs::relative(entry.path(), dist).generic_string());
  }
  return urls;
}

inline std::vector<Call> calls() {
  std::vector<Call> out;
  std::uint64_t id = 1;
  for (const std::string& source : {std::string(kOrigin) + "/", std::string(kElsewhere)}) {
    for (const char* cmd : kCommands) {
      out.push_back({source, cmd, 1000 + id, 2000 + id});
      ++id;
    }
  }
  return out;
}

inline const std::string kInitialized =
    "{\"cmd\":\"__initialized\",\"callback\":0,\"error\":0,\"url\":\"https://fennick.localhost/\"}";

inline std::string page_scenario() {
  std::string s;
  for (const auto& url : dist_urls()) s += "request " + url + "\n";
  s += "post " + std::string(kOrigin) + "/ " + kInitialized + "\n";
  s += "post " + std::string(kOrigin) + "/ __WEBVIEW_MOUSE_MOVE__\n";
  for (const auto& c : calls()) s += "post " + c.source + " " + c.text() + "\n";
  s += "post-json " + std::string(kOrigin) + "/ {\"a\":1}\n";
  // Answered in order: the last call's answer comes after all the others.
  s += "until-script window[\"_" + std::to_string(calls().back().error) + "\"]\n";
  s += "close\n";
  return s;
}

// Whether `script` is a reply to a call, with its id.
inline bool is_reply(const std::string& script) { return script.starts_with("(function(){var f=window[\"_"); }

// What the shell ran for the post of `text` from `source`. For a call (a text
// with a callback), the scripts after the post that answer it: calls are
// answered from the shell's worker, so the answer may come after later posts.
// For anything else, the scripts up to the next post that answer no call.
inline std::vector<std::string> replies_to(const Started& r, const std::string& source, const std::string& text,
                                           const char* member = "text") {
  std::vector<std::string> ids;
  if (const json call = json::parse(text, nullptr, false); call.is_object() && call.value("callback", 0) != 0) {
    for (const char* id : {"callback", "error"})
      ids.push_back("window[\"_" + std::to_string(call.value(id, 0)) + "\"]");
  }
  std::vector<std::string> scripts;
  bool found = false;
  for (const auto& e : r.log) {
    if (e["event"] == "post") {
      if (found && ids.empty()) break;
      if (!found) {
        found = e["source"] == source && e.contains(member) && e[member] == text;
        if (found) {
          EXPECT_EQ(e["handlers"], 1) << text;
        }
      }
      continue;
    }
    if (!found || e["event"] != "execute-script") continue;
    const std::string script = e["script"];
    if (ids.empty()) {
      if (!is_reply(script)) scripts.push_back(script);
    } else if (is_reply(script) &&
               (script.find(ids[0]) != std::string::npos || script.find(ids[1]) != std::string::npos)) {
      scripts.push_back(script);
    }
  }
  EXPECT_TRUE(found) << "never posted: " << source << " " << text;
  return scripts;
}

// A reply as the page runs it: the callback `id` called with the value
// `literal`, and a warning if a reload took the callback away meanwhile.
inline std::string reply_script(std::uint64_t id, const std::string& literal) {
  const std::string n = std::to_string(id);
  return "(function(){var f=window[\"_" + n + "\"];if(typeof f===\"function\"){f(" + literal +
         ")}else{console.warn(\"[fennick] Couldn't find callback id " + n +
         " in window. This happens when the page is reloaded while a command is still running.\")}})();";
}

// The value inside a reply script for `id`.
inline std::optional<json> reply_value(const std::string& script, std::uint64_t id) {
  const std::string shape = reply_script(id, "");
  const std::size_t at = shape.find("{f(") + 3;
  const std::string head = shape.substr(0, at), tail = shape.substr(at);
  if (!script.starts_with(head) || !script.ends_with(tail) || script.size() < head.size() + tail.size()) {
    return std::nullopt;
  }
  return json::parse(script.substr(head.size(), script.size() - head.size() - tail.size()));
}

}  // namespace fennick::window_path
