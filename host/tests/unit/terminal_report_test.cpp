// What fennick-check prints beside each row: the found value as data for
// --json and as words for the table, from the answers the run saw.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/check_report.h"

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
    const char* id;
    const char* json;
    const char* text;
    const char* error = "null";
  };
  const Case cases[] = {
      {"os", R"({"platform":"Windows","platform_version":"15.0.0"})", "Windows 15.0.0"},
      {"architecture", R"({"architecture":"x86","bitness":"64"})", "x86, 64 Bit"},
      {"processor", "true", "ja"},
      {"cores", "8", "8"},
      {"memory", R"({"total_kib":16777216,"free_kib":8388608})", "16,0 GiB (8,0 GiB frei)"},
      {"disk", R"({"total_kib":250000000,"free_kib":120000000})", "238,4 GiB (114,4 GiB frei)"},
      {"wifi", "true", "ja"},
      {"seb", "false", "nein"},
      {"vmrc", "null", "–", "\"Zugriff verweigert\""},  // a failed command found nothing, and says why
      {"device_id", "null", "–", "\"program not found\""},
      {"benchmark", "3141592", "3141592"},
  };
  for (const Case& c : cases) {
    const Ordered found = found_for(c.id, run);
    EXPECT_EQ(found.dump(), c.json) << c.id;
    EXPECT_EQ(found_text(c.id, found), c.text) << c.id;
    EXPECT_EQ(error_for(c.id, run).dump(), c.error) << c.id;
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
    const char* id;
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {"os", R"({"platform":null,"platform_version":"15.0.0"})", "– 15.0.0"},
      {"architecture", R"({"architecture":"x86","bitness":null})", "x86"},
      {"processor", "null", "–"},
      {"cores", "null", "–"},
      {"memory", R"({"total_kib":16777216,"free_kib":null})", "16,0 GiB (– frei)"},
      {"disk", "null", "–"},
      {"benchmark", "null", "–"},
  };
  for (const Case& c : cases) {
    const Ordered found = found_for(c.id, run);
    EXPECT_EQ(found.dump(), c.json) << c.id;
    EXPECT_EQ(found_text(c.id, found), c.text) << c.id;
  }
}

// The page's rows.json names each row's source; a row whose source this
// program does not know would lose its found value without a word.
TEST(TerminalReport, EveryRowThePageListsHasASourceThisProgramReads) {
  RunEvidence run = laptop_run();
  run.answers["check_vmrc"] = {true, true};
  run.answers["get_unique_hardware_hash"] = {true, "b1de6ae5e506a9de"};
  ASSERT_EQ(std::size(kCheckRows), 11u);
  for (const CheckRowInfo& row : kCheckRows) {
    EXPECT_FALSE(found_for(row.id, run).is_null()) << row.id << " from " << row.source;
    EXPECT_EQ(row_by_feature(row.feature), &row) << row.feature;
  }
  EXPECT_EQ(row_by_feature("Geräte ID"), row_by_id("device_id"));
  EXPECT_TRUE(found_for("no_such_row", run).is_null());
}

TEST(TerminalReport, NoPageMeasurementsMeansNothingFound) {
  RunEvidence run = laptop_run();
  run.page = nullptr;
  for (const char* id : {"os", "architecture", "cores", "benchmark"}) {
    EXPECT_TRUE(found_for(id, run).is_null()) << id;
  }
  run.answers.clear();
  EXPECT_TRUE(found_for("memory", run).is_null());
  EXPECT_TRUE(found_for("device_id", run).is_null());
}

TEST(TerminalReport, TableKeepsEveryColumnAlignedWithNonAsciiText) {
  CheckOutcome outcome;
  outcome.verdict = "Dein Gerät erfüllt leider nicht alle Anforderungen 😮";
  outcome.rows = {{"device_id", "Geräte ID", "ä", true, "äöü", nullptr},
                  {"seb", "SEB", "Safe Exam Browser installiert", false, nullptr, nullptr}};
  EXPECT_EQ(format_table(outcome),
            "Prüfung    Anforderung                    Status          Gefunden\n"
            "---------  -----------------------------  --------------  --------\n"
            "Geräte ID  ä                              erreicht        äöü\n"
            "SEB        Safe Exam Browser installiert  nicht erreicht  –\n"
            "\n"
            "Dein Gerät erfüllt leider nicht alle Anforderungen 😮\n");
}

