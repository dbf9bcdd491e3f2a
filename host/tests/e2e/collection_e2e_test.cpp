// An administrator's collection: fennick-check run as a login script runs it
// on each machine, its document written into one shared folder, then read
// back. The built program as a process, with the real headless Chromium.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "platform/machine.h"
#include "unit/temporary_folder.h"

namespace fennick::e2e {
namespace {

namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;

const std::string kCheck = std::string(FENNICK_BINARY_DIR) + "/host/fennick-check";
constexpr char kSystemPath[] = "/usr/local/bin:/usr/bin:/bin";
constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kCsvHeader[] = "id,feature,requirement,status,found,error,machine,time\r\n";

ProcessOutput run_check(const std::vector<std::string>& args, const std::string& path = kSystemPath) {
  const std::string old = std::getenv("PATH");
  ::setenv("PATH", path.c_str(), 1);
  NativeSystem system;
  auto r = system.run_hidden(kCheck, args);
  ::setenv("PATH", old.c_str(), 1);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : ProcessOutput{};
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void expect_this_machine(const Ordered& doc) {
  const Machine machine = this_machine();
  ASSERT_FALSE(machine.name.empty());
  EXPECT_EQ(doc["machine"]["name"], machine.name) << doc.dump();
  EXPECT_EQ(doc["machine"]["os"], machine.os) << doc.dump();
  EXPECT_EQ(doc["machine"]["os_version"], machine.os_version) << doc.dump();
}

// Without a browser the check cannot run, and every form says so: the JSON
// document with the reason in plain words, the CSV as its header, the file
// as on standard output. The technical reason stays on standard error.
TEST(Collection, ACheckThatCannotRunStillGivesItsDocument) {
  const std::string plain = "Chromium, the web engine the check runs in, is not installed";
  const std::string technical =
      "fennick-check: could not run: no Chromium browser found on PATH (looked for chromium, chromium-browser, "
      "google-chrome, google-chrome-stable)\n";
  const ProcessOutput json = run_check({"--json"}, "/nonexistent");
  EXPECT_EQ(json.exit_code, 2u);
  EXPECT_EQ(json.err, technical);
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << json.out;
  const Ordered doc = Ordered::parse(json.out);
  EXPECT_EQ(doc["schema"], 1);
  EXPECT_TRUE(doc["passed"].is_null());
  EXPECT_EQ(doc["error"], plain);
  EXPECT_EQ(doc["rows"], Ordered::array());
  expect_this_machine(doc);

  const ProcessOutput csv = run_check({"--csv"}, "/nonexistent");
  EXPECT_EQ(csv.exit_code, 2u);
  EXPECT_EQ(csv.out, std::string(kBom) + kCsvHeader);
  EXPECT_EQ(csv.err, technical);

  // The table has nothing to show: standard output stays empty.
  const ProcessOutput table = run_check({}, "/nonexistent");
  EXPECT_EQ(table.exit_code, 2u);
  EXPECT_EQ(table.out, "");

  testing::TemporaryFolder share("fennick-share");  // the folder the machines write into
  const fs::path file = share.dir / (this_machine().name + ".json");
  const ProcessOutput written = run_check({"--output", file.string()}, "/nonexistent");
  EXPECT_EQ(written.exit_code, 2u);
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, technical);
  const Ordered from_file = Ordered::parse(file_text(file));
  EXPECT_EQ(from_file["error"], plain);
  EXPECT_EQ(from_file["machine"], doc["machine"]);
  EXPECT_EQ(share.names(), std::vector<std::string>{file.filename().string()});
}

// Two runs on this machine (the check runs and fails here: no Windows), one
// writing JSON and one CSV into the share; then both read back as a
// collector reads them.
TEST(Collection, RunsWriteTheirDocumentsIntoTheShareAndNothingElse) {
  testing::TemporaryFolder share("fennick-share");  // the folder the machines write into
  const std::string name = this_machine().name;
  const fs::path json_file = share.dir / (name + ".json");
  const fs::path csv_file = share.dir / (name + ".csv");
  std::ofstream(json_file) << "the report of an earlier day";

  const ProcessOutput json = run_check({"--output", json_file.string()});
  EXPECT_EQ(json.exit_code, 1u) << json.err;
  EXPECT_EQ(json.out, "");
  EXPECT_EQ(json.err, "");
  const ProcessOutput csv = run_check({"--csv", "--quiet", "--output=" + csv_file.string()});
  EXPECT_EQ(csv.exit_code, 1u) << csv.err;
  EXPECT_EQ(csv.out, "");
  EXPECT_EQ(csv.err, "");
  // No temporary file is left beside them.
  EXPECT_EQ(share.names(), (std::vector<std::string>{name + ".csv", name + ".json"}));

  const std::string text = file_text(json_file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  const Ordered doc = Ordered::parse(text);
  EXPECT_EQ(doc["passed"], false);
  EXPECT_TRUE(doc["error"].is_null());
  ASSERT_EQ(doc["rows"].size(), 11u);
  expect_this_machine(doc);

  // The CSV: a byte-order mark, the header, one CRLF line per row in the
  // document's order, Geräte ID in UTF-8.
  const std::string table = file_text(csv_file);
  ASSERT_TRUE(table.starts_with(std::string(kBom) + kCsvHeader)) << table;
  std::vector<std::string> lines;
  for (std::size_t at = 3; at < table.size();) {
    const std::size_t end = table.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without CRLF: " << table.substr(at);
    lines.push_back(table.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 12u) << table;
  for (std::size_t i = 0; i < 11; ++i) {
    const Ordered& row = doc["rows"][i];
    EXPECT_TRUE(lines[i + 1].starts_with(row["id"].get<std::string>() + "," + row["feature"].get<std::string>() + "," +
                                         row["requirement"].get<std::string>() + ","))
        << lines[i + 1];
    // Whose line it is and when, as the JSON document says it.
    static const std::regex kWhoAndWhen(".*," + name + ",[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    EXPECT_TRUE(std::regex_match(lines[i + 1], kWhoAndWhen)) << lines[i + 1];
  }
  EXPECT_NE(table.find("\r\ndevice_id,Geräte ID,"), std::string::npos) << table;
  EXPECT_NE(table.find(",false,\"{\"\"platform\"\":"), std::string::npos) << table;  // found as JSON text
}

// A file that cannot be written is said at once, before any check, with the
// system's reason; nothing reaches standard output.
TEST(Collection, AnOutputThatCannotBeWrittenIsExit2WithTheReason) {
  testing::TemporaryFolder share("fennick-share");  // the folder the machines write into
  std::ofstream(share.dir / "a-file") << "x";
  struct Case {
    fs::path path;
    std::string reason;
  };
  const Case cases[] = {
      {share.dir / "missing" / "PC.json", "No such file or directory (os error 2)"},
      {share.dir / "a-file" / "PC.json", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    const ProcessOutput r = run_check({"--json", "--output", c.path.string()});
    EXPECT_EQ(r.exit_code, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fennick-check: could not run: cannot write to the folder of " + c.path.string() + ": " +
                         c.reason + "\n");
  }
  EXPECT_EQ(share.names(), std::vector<std::string>{"a-file"});
}

// The window program reads no arguments; without a display it names the
// program that does the same check without one.
TEST(Collection, TheWindowWithoutADisplayPointsToTheCheck) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* name : names) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  NativeSystem system;
  const auto r = system.run_hidden(std::string(FENNICK_BINARY_DIR) + "/host/fennick", {"--json"});
  for (const auto& [name, value] : saved) ::setenv(name, value.c_str(), 1);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().exit_code, 1u);
  EXPECT_EQ(r.value().out, "");
  EXPECT_EQ(r.value().err,
            "An error occurred while running the application: no display to open the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set); without one, fennick-check runs the same check in the terminal\n");
}

}  // namespace
}  // namespace fennick::e2e
