// fennick-check.exe's whole check under Wine, against the test engine: the
// engine answers the check's scripts with canned page states in sequence and
// posts the page's seven commands, which the program answers with this
// machine's real probes. What the program prints, its status and the window
// it made are checked here; the profile it ran on in
// terminal_check_profile_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/check_report.h"
#include "app/page_reader.h"
#include "app/settings.h"
#include "probes/command_table.h"
#include "shell/webview2/profile.h"
#include "system/system.h"
#include "platform/win32/wide.h"
#include "terminal_check.h"

namespace fennick {
namespace {

using namespace terminal_check;

constexpr char kNoResults[] =
    "fennick-check: could not run: the page ended the check without results (no client hints, memory or disk answer)";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

bool overlaps(const json& a, const json& b) { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; }

// Nothing of the check's window reaches a screen, the taskbar or the focus,
// while its web view stays visible to the engine.
void expect_out_of_sight(const Started& r) {
  const auto created = r.events("create-controller");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["window_visible"], false);
  for (const char* name : {"create-controller", "navigate", "page"}) {
    SCOPED_TRACE(name);
    const auto events = r.events(name);
    ASSERT_EQ(events.size(), 1u);
    const json& e = events[0];
    EXPECT_NE(e["ex_style"].get<long long>() & WS_EX_TOOLWINDOW, 0);
    EXPECT_FALSE(overlaps(e["window"], e["screen"])) << e.dump();
    EXPECT_EQ(e["foreground"], false);
  }
  const auto visible = r.events("controller-visible");
  ASSERT_FALSE(visible.empty());
  for (const auto& e : visible) EXPECT_EQ(e["value"], true);
  EXPECT_TRUE(r.events("move-focus").empty());
  // Off screen is not covered: the engine's occlusion tracking is off, in the
  // one switch the engine honours.
  const auto entry = r.events("entry");
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry[0]["browser_arguments"],
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion");
}

// The page-reading script and the press went to the engine, the reading first.
void expect_page_read(const Started& r) {
  std::vector<std::string> scripts;
  for (const auto& e : r.events("execute-script")) scripts.push_back(e["script"]);
  const auto read = std::find(scripts.begin(), scripts.end(), std::string(kReadPageScript));
  ASSERT_NE(read, scripts.end());
  const auto press = std::find_if(scripts.begin(), scripts.end(),
                                  [](const std::string& s) { return s.find(kPress) != std::string::npos; });
  ASSERT_NE(press, scripts.end());
  EXPECT_LT(read - scripts.begin(), press - scripts.begin());
}

TEST_F(TerminalCheck, PassedRunPrintsTheJsonDocumentWithWhatWasFound) {
  const Started r =
      check({"--json"}, check_scenario(page_state("passed", "Dein Gerät erfüllt die Anforderungen", true)));
  ASSERT_EQ(r.output.exit_code, 0u) << r.output.err;
  expect_out_of_sight(r);
  expect_page_read(r);
  // Never the window's profile, even while it is free: a temporary one.
  const auto entry = r.events("entry");
  ASSERT_EQ(entry.size(), 1u);
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  EXPECT_TRUE(entry[0]["user_data_folder"].get<std::string>().starts_with(narrow(temp) + "fennick-profile-"))
      << entry[0].dump();

  // ASCII only, so that PowerShell's ConvertFrom-Json, which reads the bytes
  // in the console's code page, sees "Geräte ID" as it is.
  for (const char c : r.output.out) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << r.output.out;
  const json doc = json::parse(r.output.out);
  EXPECT_EQ(doc["schema"], 1);
  EXPECT_EQ(doc["version"], default_settings().version);
  EXPECT_EQ(doc["passed"], true);
  ASSERT_EQ(doc["rows"].size(), kRows.size());
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    EXPECT_EQ(doc["rows"][i]["feature"], kRows[i].first);
    EXPECT_EQ(doc["rows"][i]["id"], kRun[i].first);
    EXPECT_EQ(doc["rows"][i]["requirement"], "Soll " + kRows[i].first);
    EXPECT_EQ(doc["rows"][i]["status"], kRows[i].second);
    // What the page's run document says each row found, and its errors.
    EXPECT_EQ(doc["rows"][i]["found"], kRun[i].second) << kRun[i].first;
    EXPECT_EQ(doc["rows"][i]["error"], kRun[i].first == "disk" ? json(kDiskError) : json()) << kRun[i].first;
  }

