// What an administrator collects from many machines: the JSON document in
// one line, also for a check that could not run, the CSV table, the machine
// it came from, and the file written whole or not at all.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/check_report.h"
#include "platform/file_output.h"
#include "platform/machine.h"
#include "temporary_folder.h"

namespace fennick {
namespace {

using Ordered = nlohmann::ordered_json;
namespace fs = std::filesystem;

const Machine kMachine{"PC-07", "Windows", "10.0.22631"};

CheckOutcome two_rows() {
  CheckOutcome outcome;
  outcome.passed = false;
  outcome.rows = {{"memory", "Arbeitsspeicher", "Mindestens 16GB", true,
                   Ordered{{"total_kib", 16777216u}, {"free_kib", 8388608u}}, nullptr},
                  {"device_id", "Geräte ID", "b1de6ae5e506a9de", true, nullptr, "program not found"}};
  return outcome;
}

TEST(FleetReport, JsonDocumentsAreOneLineWithTheMachineAndTheError) {
  struct Case {
    const char* name;
    CheckDocument document;
    std::string text;
  };
  const Case cases[] = {
      {"completed",
       {"1.0.0", "2026-12-15T08:00:00Z", kMachine, two_rows(), {}},
       R"({"schema":1,"version":"1.0.0","time":"2026-12-15T08:00:00Z",)"
       R"("machine":{"name":"PC-07","os":"Windows","os_version":"10.0.22631"},"passed":false,"error":null,"rows":[)"
       R"({"id":"memory","feature":"Arbeitsspeicher","requirement":"Mindestens 16GB","status":true,)"
       R"("found":{"total_kib":16777216,"free_kib":8388608},"error":null},)"
       R"({"id":"device_id","feature":"Ger\u00e4te ID","requirement":"b1de6ae5e506a9de","status":true,)"
       R"("found":null,"error":"program not found"}]})"
       "\n"},
      {"could not run",
       {"1.0.0", "2026-12-15T08:00:00Z", kMachine, std::nullopt, "Chromium ist nötig"},
       R"({"schema":1,"version":"1.0.0","time":"2026-12-15T08:00:00Z",)"
       R"("machine":{"name":"PC-07","os":"Windows","os_version":"10.0.22631"},)"
       R"("passed":null,"error":"Chromium ist n\u00f6tig","rows":[]})"
       "\n"},
      // What the system would not say is null, not an empty text.
      {"nameless machine",
       {"1.0.0", "t", Machine{"", "Linux", ""}, std::nullopt, "x"},
       R"({"schema":1,"version":"1.0.0","time":"t","machine":{"name":null,"os":"Linux","os_version":null},)"
       R"("passed":null,"error":"x","rows":[]})"
       "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_json(c.document), c.text) << c.name;
  }
}

TEST(FleetReport, CsvIsRfc4180WithAByteOrderMarkAndFoundAsJson) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string header = "id,feature,requirement,status,found,error,machine,time\r\n";
  EXPECT_EQ(format_csv({"1.0.0", "2026-12-15T08:00:00Z", kMachine, std::nullopt, "x"}), bom + header);
  CheckOutcome outcome = two_rows();
  outcome.rows.push_back({"", "Neu, \"zwei\"", "Zeile\neins", false, "b1de", nullptr});
  // Every line names the computer and the time, a name that needs quoting quoted.
  EXPECT_EQ(format_csv({"1.0.0", "2026-12-15T08:00:00Z", Machine{"PC,07", "Windows", "10"}, outcome, {}}),
            bom + header +
                "memory,Arbeitsspeicher,Mindestens 16GB,true,"
                "\"{\"\"total_kib\"\":16777216,\"\"free_kib\"\":8388608}\",,\"PC,07\",2026-12-15T08:00:00Z\r\n"
                "device_id,Geräte ID,b1de6ae5e506a9de,true,null,program not found,\"PC,07\",2026-12-15T08:00:00Z\r\n"
                ",\"Neu, \"\"zwei\"\"\",\"Zeile\neins\",false,\"\"\"b1de\"\"\",,\"PC,07\",2026-12-15T08:00:00Z\r\n");
}

TEST(FleetReport, CsvFieldsAreQuotedWhereTheyMustBeAndNeverAFormula) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a=b", "a=b"},
      {"Ger\xc3\xa4t", "Ger\xc3\xa4t"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(csv_field(text), field) << text;
}

TEST(FleetReport, VersionTriplesOfReleaseTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"6.1.0-18-amd64", "6.1.0"},
      {"5.15.153.1-microsoft-standard-WSL2", "5.15.153"},
      {"5.15", "5.15.0"},
      {"6", "6.0.0"},
      {"6.8.0.", "6.8.0"},
      {"4.19-rc1", "4.19.0"},
      {"", ""},
      {"v6.1", ""},
  };
  for (const auto& [release, triple] : cases) EXPECT_EQ(version_triple(release), triple) << release;
}

