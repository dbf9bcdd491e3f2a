// What fennick-check prints beside each row: the found value as data for
// --json and as words for the table, from the answers the run saw.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/terminal_check.h"

namespace fennick {
namespace {

using Ordered = nlohmann::ordered_json;

RunEvidence laptop_run() {
  RunEvidence run;
  run.answers["check_cpu"] = {true, Ordered{{"ok", true}, {"cpu", ""}}};
  run.answers["get_memory_info"] = {true, Ordered{{"total_memory", 16777216u}, {"avail_memory", 8388608u}}};
  run.answers["get_disk_info"] = {true, Ordered{{"total_disk", 250000000u}, {"avail_disk", 120000000u}}};
  run.answers["check_wifi_adapter"] = {true, true};
  run.answers["check_safe_exam_browser"] = {true, false};
  run.answers["check_vmrc"] = {false, "Zugriff verweigert"};
  run.answers["get_unique_hardware_hash"] = {false, "program not found"};
  run.page = nlohmann::json::parse(
      R"({"hints":{"platform":"Windows","platformVersion":"15.0.0","architecture":"x86","bitness":"64"},
          "cores":8,"benchmarkPasses":3141592})");
  return run;
}

TEST(TerminalReport, EachRowFindsItsOwnSource) {
  const RunEvidence run = laptop_run();
  struct Case {
    const char* feature;
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {"Betriebssystem", R"({"platform":"Windows","platform_version":"15.0.0"})", "Windows 15.0.0"},
      {"Architektur", R"({"architecture":"x86","bitness":"64"})", "x86, 64 Bit"},
      {"Prozessor", "true", "ja"},
      {"Prozessorkerne", "8", "8"},
      {"Arbeitsspeicher", R"({"total_kib":16777216,"free_kib":8388608})", "16,0 GiB (8,0 GiB frei)"},
      {"Massenspeicher", R"({"total_kib":250000000,"free_kib":120000000})", "238,4 GiB (114,4 GiB frei)"},
      {"Netzwerk", "true", "ja"},
      {"SEB", "false", "nein"},
      {"VMRC", "null", "–"},                                        // a failed command found nothing
      {"Geräte ID", "\"program not found\"", "program not found"},  // but the identifier's reason helps
      {"Benchmark", "3141592", "3141592"},
  };
  for (const Case& c : cases) {
    const Ordered found = found_for(c.feature, run);
    EXPECT_EQ(found.dump(), c.json) << c.feature;
    EXPECT_EQ(found_text(c.feature, found), c.text) << c.feature;
  }
}

TEST(TerminalReport, PartsASourceLeftOutAreFoundAsNothing) {
  RunEvidence run = laptop_run();
  run.answers["check_cpu"] = {true, Ordered{{"cpu", "x"}}};
  run.answers["get_memory_info"] = {true, Ordered{{"total_memory", 16777216u}, {"avail_memory", -1}}};
  run.answers["get_disk_info"] = {true, Ordered{{"avail_disk", 120000000u}}};
  run.page = nlohmann::json::parse(
      R"({"hints":{"architecture":"x86","platformVersion":"15.0.0"},"cores":-8,"benchmarkPasses":2.5})");
  struct Case {
    const char* feature;
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {"Betriebssystem", R"({"platform":null,"platform_version":"15.0.0"})", "– 15.0.0"},
      {"Architektur", R"({"architecture":"x86","bitness":null})", "x86"},
      {"Prozessor", "null", "–"},
      {"Prozessorkerne", "null", "–"},
      {"Arbeitsspeicher", R"({"total_kib":16777216,"free_kib":null})", "16,0 GiB (– frei)"},
      {"Massenspeicher", "null", "–"},
      {"Benchmark", "null", "–"},
  };
  for (const Case& c : cases) {
    const Ordered found = found_for(c.feature, run);
    EXPECT_EQ(found.dump(), c.json) << c.feature;
    EXPECT_EQ(found_text(c.feature, found), c.text) << c.feature;
  }
}

TEST(TerminalReport, NoPageMeasurementsMeansNothingFound) {
  RunEvidence run = laptop_run();
  run.page = nullptr;
  for (const char* feature : {"Betriebssystem", "Architektur", "Prozessorkerne", "Benchmark"}) {
    EXPECT_TRUE(found_for(feature, run).is_null()) << feature;
  }
  run.answers.clear();
  EXPECT_TRUE(found_for("Arbeitsspeicher", run).is_null());
  EXPECT_TRUE(found_for("Geräte ID", run).is_null());
}

TEST(TerminalReport, TableKeepsEveryColumnAlignedWithNonAsciiText) {
  CheckOutcome outcome;
  outcome.verdict = "Dein Gerät erfüllt leider nicht alle Anforderungen 😮";
  outcome.rows = {{"Geräte ID", "ä", true, "äöü"}, {"SEB", "Safe Exam Browser installiert", false, nullptr}};
  EXPECT_EQ(format_table(outcome),
            "Prüfung    Anforderung                    Status          Gefunden\n"
            "---------  -----------------------------  --------------  --------\n"
            "Geräte ID  ä                              erreicht        äöü\n"
            "SEB        Safe Exam Browser installiert  nicht erreicht  –\n"
            "\n"
            "Dein Gerät erfüllt leider nicht alle Anforderungen 😮\n");
  const Ordered doc = Ordered::parse(format_json(outcome, "1.0.0", "2026-12-15T08:00:00Z"));
  EXPECT_EQ(doc["rows"][1].dump(),
            R"({"feature":"SEB","requirement":"Safe Exam Browser installiert","status":false,"found":null})");
}

}  // namespace
}  // namespace fennick