  // What the program answered the page: the fake tools' fixed answers (an
  // 11th-generation Intel, a Wi-Fi adapter, the exam browser's service, no
  // VMware in this prefix, the identifier of their address and processor
  // id), and the totals this machine reports. The scenario's calls have the
  // callback ids 101 to 107, in the order of the command table.
  const auto answered = [&r](std::string_view command) {
    const auto names = CommandTable::names();
    const auto at = std::find(names.begin(), names.end(), command);
    EXPECT_NE(at, names.end()) << command;
    return answer_given(r, 101 + static_cast<int>(at - names.begin())).value_or(json("no answer"));
  };
  EXPECT_EQ(answered("check_cpu")["ok"], true);
  const json memory = answered("get_memory_info");
  EXPECT_EQ(memory["total_memory"], r.memory_before.total) << memory;
  ASSERT_TRUE(memory["avail_memory"].is_number_unsigned()) << memory;
  EXPECT_TRUE(testing::free_figure_fits(memory["avail_memory"].get<std::uint64_t>(), r.memory_before.free,
                                        r.memory_after.free, r.memory_before.total / 16));
  const json disk = answered("get_disk_info");
  EXPECT_EQ(disk["total_disk"], r.disk_before.total) << disk;
  ASSERT_TRUE(disk["avail_disk"].is_number_unsigned()) << disk;
  EXPECT_TRUE(testing::free_figure_fits(disk["avail_disk"].get<std::uint64_t>(), r.disk_before.free, r.disk_after.free,
                                        r.disk_before.total / 256));
  EXPECT_EQ(answered("check_wifi_adapter"), true);
  EXPECT_EQ(answered("check_safe_exam_browser"), true);
  EXPECT_EQ(answered("check_vmrc"), false);
  EXPECT_EQ(answered("get_unique_hardware_hash"), "b1de6ae5e506a9de");
}

TEST_F(TerminalCheck, FailedRunPrintsTheTable) {
  const std::string heading = "Dein Gerät erfüllt leider nicht alle Anforderungen";
  const Started r = check({}, check_scenario(page_state("failed", heading, true)));
  EXPECT_EQ(r.output.exit_code, 1u) << r.output.err;
  expect_out_of_sight(r);
  const auto out = lines(r.output.out);
  ASSERT_EQ(out.size(), 2 + kRows.size() + 2) << r.output.out;
  EXPECT_TRUE(out[0].starts_with("Prüfung")) << out[0];
  EXPECT_EQ(out.back(), heading);
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const std::string& line = out[2 + i];
    EXPECT_TRUE(line.starts_with(kRows[i].first)) << line;
    EXPECT_NE(line.find(kRows[i].second ? "  erreicht " : "  nicht erreicht "), std::string::npos) << line;
  }
  EXPECT_NE(out[2].find("Windows 15.0.0"), std::string::npos) << out[2];
  EXPECT_NE(out[3].find("x86, 64 Bit"), std::string::npos) << out[3];
  EXPECT_TRUE(out[2 + 10].ends_with("  1234")) << out[2 + 10];
  // Nothing found because the command failed: the table gives its reason.
  EXPECT_TRUE(out[2 + 5].ends_with(std::string("  ") + kDiskError)) << out[2 + 5];
}

// Starts that end in status 2 with one line saying why.
TEST_F(TerminalCheck, ChecksThatCannotRunSayWhy) {
  struct Case {
    const char* name;
    std::string scenario;
    std::optional<std::wstring> folder;
    std::string reason;  // the last line of the error stream; a prefix when `whole` is false
    bool whole;
    std::string plain;  // the document's "error"
  };
  const Case cases[] = {
      {"no runtime", "", std::nullopt, "fennick-check: could not run: no WebView2 runtime found: ", false,
       "the Microsoft Edge WebView2 Runtime, which the check runs in, is not installed"},
      {"no engine in the named folder", "", engine_folder("nowhere"),
       "fennick-check: could not run: the WebView2 runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER has no usable "
       "engine: no version information in " +
           narrow(engine_folder("nowhere")) + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll: " +
           system_error_text(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)),
       true, "the WebView2 Runtime on this computer cannot be used"},
      {"back on the start screen", check_scenario(page_state("start", "TAVIR - Fennick", false)),
       engine_folder(kCurrentVersion), kNoResults, true, "the page ended the check without results"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Started r = check({"--json"}, c.scenario, c.folder);
    EXPECT_EQ(r.output.exit_code, 2u);
    // Still the one document, on one line, saying why in plain words.
    EXPECT_EQ(lines(r.output.out).size(), 1u) << r.output.out;
    const json doc = json::parse(r.output.out);
    EXPECT_TRUE(doc["passed"].is_null());
    EXPECT_EQ(doc["error"], c.plain);
    EXPECT_EQ(doc["rows"], json::array());
    // A console program: the reason on the console, never a box.
    EXPECT_TRUE(r.boxes.empty());
    const auto err = lines(r.output.err);
    ASSERT_FALSE(err.empty());
    if (c.whole) {
      EXPECT_EQ(err.back(), c.reason);
    } else {
      EXPECT_TRUE(err.back().starts_with(c.reason)) << err.back();
      EXPECT_EQ(err.size(), 1u) << r.output.err;
      EXPECT_TRUE(r.log.empty());
    }
  }
}

