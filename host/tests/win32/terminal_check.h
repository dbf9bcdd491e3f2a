#pragma once
// fennick-check.exe's check under Wine, against the test engine: the fixture
// that copies the program alone into a folder, and the page the engine plays
// (canned page states in sequence, and the page's seven commands, which the
// program answers with this machine's real probes).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/check_report.h"
#include "engine_run.h"
#include "probes/command_table.h"

namespace fennick::terminal_check {

using namespace engine_run;

inline constexpr char kOrigin[] = "https://fennick.localhost/";

// Text only the check's own scripts contain: the page reader's screen mark,
// the press of the start button.
inline constexpr char kReader[] = "data-screen";
inline constexpr char kPress[] = "click()";

inline const std::vector<std::pair<std::string, bool>> kRows = {{"Betriebssystem", true},
                                                                {"Architektur", true},
                                                                {"Prozessor", true},
                                                                {"Prozessorkerne", true},
                                                                {"Arbeitsspeicher", true},
                                                                {"Massenspeicher", false},
                                                                {"Netzwerk", true},
                                                                {"SEB", true},
                                                                {"VMRC", true},
                                                                {"Geräte ID", true},
                                                                {"Benchmark", false}};

// Each row's id as the page's rows.json gives it, and what the page's run
// document says it found (the disk row: its command failed).
inline const std::vector<std::pair<std::string, json>> kRun = {
    {"os", {{"platform", "Windows"}, {"platform_version", "15.0.0"}}},
    {"architecture", {{"architecture", "x86"}, {"bitness", "64"}}},
    {"processor", true},
    {"cores", 8},
    {"memory", {{"total_kib", 16777216}, {"free_kib", 8388608}}},
    {"disk", nullptr},
    {"wifi", true},
    {"seb", true},
    {"vmrc", true},
    {"device_id", "b1de6ae5e506a9de"},
    {"benchmark", 1234}};
inline constexpr char kDiskError[] = "GetDiskFreeSpaceExW: Zugriff verweigert";

inline json page_state(const std::string& screen, const std::string& heading, bool with_rows) {
  json rows = json::array();
  json run = json::array();
  if (with_rows) {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
      const auto& [feature, ok] = kRows[i];
      const auto& [id, found] = kRun[i];
      rows.push_back(
          {{"id", id}, {"feature", feature}, {"requirement", "Soll " + feature}, {"status", ok ? "met" : "unmet"}});
      run.push_back(
          {{"id", id}, {"status", ok}, {"found", found}, {"error", id == "disk" ? json(kDiskError) : json()}});
    }
  }
  const bool start = screen == "start";
  json buttons = start ? json::array({"Jetzt check starten"}) : json::array();
  return {{"screen", screen},   {"run", with_rows ? json(json{{"rows", run}}.dump()) : json()},
          {"heading", heading}, {"start", start},
          {"buttons", buttons}, {"rows", rows}};
}

// The answer the program gave the page for the call with callback id
// `callback`, as the page receives it: the value its callback is called with.
inline std::optional<json> answer_given(const Started& r, int callback) {
  const std::string call = "window[\"_" + std::to_string(callback) + "\"];if(typeof f===\"function\"){f(";
  for (const auto& e : r.events("execute-script")) {
    const std::string script = e["script"];
    const auto at = script.find(call);
    if (at == std::string::npos) continue;
    const auto from = at + call.size();
    const auto to = script.find(")}else", from);
    if (to == std::string::npos) return std::nullopt;
    json value = json::parse(script.substr(from, to - from), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

inline std::string answer(const char* text, const json& value) {
  return std::string("script-result-when ") + text + " " + value.dump() + "\n";
}

// The page: the start screen, a press, a run while the page asks its
// commands, then, once they are answered, `result` (the reader's last state).
inline std::string check_scenario(const json& result) {
  // The press's answer goes first: the press follows the first reading of
  // the start screen at once.
  std::string s = answer(kPress, true);
  s += answer(kReader, page_state("start", "TAVIR - Fennick", false));
  s += answer(kReader, page_state("running", "Dein Check läuft gerade", false));
  s += std::string("post ") + kOrigin +
       " {\"cmd\":\"__initialized\",\"callback\":0,\"error\":0,\"url\":\"https://fennick.localhost/\"}\n";
  int id = 1;
  for (const std::string_view cmd : CommandTable::names()) {
    s += std::string("post ") + kOrigin + " {\"cmd\":\"" + std::string(cmd) +
         "\",\"callback\":" + std::to_string(100 + id) + ",\"error\":" + std::to_string(200 + id) + "}\n";
    ++id;
  }
  // As the page does, the result only once the last command has its answer
  // (they are answered in order).
  s += "until-script window[\"_" + std::to_string(100 + id - 1) + "\"]\n";
  s += answer(kReader, result);
  return s;
}

class TerminalCheck : public engine_run::FakeToolsTest {
 protected:
  TerminalCheck() : FakeToolsTest("fennick-terminal-check", FENNICK_CHECK_EXE, "fennick-check.exe") {}

  Started check(const std::vector<std::string>& args, const std::string& scenario,
                const std::optional<std::wstring>& browser_folder = engine_folder(kCurrentVersion)) {
    return run(args, scenario, browser_folder);
  }
};

}  // namespace fennick::terminal_check