// What a script reads: the same members in the same order, one type per
// member, and the document in ASCII whatever the page's language.
TEST(TerminalReport, JsonDocumentIsAsciiWithIdsAndSchema) {
  CheckOutcome outcome;
  outcome.passed = false;
  outcome.rows = {{"device_id", "Geräte ID", "", true, nullptr, "no address 😮"},
                  {"seb", "SEB", "Safe Exam Browser installiert", false, false, nullptr},
                  {"", "Neu", "", true, nullptr, nullptr}};
  const std::string text = format_json(
      CheckDocument{"1.0.0", "2026-12-15T08:00:00Z", Machine{"PC-07", "Windows", "10.0.22631"}, outcome, {}});
  for (const char c : text) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << text;
  EXPECT_NE(text.find(R"("Ger\u00e4te ID")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("no address \ud83d\ude2e")"), std::string::npos) << text;

  const Ordered doc = Ordered::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"schema", "version", "time", "machine", "passed", "error", "rows"}));
  EXPECT_EQ(doc["schema"], kReportSchema);
  EXPECT_EQ(doc["rows"][0]["feature"], "Geräte ID");
  EXPECT_EQ(doc["rows"][0].dump(-1, ' ', /*ensure_ascii=*/true),
            R"({"id":"device_id","feature":"Ger\u00e4te ID","requirement":"","status":true,"found":null,)"
            R"("error":"no address \ud83d\ude2e"})");
  EXPECT_EQ(doc["rows"][1].dump(),
            R"({"id":"seb","feature":"SEB","requirement":"Safe Exam Browser installiert","status":false,)"
            R"("found":false,"error":null})");
  EXPECT_TRUE(doc["rows"][2]["id"].is_null());  // a row rows.json does not list
}

// A memory or disk query that failed answers zeros, which are no figures.
TEST(TerminalReport, ZeroFiguresAreNothingFound) {
  RunEvidence run = laptop_run();
  run.answers["get_memory_info"] = {true, Ordered{{"total_memory", 0u}, {"avail_memory", 0u}}};
  run.answers["get_disk_info"] = {true, Ordered{{"total_disk", 0u}, {"avail_disk", 0u}}};
  EXPECT_TRUE(found_for("memory", run).is_null());
  EXPECT_TRUE(found_for("disk", run).is_null());
  run.answers["get_disk_info"] = {true, Ordered{{"total_disk", 250000000u}, {"avail_disk", 0u}}};
  EXPECT_EQ(found_for("disk", run).dump(), R"({"total_kib":250000000,"free_kib":0})");  // a full disk is a figure
}

// The table goes to a terminal: what the page or a command supplied may not
// move the cursor, clear the screen or start a new line there.
TEST(TerminalReport, TableEscapesControlCharactersFromThePage) {
  CheckOutcome outcome;
  outcome.verdict = "Fertig\x1b]0;title\x07";
  outcome.rows = {{"seb", "SEB\x1b[2J", "Zeile\nzwei", true,
                   "x\xc2\x9b"
                   "1m\xff",
                   nullptr},
                  {"device_id", "Geräte ID", "", true, nullptr, "kein\rWert"}};
  EXPECT_EQ(format_table(outcome),
            "Prüfung     Anforderung    Status          Gefunden\n"
            "----------  -------------  --------------  ------------\n"
            "SEB\\x1b[2J  Zeile\\x0azwei  erreicht        x\\u009b1m\uFFFD\n"
            "Geräte ID                  erreicht        kein\\x0dWert\n"
            "\n"
            "Fertig\\x1b]0;title\\x07\n");
  EXPECT_EQ(terminal_safe("äöü 😮 \x7f"), "äöü 😮 \\x7f");
}

}  // namespace
}  // namespace fennick