// An administrator's collection into a folder (one whose name is not ASCII,
// as a class's share may have): the JSON document and the CSV table, each
// written whole and alone, naming the computer and the Windows version the
// system reports (here the one Wine's prefix is set to, for the program only).
TEST_F(TerminalCheck, WritesItsDocumentsIntoAFolderNamingTheMachine) {
  // Wine reports the version its prefix names, here for the programs this test starts.
  struct WineVersion {
    WineVersion() { testing::set_registry_string(HKEY_CURRENT_USER, L"Software\\Wine", L"Version", L"win81", 0); }
    ~WineVersion() {
      if (const RegistryKey wine = open_registry_key(HKEY_CURRENT_USER, L"Software\\Wine", KEY_SET_VALUE))
        RegDeleteValueW(wine.get(), L"Version");
    }
  } const win81;
  const fs::path share = folder_ / L"Klasse 3\u00e4";
  fs::create_directories(share);
  const fs::path json_file = share / "PC.json", csv_file = share / "PC.csv";
  const std::string passed =
      check_scenario(page_state("passed", "Dein Ger\u00e4t erf\u00fcllt die Anforderungen", true));
  const Started as_json = check({"--output", narrow(json_file.wstring())}, passed);
  const Started as_csv = check({"--csv", "--output", narrow(csv_file.wstring())}, passed);
  EXPECT_EQ(as_json.output.exit_code, 0u) << as_json.output.err;
  EXPECT_EQ(as_csv.output.exit_code, 0u) << as_csv.output.err;
  EXPECT_EQ(as_json.output.out + as_csv.output.out, "");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(share)) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<fs::path>{"PC.csv", "PC.json"}));

  std::ifstream json_in(json_file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(json_in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(lines(text).size(), 1u) << text;
  const json doc = json::parse(text);
  EXPECT_EQ(doc["passed"], true);
  EXPECT_TRUE(doc["error"].is_null());
  EXPECT_EQ(doc["rows"].size(), kRows.size());
  EXPECT_EQ(doc["machine"]["name"], narrow(environment_variable(L"COMPUTERNAME").value_or(L"?")));
  EXPECT_EQ(doc["machine"]["os"], "Windows");
  EXPECT_EQ(doc["machine"]["os_version"], "6.3.9600");

  std::ifstream csv_in(csv_file, std::ios::binary);
  const std::string table((std::istreambuf_iterator<char>(csv_in)), std::istreambuf_iterator<char>());
  // Each line ends with whose it is and when: the JSON document's machine and a time like its.
  std::string who = doc["machine"]["name"].get<std::string>();
  who.insert(who.begin(), ',');
  who.push_back(',');
  EXPECT_TRUE(
      table.starts_with("\xEF\xBB\xBFid,feature,requirement,status,found,error,machine,time\r\n"
                        "os,Betriebssystem,Soll Betriebssystem,true,"
                        "\"{\"\"platform\"\":\"\"Windows\"\",\"\"platform_version\"\":\"\"15.0.0\"\"}\"," +
                        who))
      << table;
  EXPECT_NE(table.find("\r\ndevice_id,Ger\u00e4te ID,Soll Ger\u00e4te ID,true,\"\"\"b1de6ae5e506a9de\"\"\"," + who),
            std::string::npos)
      << table;
  for (const std::string& line : lines(table)) {
    if (line.starts_with("\xEF\xBB\xBF")) continue;
    EXPECT_EQ(line.substr(line.size() - 21, 1), ",") << line;
    EXPECT_EQ(line.substr(line.size() - 21 - who.size() + 1, who.size()), who) << line;
    EXPECT_EQ(line.back(), 'Z') << line;
  }
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), static_cast<long>(kRows.size() + 1));
}

}  // namespace
}  // namespace fennick
