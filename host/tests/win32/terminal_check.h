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

inline json page_state(const std::string& screen, const std::string& heading, bool with_rows) {
  json rows = json::array();
  if (with_rows) {
    for (const auto& [feature, ok] : kRows) {
      rows.push_back({{"id", std::string(row_by_feature(feature)->id)},
                      {"feature", feature},
                      {"requirement", "Soll " + feature},
                      {"status", ok ? "met" : "unmet"}});
    }
  }
  const bool start = screen == "start";
  json buttons = start ? json::array({"Jetzt check starten"}) : json::array();
  return {{"screen", screen}, {"heading", heading}, {"start", start}, {"buttons", buttons}, {"rows", rows}};
}

inline const json kMeasurements = {
    {"hints", {{"platform", "Windows"}, {"platformVersion", "15.0.0"}, {"architecture", "x86"}, {"bitness", "64"}}},
    {"cores", 8},
    {"benchmarkPasses", 1234}};

inline std::string answer(const char* text, const json& value) {
  return std::string("script-result-when ") + text + " " + value.dump() + "\n";
}

// The page: the start screen, a press, a run while the page asks its
// commands, then `result` (the reader's last state).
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
  s += answer("__FENNICK_RUN_MEASUREMENTS__", kMeasurements);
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
