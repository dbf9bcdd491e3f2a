// What fennick-check prints: the page's rows with what each found, as a
// table for a person, as JSON and as words.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/check_report.h"

namespace fennick {
namespace {

using Ordered = nlohmann::ordered_json;

// The table's last column for each kind of found value the page publishes,
// worked by hand: KiB to GiB with one decimal and a decimal comma.
TEST(TerminalReport, FoundValuesReadAsWords) {
  const struct {
    const char* json;
    const char* text;
  } cases[] = {
      {R"({"platform":"Windows","platform_version":"15.0.0"})", "Windows 15.0.0"},
      {R"({"platform":null,"platform_version":"15.0.0"})", "– 15.0.0"},
      {R"({"platform":"Windows","platform_version":null})", "Windows"},
      {R"({"architecture":"x86","bitness":"64"})", "x86, 64 Bit"},
      {R"({"architecture":"x86","bitness":null})", "x86"},
      {"true", "ja"},
      {"false", "nein"},
      {"8", "8"},
      {"3141592", "3141592"},
      {R"("b1de6ae5e506a9de")", "b1de6ae5e506a9de"},
      {R"({"total_kib":16777216,"free_kib":8388608})", "16,0 GiB (8,0 GiB frei)"},
      {R"({"total_kib":250000000,"free_kib":120000000})", "238,4 GiB (114,4 GiB frei)"},
      {R"({"total_kib":16777216,"free_kib":null})", "16,0 GiB (– frei)"},
      {"null", "–"},
      {R"({"other":1})", R"({"other":1})"},  // a shape this program does not know, as it came
  };
  for (const auto& c : cases) EXPECT_EQ(found_text(Ordered::parse(c.json)), c.text) << c.json;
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