TEST(FleetReport, OsReleaseValuesAsAShellReadsThem) {
  const std::string text =
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID=\"12\"\r\n"
      "PRETTY_NAME_X=wrong\n"
      "PRETTY_NAME='Debian \"12\" $x'\n"
      "ID=debian\n"
      "HOME_URL=\"https://a/\\\"b\\\\\\$c\"\n"
      "EMPTY=\n";
  const std::pair<const char*, const char*> cases[] = {
      {"NAME", "Debian GNU/Linux"},
      {"VERSION_ID", "12"},
      {"PRETTY_NAME", "Debian \"12\" $x"},
      {"ID", "debian"},
      {"HOME_URL", "https://a/\"b\\$c"},
      {"EMPTY", ""},
      {"VERSION", ""},
      {"NAM", ""},
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(os_release_value(text, key), value) << key;
}

#ifndef _WIN32

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FleetReport, AnOutputFileAppearsWholeUnderItsNameAndReplacesAnOlderOne) {
  testing::TemporaryFolder folder("fennick-output");
  const fs::path target = folder.dir / "PC-07.json";
  std::ofstream(target) << "old";
  auto file = FileOutput::open(target.string());
  ASSERT_TRUE(file.ok()) << file.error();
  // Until the rename, readers see the old report and a temporary file beside it.
  const std::string temporary = fs::path(file.value().temporary_path()).filename().string();
  EXPECT_TRUE(temporary.starts_with("PC-07.json.fennick-") && is_output_temporary(temporary)) << temporary;
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"PC-07.json", temporary}));
  EXPECT_EQ(file_text(target), "old");
  ASSERT_TRUE(file.value().commit("{\"new\":1}\n").ok());
  EXPECT_EQ(file_text(target), "{\"new\":1}\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PC-07.json"});
  // The mode a file made by this user gets, not the temporary file's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(target).permissions()), 0666 & ~mask);
  EXPECT_FALSE(file.value().commit("again").ok());
}

TEST(FleetReport, AnOutputNeverWrittenLeavesNothing) {
  testing::TemporaryFolder folder("fennick-output");
  {
    auto file = FileOutput::open((folder.dir / "PC-07.json").string());
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(folder.names().size(), 1u);
  }
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

TEST(FleetReport, AnOutputThatCannotBeWrittenSaysWhy) {
  testing::TemporaryFolder folder("fennick-output");
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {folder.dir / "missing" / "PC-07.json", "cannot write to the folder of " +
                                                  (folder.dir / "missing" / "PC-07.json").string() +
                                                  ": No such file or directory (os error 2)"},
      {"", "no file name given"},
  };
  for (const auto& c : cases) {
    const auto file = FileOutput::open(c.path.string());
    ASSERT_FALSE(file.ok()) << c.path;
    EXPECT_EQ(file.error(), c.error);
  }
  // A folder under the name is refused before anything is made.
  fs::create_directories(folder.dir / "taken.json" / "inside");
  const auto refused = FileOutput::open((folder.dir / "taken.json").string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "cannot write " + (folder.dir / "taken.json").string() + ": it is a folder, not a file");
  // One that comes later makes the rename fail, which takes its temporary file along.
  auto file = FileOutput::open((folder.dir / "later.json").string());
  ASSERT_TRUE(file.ok()) << file.error();
  fs::create_directories(folder.dir / "later.json" / "inside");
  const std::string temporary = file.value().temporary_path();
  const auto written = file.value().commit("x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "cannot rename " + temporary + " to " + (folder.dir / "later.json").string() +
                                 ": Is a directory (os error 21)");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"later.json", "taken.json"}));
}

// What a killed run left is removed by the next one into the folder: a
// temporary file nobody holds. One a running check holds, one that is
// not a plain file, and every name of another shape stay.
TEST(FleetReport, AnOutputSweepsTheTemporaryFilesNobodyHolds) {
  testing::TemporaryFolder folder("fennick-output");
  for (const char* name :
       {"PC-01.json.fennick-a1B2c3.tmp", "PC-02.csv.fennick-zzzzzz.tmp", "PC-03.json.fennick-held00.tmp", "notes.tmp",
        "PC-04.json.fennick-abc.tmp", "PC-05.json.fennick-ab_cd!.tmp", "PC-06.json.tmp", ".fennick-abcdef.tmp"}) {
    std::ofstream(folder.dir / name) << "left";
  }
  fs::create_directories(folder.dir / "PC-07.json.fennick-folder.tmp");
  std::ofstream(folder.dir / "elsewhere") << "kept";
  fs::create_symlink(folder.dir / "elsewhere", folder.dir / "PC-08.json.fennick-linked.tmp");
  const int held = ::open((folder.dir / "PC-03.json.fennick-held00.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  {
    auto file = FileOutput::open((folder.dir / "PC-09.json").string());
    ASSERT_TRUE(file.ok()) << file.error();
    // A second run's sweep leaves the first one's file alone: it is held.
    auto second = FileOutput::open((folder.dir / "PC-10.json").string());
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(fs::exists(file.value().temporary_path()));
    ASSERT_TRUE(file.value().commit("{}").ok());
  }
  ::close(held);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{
                                ".fennick-abcdef.tmp", "PC-03.json.fennick-held00.tmp", "PC-04.json.fennick-abc.tmp",
                                "PC-05.json.fennick-ab_cd!.tmp", "PC-06.json.tmp", "PC-07.json.fennick-folder.tmp",
                                "PC-08.json.fennick-linked.tmp", "PC-09.json", "elsewhere", "notes.tmp"}));
  EXPECT_EQ(file_text(folder.dir / "elsewhere"), "kept");
}

TEST(FleetReport, ThisMachineIsReadFromTheSystem) {
  const Machine machine = this_machine();
  std::string host = file_text("/proc/sys/kernel/hostname");
  while (!host.empty() && host.back() == '\n') host.pop_back();
  EXPECT_EQ(machine.name, host);
  std::string release = file_text("/proc/sys/kernel/osrelease");
  EXPECT_EQ(machine.os_version, version_triple(release));
  EXPECT_TRUE(machine.os_version.find_first_not_of("0123456789.") == std::string::npos) << machine.os_version;
  std::string os_release = file_text("/etc/os-release");
  if (os_release.empty()) os_release = file_text("/usr/lib/os-release");
  const std::string pretty = os_release_value(os_release, "PRETTY_NAME");
  EXPECT_EQ(machine.os, pretty.empty() ? "Linux" : pretty);
}

#endif  // _WIN32

}  // namespace
}  // namespace fennick
