// What the page reader makes of a reading: the marks a page sets, or why a
// page that is up cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "app/page_reader.h"

namespace fennick {
namespace {

using Json = nlohmann::json;

// Null for an argument stands for a mark the page does not carry. The two default texts belong to
// the row "os", so a case can name just an id and a status.
Json row(Json id, Json status, Json feature = "Betriebssystem", Json requirement = "Windows 11") {
  return {{"id", std::move(id)},
          {"status", std::move(status)},
          {"feature", std::move(feature)},
          {"requirement", std::move(requirement)}};
}

// The run document a page publishes with `rows`: each row's id and status,
// nothing found and no error.
std::string run_of(const Json& rows) {
  // Started as an array, not left null, so that a reading without rows still publishes {"rows":[]}
  // and not {"rows":null}.
  Json entries = Json::array();
  for (const Json& r : rows) {
    // A row that is no object is left out, since looking up a key in a constant JSON string
    // throws. A status other than "met", null included, becomes false.
    if (r.is_object()) entries.push_back({{"id", r["id"]}, {"status", r["status"] == "met"}, {"found", nullptr}});
  }
  return Json{{"rows", entries}}.dump();
}

Json reading(Json screen, Json rows = Json::array(), bool start = false, Json buttons = Json::array()) {
  // Built before the return statement, which moves rows away. Run and overview then come from the
  // same rows and agree unless with_run replaces the run.
  const std::string run = run_of(rows);
  return {{"screen", std::move(screen)}, {"run", run},
          {"heading", "Überschrift"},    {"start", start},
          {"buttons", buttons},          {"rows", std::move(rows)}};
}

// Swaps the run of a finished reading, so that a case can make it disagree with the overview. Null
// stands for a missing mark, a string for the text the mark holds.
Json with_run(Json read, Json run) {
  read["run"] = std::move(run);
  return read;
}

TEST(PageReader, ReadsTheMarks) {
  // The run document in another order than the overview: rows go by id.
  const Json read =
      with_run(reading("failed", Json::array({row("os", "met"), row("vmrc", "unmet", "VMRC", "VMware <b>")})),
               R"({"rows":[{"id":"vmrc","status":false,"found":null,"error":"Zugriff verweigert"},)"
               R"({"id":"os","status":true,"found":{"platform":"Windows","platform_version":"15.0.0"},"error":7}]})");
  const Result<ShownPage> page = shown_page(read);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page.value().screen, "failed");
  EXPECT_EQ(page.value().heading, "Überschrift");
  EXPECT_FALSE(page.value().offers_start);
  ASSERT_EQ(page.value().rows.size(), 2u);
  // The rows come out in the overview's order: os is first although the run document lists vmrc
  // first.
  EXPECT_EQ(page.value().rows[0].id, "os");
  EXPECT_TRUE(page.value().rows[0].met);
  EXPECT_EQ(page.value().rows[1].id, "vmrc");
  EXPECT_EQ(page.value().rows[1].feature, "VMRC");
  // The angle brackets come through as they stand, neither stripped nor escaped.
  EXPECT_EQ(page.value().rows[1].requirement, "VMware <b>");
  EXPECT_FALSE(page.value().rows[1].met);
  // What each row found, member order kept; an error that is no text is none.
  EXPECT_EQ(page.value().rows[0].found.dump(), R"({"platform":"Windows","platform_version":"15.0.0"})");
  EXPECT_TRUE(page.value().rows[0].error.is_null());
  EXPECT_TRUE(page.value().rows[1].found.is_null());
  EXPECT_EQ(page.value().rows[1].error, "Zugriff verweigert");

