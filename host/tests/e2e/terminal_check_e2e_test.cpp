// fennick-check without arguments: the real page, pressed and read headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "app/terminal_check.h"
#include "check_rows.h"  // generated from the page's rows.json
#include "platform/machine.h"
#include "platform/program.h"
#include "e2e/harness.h"
#include "version.h"

namespace fennick::e2e {
namespace {

struct CheckRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the terminal check in-process on a described laptop.
CheckRun check_laptop(const Laptop& laptop, ReportFormat format, std::vector<std::string> early_scripts = {},
                      std::chrono::milliseconds start_timeout = 30s, bool windows_tools = true) {
  TestSystem system;
  system.registry_keys = laptop.registry_keys;
  system.memory = laptop.memory;
  system.disk = laptop.disk;
  CommandTable table(system);
  const testing::ScopedEnvironment path("PATH", windows_tools ? path_with_fakes() : "/usr/bin:/bin");
  // The check's engine is told what the laptop is before its first document.
  DevToolsTap devtools;
  devtools.before_navigation(laptop_setup(laptop, std::move(early_scripts)));
  const testing::ScopedEnvironment tapped("PATH", devtools.search_path());

  TerminalCheckOptions options;
  options.format = format;
  options.start_timeout = start_timeout;
  options.handler = command_handler(table);
  std::ostringstream out, err;
  CheckRun run;
  run.status = run_terminal_check(options, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(TerminalCheck, PassingLaptopAsJson) {
  const CheckRun run = check_laptop(Laptop{}, ReportFormat::kJson);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const auto doc = nlohmann::ordered_json::parse(run.out);
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schema", "version", "time", "machine", "passed", "error", "rows"}));
  EXPECT_EQ(doc["schema"], 1);
  EXPECT_EQ(doc["version"], FENNICK_VERSION);
  EXPECT_TRUE(std::regex_match(doc["time"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_EQ(doc["passed"], true);
  EXPECT_TRUE(doc["error"].is_null()) << doc["error"];
  const Machine machine = this_machine();
  EXPECT_EQ(
      doc["machine"].dump(),
      nlohmann::ordered_json({{"name", machine.name}, {"os", machine.os}, {"os_version", machine.os_version}}).dump());
  // One line, as a collector that keeps the last line wants it.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  EXPECT_TRUE(run.out.ends_with("}\n"));
  ASSERT_EQ(doc["rows"].size(), 11u);
  const auto& device = doc["rows"][1];
  EXPECT_EQ(device.dump(), R"({"id":"device_id","feature":"Geräte ID","requirement":"b1de6ae5e506a9de","status":true,)"
                           R"("found":"b1de6ae5e506a9de","error":null})");
  for (const auto& row : doc["rows"]) EXPECT_EQ(row["status"], true) << row.dump();
  // The real page's rows, each recognised: page and program read one list.
  std::vector<std::string> ids, listed;
  for (const auto& row : doc["rows"]) ids.push_back(row["id"].is_string() ? row["id"].get<std::string>() : "?");
  for (const CheckRowInfo& row : kCheckRows) listed.emplace_back(row.id);
  EXPECT_EQ(ids, listed);
  EXPECT_EQ(listed, (std::vector<std::string>{"os", "device_id", "architecture", "processor", "cores", "memory", "disk",
                                              "wifi", "seb", "vmrc", "benchmark"}));

  // What was found, from the same run: the fake tools' and the test system's answers,
  // the emulated engine's hints and processor count, the loop's own count.
  std::map<std::string, nlohmann::ordered_json> found;
  for (const auto& row : doc["rows"]) found[row["feature"]] = row["found"];
  EXPECT_EQ(found["Betriebssystem"].dump(), R"({"platform":"Windows","platform_version":"15.0.0"})");
  EXPECT_EQ(found["Architektur"].dump(), R"({"architecture":"x86","bitness":null})");
  EXPECT_EQ(found["Prozessor"], true);
  EXPECT_EQ(found["Prozessorkerne"], 8);
  EXPECT_EQ(found["Arbeitsspeicher"].dump(), R"({"total_kib":16777216,"free_kib":8388608})");
  EXPECT_EQ(found["Massenspeicher"].dump(), R"({"total_kib":250000000,"free_kib":120000000})");
  EXPECT_EQ(found["Netzwerk"], true);
  EXPECT_EQ(found["SEB"], true);
  EXPECT_EQ(found["VMRC"], true);
  EXPECT_EQ(found["Benchmark"], kFastPasses);
}

TEST(TerminalCheck, CommandsThatFailAreFoundAsNothingButTheIdentifiersReason) {
  Laptop laptop;
  laptop.registry_keys.clear();
  // The one run on the engine's real clock: the loop is wired and counts,
  // whatever this machine's speed makes of the row.
  laptop.benchmark_step_log2 = 0;
  // No PowerShell and no command interpreter on this machine's PATH.
  const CheckRun run = check_laptop(laptop, ReportFormat::kJson, {}, 30s, /*windows_tools=*/false);
  ASSERT_EQ(run.status, 1) << run.err << run.out;
  const auto doc = nlohmann::ordered_json::parse(run.out);
  std::map<std::string, nlohmann::ordered_json> found;
  for (const auto& row : doc["rows"]) found[row["feature"]] = row["found"];
  EXPECT_TRUE(found["Prozessor"].is_null()) << found["Prozessor"];
  EXPECT_TRUE(found["Netzwerk"].is_null()) << found["Netzwerk"];
  EXPECT_TRUE(found["SEB"].is_null()) << found["SEB"];
  EXPECT_EQ(found["VMRC"], false);  // the registry answers even without the tools
  EXPECT_TRUE(found["Geräte ID"].is_null()) << found["Geräte ID"];
  std::map<std::string, nlohmann::ordered_json> errors;
  for (const auto& row : doc["rows"]) errors[row["id"]] = row["error"];
  EXPECT_EQ(errors["device_id"], std::string(kProgramNotFound));
  EXPECT_EQ(errors["wifi"], std::string(kProgramNotFound));
  EXPECT_TRUE(errors["vmrc"].is_null());
  EXPECT_EQ(found["Arbeitsspeicher"].dump(), R"({"total_kib":16777216,"free_kib":8388608})");
  ASSERT_TRUE(found["Benchmark"].is_number_unsigned()) << found["Benchmark"];
  EXPECT_GT(found["Benchmark"].get<std::uint64_t>(), 0u);
}

TEST(TerminalCheck, FailingLaptopAsTable) {
  Laptop laptop;
  laptop.env.clear();
  laptop.registry_keys.clear();
  const CheckRun run = check_laptop(laptop, ReportFormat::kTable);
  ASSERT_EQ(run.status, 1) << run.err << run.out;
  std::istringstream lines(run.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 15u) << run.out;  // header, rule, eleven rows, blank, verdict
  EXPECT_EQ(rows[0].rfind("Prüfung", 0), 0u);
  EXPECT_TRUE(rows[0].ends_with("  Gefunden")) << rows[0];
  EXPECT_EQ(rows[2].rfind("Betriebssystem", 0), 0u);
  EXPECT_TRUE(rows[2].ends_with("  erreicht        Windows 15.0.0")) << rows[2];
  EXPECT_EQ(rows[11].rfind("VMRC", 0), 0u);
  EXPECT_TRUE(rows[11].ends_with("  nicht erreicht  nein")) << rows[11];
  EXPECT_TRUE(rows[7].ends_with("  erreicht        16,0 GiB (8,0 GiB frei)")) << rows[7];
  EXPECT_TRUE(rows[3].ends_with("  erreicht        b1de6ae5e506a9de")) << rows[3];
  EXPECT_TRUE(rows[12].ends_with("  erreicht        2047999")) << rows[12];
  EXPECT_EQ(rows[14], "Dein Gerät erfüllt leider nicht alle Anforderungen 😮");
  // Aligned: every row's status starts in the same column as the header's.
  const auto column = [](const std::string& s, std::size_t bytes) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes; ++i) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    return n;
  };
  const std::size_t status_column = column(rows[0], rows[0].find("Status"));
  const std::size_t found_column = column(rows[0], rows[0].find("Gefunden"));
  for (int i = 2; i <= 12; ++i) {
    const std::size_t at = rows[i].find("erreicht");
    const bool failed = rows[i].compare(at - 6, 6, "nicht ") == 0;
    EXPECT_EQ(column(rows[i], failed ? at - 6 : at), status_column) << rows[i];
    EXPECT_EQ(column(rows[i], at + 8 + (failed ? 2 : 8)), found_column) << rows[i];
  }
}

TEST(TerminalCheck, NoClientHintsMeansItCannotRun) {
  // Said as soon as the page is up, not when the wait for the button runs out.
  const CheckRun run = check_laptop(
      Laptop{}, ReportFormat::kTable,
      {"Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => undefined, configurable: true });"},
      120s);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "fennick-check: could not run: no start button: the engine offers no client hints\n");
}

// The real page with marks taken off as the page renders them (before any
// reading sees them): `attribute` removed from every element that has it.
std::string without(const std::string& attribute) {
  return "new MutationObserver(() => document.querySelectorAll('[" + attribute +
         "]').forEach((e) => "
         "e.removeAttribute('" +
         attribute +
         "'))).observe(document, { subtree: true, childList: true, "
         "attributes: true });";
}

TEST(TerminalCheck, APageWithoutItsMarksCannotBeRead) {
  const struct {
    const char* removed;
    const char* reason;
  } cases[] = {
      {"data-screen", "the check carries no data-screen mark"},
      {"data-action", "the start screen shows a button, but none marked data-action=\"start\""},
      {"data-status", "the overview row \"os\" carries no data-status of \"met\" or \"unmet\""},
      {"data-row", "an overview row carries no data-row mark"},
      {"data-run", "the passed screen carries no data-run mark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed);
    const CheckRun run = check_laptop(Laptop{}, ReportFormat::kTable, {without(c.removed)}, 10s);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("fennick-check: could not run: the page cannot be read: ") + c.reason + "\n");
  }
}

// Neither its look nor its wording is what the check goes by: with every class
// gone and each heading reworded, a passing laptop still passes, row by row.
TEST(TerminalCheck, ReadsThePageByItsMarksAlone) {
  const std::string restyled =
      "new MutationObserver(() => { document.querySelectorAll('main [class]').forEach((e) => "
      "e.removeAttribute('class')); document.querySelectorAll('main h1, main h2').forEach((h) => { "
      "if (!h.dataset.reworded) { h.dataset.reworded = '1'; h.prepend('Neu: '); } }); })"
      ".observe(document, { subtree: true, childList: true, attributes: true });";
  const CheckRun run = check_laptop(Laptop{}, ReportFormat::kJson, {restyled});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const auto doc = nlohmann::ordered_json::parse(run.out);
  ASSERT_EQ(doc["rows"].size(), std::size(kCheckRows));
  for (const auto& row : doc["rows"]) EXPECT_EQ(row["status"], true) << row.dump();
}

// A page that goes back to its start screen after running, as the real page
// does when a reading it cannot do without is missing (here the client hints,
// which the engine gives for the start button and then refuses for the run):
// the check could not run, and says so, with no rows.
TEST(TerminalCheck, APageBackOnItsStartScreenAfterRunningEndedTheCheckWithoutResults) {
  const std::string hints_once =
      "(() => { const data = navigator.userAgentData; if (!data) return; const proto = Object.getPrototypeOf(data); "
      "const first = proto.getHighEntropyValues; let calls = 0; proto.getHighEntropyValues = function (names) { "
      "return ++calls === 1 ? first.call(this, names) : Promise.reject(new Error('no hints')); }; })();";
  const CheckRun run = check_laptop(Laptop{}, ReportFormat::kJson, {hints_once});
  ASSERT_EQ(run.status, 2) << run.err << run.out;
  const auto doc = nlohmann::ordered_json::parse(run.out);
  EXPECT_TRUE(doc["passed"].is_null());
  EXPECT_EQ(doc["error"], "the page ended the check without results");
  EXPECT_EQ(doc["rows"], nlohmann::ordered_json::array());
  EXPECT_NE(run.err.find("fennick-check: could not run: the page ended the check without results (no client hints, "
                         "memory or disk answer)"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace fennick::e2e