  // The braces make a JSON array of one text, the form buttons has in a reading. The same button
  // without the start mark is an error further down.
  const Result<ShownPage> start = shown_page(reading("start", Json::array(), true, {"Jetzt check starten"}));
  ASSERT_TRUE(start) << start.error();
  EXPECT_TRUE(start.value().offers_start);
}

TEST(PageReader, NothingRenderedYetIsNoError) {
  // The second reading has nothing but its screen key, so an empty screen must be accepted without
  // the other marks. A null screen is different: that is an error below.
  for (const Json& read : {reading(""), Json{{"screen", ""}}}) {
    const Result<ShownPage> page = shown_page(read);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page.value().screen, "");
    EXPECT_FALSE(page.value().offers_start);
  }
  // Still loading, the start screen waits for its button without one.
  EXPECT_TRUE(shown_page(reading("start")));
}

// A row listed twice and a row that is a bare string are reported as faults of the overview,
// although the run built from them is affected too. A run with one entry but another id disagrees
// on the row, while a run with an extra entry lists other rows. A null status and an unknown
// wording get the same message.
TEST(PageReader, APageUpWithoutItsMarksCannotBeRead) {
  const struct {
    const char* what;
    Json read;
    // The text after the common prefix, which the loop puts in front before comparing.
    std::string error;
  } cases[] = {
      {"no reading", Json(), "the reading is no object"},
      {"no screen mark", reading(nullptr), "the check carries no data-screen mark"},
      {"an unknown screen", reading("done"), "data-screen names no screen this program knows: \"done\""},
      {"an unmarked start button", reading("start", Json::array(), false, {"Jetzt check starten"}),
       "the start screen shows a button, but none marked data-action=\"start\""},
      {"a row without its id", reading("passed", Json::array({row(nullptr, "met")})),
       "an overview row carries no data-row mark"},
      {"a row not in rows.json", reading("passed", Json::array({row("colour", "met")})),
       "the overview row \"colour\" is not one of rows.json"},
      {"a row without its status", reading("passed", Json::array({row("os", nullptr)})),
       "the overview row \"os\" carries no data-status of \"met\" or \"unmet\""},
      {"a status of the old wording", reading("passed", Json::array({row("os", "erreicht")})),
       "the overview row \"os\" carries no data-status of \"met\" or \"unmet\""},
      {"a row without its feature cell", reading("failed", Json::array({row("os", "met", nullptr)})),
       "the overview row \"os\" marks no feature cell"},
      {"a row without its requirement cell",
       reading("failed", Json::array({row("os", "met", "Betriebssystem", nullptr)})),
       "the overview row \"os\" marks no requirement cell"},
      {"a row twice", reading("failed", Json::array({row("os", "met"), row("os", "unmet")})),
       "the overview row \"os\" shows twice"},
      {"a result without rows", reading("passed"), "the passed screen shows no marked overview rows"},
      {"a row that is no object", reading("failed", Json::array({"os"})), "an overview row is no object"},
      {"a result without its run", with_run(reading("failed", Json::array({row("os", "met")})), nullptr),
       "the failed screen carries no data-run mark"},
      {"a run that is no JSON", with_run(reading("passed", Json::array({row("os", "met")})), "{rows:"),
       "data-run holds no run document"},
      {"a run without rows", with_run(reading("passed", Json::array({row("os", "met")})), R"({"rows":{}})"),
       "data-run holds no run document"},
      {"a run of other rows",
       with_run(reading("passed", Json::array({row("os", "met")})), R"({"rows":[{"id":"seb","status":true}]})"),
       "the run document and the overview disagree on the row \"os\""},
      {"a run of more rows",
       with_run(reading("passed", Json::array({row("os", "met")})),
                R"({"rows":[{"id":"os","status":true},{"id":"seb","status":true}]})"),
       "the run document and the overview list other rows"},
      {"a run with another status",
       with_run(reading("failed", Json::array({row("os", "unmet")})), R"({"rows":[{"id":"os","status":true}]})"),
       "the run document and the overview disagree on the row \"os\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<ShownPage> page = shown_page(c.read);
    // Ends the whole test at the first case that reads without an error, because error() below
    // needs a failure; the trace names the case.
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), "the page cannot be read: " + c.error);
  }
}

}  // namespace
}  // namespace fennick
