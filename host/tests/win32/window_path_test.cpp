// fennick.exe's whole window path under Wine, against the test engine in
// win32/engine: the program is copied alone into a folder (the probes find
// our own powershell.exe and cmd.exe where Windows keeps them), finds the
// engine through WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or the registry, and the
// engine's log of what the shell did is checked against the page files, the
// headers and replies written out here, and the memory and disk figures
// this machine reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/init_script.h"
#include "engine_run.h"
#include "fatal_boxes.h"
#include "shell/webview2/profile.h"
#include "shell/webview2/window_metrics.h"
#include "system/win32/program_lookup.h"
#include "platform/win32/wide.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr char kOrigin[] = "https://fennick.localhost";
constexpr char kElsewhere[] = "https://elsewhere.example/";
constexpr char kFatal[] = "An error occurred while running the application: ";
constexpr char kCurrentVersion[] = "131.0.2903.70";
constexpr const char* kCommands[] = {
    "check_cpu",  "get_memory_info",         "get_disk_info", "check_wifi_adapter", "check_safe_exam_browser",
    "check_vmrc", "get_unique_hardware_hash"};

using engine_run::engine_folder;
using engine_run::Started;
using engine_run::wine_path;

class WindowPath : public engine_run::FakeToolsTest {
 protected:
  WindowPath() : FakeToolsTest("fennick-window-path", FENNICK_EXE, "fennick.exe") {}

  Started start(const std::string& scenario, const std::optional<std::wstring>& browser_folder) {
    return run({}, scenario, browser_folder);
  }
};

// --- the page the engine plays ------------------------------------------------

struct Call {
  std::string source;
  std::string cmd;
  std::uint64_t callback, error;
  std::string text() const {
    return "{\"cmd\":\"" + cmd + "\",\"callback\":" + std::to_string(callback) + ",\"error\":" + std::to_string(error) +
           "}";
  }
};

std::vector<std::string> dist_urls() {
  std::vector<std::string> urls = {std::string(kOrigin) + "/"};
  const fs::path dist = wine_path(FENNICK_DIST_DIR);
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    urls.push_back(std::string(kOrigin) + "/" + fs::relative(entry.path(), dist).generic_string());
  }
  return urls;
}

std::vector<Call> calls() {
  std::vector<Call> out;
  std::uint64_t id = 1;
  for (const std::string& source : {std::string(kOrigin) + "/", std::string(kElsewhere)}) {
    for (const char* cmd : kCommands) {
      out.push_back({source, cmd, 1000 + id, 2000 + id});
      ++id;
    }
  }
  return out;
}

const std::string kInitialized =
    "{\"cmd\":\"__initialized\",\"callback\":0,\"error\":0,\"url\":\"https://fennick.localhost/\"}";

std::string page_scenario() {
  std::string s;
  for (const auto& url : dist_urls()) s += "request " + url + "\n";
  s += "post " + std::string(kOrigin) + "/ " + kInitialized + "\n";
  s += "post " + std::string(kOrigin) + "/ __WEBVIEW_MOUSE_MOVE__\n";
  for (const auto& c : calls()) s += "post " + c.source + " " + c.text() + "\n";
  s += "post-json " + std::string(kOrigin) + "/ {\"a\":1}\n";
  s += "close\n";
  return s;
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The scripts the shell ran after the post of `text` from `source`, up to the
// next post.
std::vector<std::string> replies_to(const Started& r, const std::string& source, const std::string& text,
                                    const char* member = "text") {
  std::vector<std::string> scripts;
  bool found = false;
  for (const auto& e : r.log) {
    if (e["event"] == "post") {
      if (found) break;
      found = e["source"] == source && e.contains(member) && e[member] == text;
      if (found) {
        EXPECT_EQ(e["handlers"], 1) << text;
      }
      continue;
    }
    if (found && e["event"] == "execute-script") scripts.push_back(e["script"]);
  }
  EXPECT_TRUE(found) << "never posted: " << source << " " << text;
  return scripts;
}

// A reply as the page runs it: the callback `id` called with the value
// `literal`, and a warning if a reload took the callback away meanwhile.
std::string reply_script(std::uint64_t id, const std::string& literal) {
  const std::string n = std::to_string(id);
  return "(function(){var f=window[\"_" + n + "\"];if(typeof f===\"function\"){f(" + literal +
         ")}else{console.warn(\"[fennick] Couldn't find callback id " + n +
         " in window. This happens when the page is reloaded while a command is still running.\")}})();";
}

// The value inside a reply script for `id`.
std::optional<json> reply_value(const std::string& script, std::uint64_t id) {
  const std::string shape = reply_script(id, "");
  const std::size_t at = shape.find("{f(") + 3;
  const std::string head = shape.substr(0, at), tail = shape.substr(at);
  if (!script.starts_with(head) || !script.ends_with(tail) || script.size() < head.size() + tail.size()) {
    return std::nullopt;
  }
  return json::parse(script.substr(head.size(), script.size() - head.size() - tail.size()));
}

// Every kind of file in dist/, answered alike but for its type. A file of
// another kind fails the test until it has its row here.
const std::map<std::string, std::string> kContentTypes = {
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".svg", "image/svg+xml"},
    {".ico", "image/vnd.microsoft.icon"},
    {".woff", "application/font-woff"},
    {".woff2", "application/font-woff"},
};

// The client area of a main window asked for `width` x `height` logical
// pixels: the whole work area, frame included, where that is smaller (Wine's
// headless screen is 1024 x 768).
wv2::PixelSize system_client_size(double width, double height) {
  const wv2::PixelSize wanted = wv2::scale_to_dpi(width, height, wv2::screen_dpi());
  const wv2::PixelSize frame = wv2::window_size_for_client({0, 0}, WS_OVERLAPPEDWINDOW, 0);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return {std::min(wanted.width + frame.width, static_cast<int>(work.right - work.left)) - frame.width,
          std::min(wanted.height + frame.height, static_cast<int>(work.bottom - work.top)) - frame.height};
}

// Everything one ordinary start has to show in the log.
void expect_window_path(const Started& r, int runtime_type, bool vmware_registered) {
  EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
  EXPECT_EQ(r.output.err, "");
  EXPECT_EQ(r.output.out, "");

  // The engine was entered as the runtime's own loader enters it.
  const auto entry = r.events("entry");
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry[0]["first_argument"], true);
  EXPECT_EQ(entry[0]["runtime_type"], runtime_type);
  EXPECT_EQ(narrow(wv2::user_data_folder(wv2::local_app_data_folder(), "fennick")),
            entry[0]["user_data_folder"].get<std::string>());
  EXPECT_EQ(entry[0]["browser_arguments"], "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
  EXPECT_EQ(entry[0]["target_version"], "86.0.616.0");
  // Unset strings come back as null, as from the runtime's own options object.
  EXPECT_EQ(entry[0]["options_language_result"], "0x00000000");
  EXPECT_TRUE(entry[0]["language"].is_null()) << entry[0].dump();

  // The window: title and client size, hidden until the page is on its way.
  const auto created = r.events("create-controller");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["title"], "TAVIR - FENNICK");
  const wv2::PixelSize client = system_client_size(1920, 1080);
  EXPECT_EQ(created[0]["client_width"], client.width);
  EXPECT_EQ(created[0]["client_height"], client.height);
  EXPECT_EQ(created[0]["window_visible"], false);
  const auto bounds = r.events("bounds");
  ASSERT_FALSE(bounds.empty());
  EXPECT_EQ(bounds[0]["right"], client.width);
  EXPECT_EQ(bounds[0]["bottom"], client.height);
  // The view always covers the client area exactly.
  for (const auto& b : bounds) EXPECT_EQ(json::array({b["left"], b["top"], b["right"], b["bottom"]}), b["client"]);

  std::vector<std::pair<std::string, bool>> settings;
  for (const auto& e : r.events("setting")) settings.emplace_back(e["name"], e["value"]);
  EXPECT_EQ(settings, (std::vector<std::pair<std::string, bool>>{{"IsStatusBarEnabled", false},
                                                                 {"AreDevToolsEnabled", false},
                                                                 {"AreDefaultContextMenusEnabled", true}}));
  const auto drop = r.events("allow-external-drop");
  ASSERT_EQ(drop.size(), 1u);
  EXPECT_EQ(drop[0]["value"], false);

  std::vector<std::string> handlers;
  for (const auto& e : r.events("add-handler")) handlers.push_back(e["name"]);
  // The page's messages, requests and failures, then every way it could go
  // beyond itself (see Confinement).
  EXPECT_EQ(handlers,
            (std::vector<std::string>{"WebMessageReceived", "WebResourceRequested", "ProcessFailed",
                                      "NavigationStarting", "FrameNavigationStarting", "NewWindowRequested",
                                      "PermissionRequested", "DownloadStarting", "LaunchingExternalUriScheme"}));

  // The bridge's script, installed before the one navigation to the root.
  const auto scripts = r.events("add-script");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0]["script"], bridge_init_script("main"));
  const auto filters = r.events("filter");
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0]["uri"], "https://fennick.localhost/*");
  EXPECT_EQ(filters[0]["context"], 0);
  const auto navigations = r.events("navigate");
  ASSERT_EQ(navigations.size(), 1u);
  EXPECT_EQ(navigations[0]["uri"], "https://fennick.localhost/");
  EXPECT_EQ(navigations[0]["window_visible"], false);
  EXPECT_LT(r.index_of("add-script"), r.index_of("navigate"));
  EXPECT_LT(r.index_of("filter"), r.index_of("navigate"));
  // Once the window shows, the view is told that it is visible, and then
  // where it is.
  std::size_t visible_at = r.log.size();
  for (std::size_t i = r.index_of("navigate"); i < r.log.size() && visible_at == r.log.size(); ++i) {
    const json& e = r.log[i];
    if (e["event"] == "controller-visible" && e["value"] == true && e["window_visible"] == true) visible_at = i;
  }
  ASSERT_LT(visible_at, r.log.size()) << "no put_IsVisible(TRUE) once the window showed";
  bool moved_after = false;
  for (std::size_t i = visible_at + 1; i < r.log.size(); ++i) moved_after |= r.log[i]["event"] == "parent-moved";
  EXPECT_TRUE(moved_after) << "no NotifyParentWindowPositionChanged after put_IsVisible";
  const auto page = r.events("page");
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["window_visible"], true);
  EXPECT_EQ(page[0]["title"], "TAVIR - FENNICK");

  // Every file, byte for byte, with its status, reason and headers.
  const auto urls = dist_urls();
  const auto responses = r.events("response");
  ASSERT_EQ(responses.size(), urls.size());
  EXPECT_TRUE(r.events("no-response").empty());
  EXPECT_TRUE(r.events("unfiltered-request").empty());
  for (std::size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    const std::string path = i == 0 ? "index.html" : urls[i].substr(std::string(kOrigin).size() + 1);
    const auto type = kContentTypes.find(fs::path(path).extension().string());
    ASSERT_NE(type, kContentTypes.end());
    EXPECT_EQ(responses[i]["uri"], urls[i]);
    EXPECT_EQ(responses[i]["status"], 200);
    EXPECT_EQ(responses[i]["reason"], "OK");
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& h : responses[i]["headers"]) headers.emplace_back(h[0], h[1]);
    EXPECT_EQ(headers,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Content-Type", type->second}, {"Access-Control-Allow-Origin", "https://fennick.localhost"}}));
    EXPECT_EQ(responses[i]["body"], hex(file_bytes(wine_path(FENNICK_DIST_DIR) / fs::path(path))));
  }

  // Each command answered once, from our fake tools' fixed answers and this
  // machine's figures; nothing for the bridge's own messages; the other
  // origin turned away before any command.
  EXPECT_TRUE(replies_to(r, std::string(kOrigin) + "/", kInitialized).empty());
  EXPECT_TRUE(replies_to(r, std::string(kOrigin) + "/", "__WEBVIEW_MOUSE_MOVE__").empty());
  const std::map<std::string, std::string> answers = {
      {"check_cpu", R"({"ok":true,"cpu":"11th Gen Intel(R) Core(TM) i71165G7 @ 2.80GHz"})"},
      {"check_wifi_adapter", "true"},
      {"check_safe_exam_browser", "true"},
      {"check_vmrc", vmware_registered ? "true" : "false"},
      // 00-1A-2B-3C-4D-5E and BFEBFBFF00012345, hashed by hand.
      {"get_unique_hardware_hash", R"("b1de6ae5e506a9de")"},
  };
  for (const auto& c : calls()) {
    SCOPED_TRACE(c.source + " " + c.cmd);
    const auto replies = replies_to(r, c.source, c.text());
    ASSERT_EQ(replies.size(), 1u);
    if (c.source == kElsewhere) {
      EXPECT_EQ(replies[0], reply_script(c.error, R"("no access scope is defined for window \"main\" and )"
                                                  R"(address \"https://elsewhere.example/\"")"));
      continue;
    }
    const std::string cmd = c.cmd;
    if (cmd == "get_memory_info" || cmd == "get_disk_info") {
      // The totals as the system gives them; free memory and free space move,
      // so they are held against the readings before and after the run.
      const auto value = reply_value(replies[0], c.callback);
      ASSERT_TRUE(value.has_value()) << replies[0];
      const bool memory = cmd == "get_memory_info";
      const char* total = memory ? "total_memory" : "total_disk";
      const char* avail = memory ? "avail_memory" : "avail_disk";
      ASSERT_EQ(value->size(), 2u) << replies[0];
      EXPECT_NE(replies[0].find(std::string("f({\"") + total + "\":"), std::string::npos) << "total first";
      const testing::Figures& before = memory ? r.memory_before : r.disk_before;
      const testing::Figures& after = memory ? r.memory_after : r.disk_after;
      EXPECT_EQ((*value)[total], before.total) << replies[0];
      EXPECT_GT((*value)[total].get<std::uint64_t>(), 0u);
      EXPECT_TRUE(testing::free_figure_fits((*value)[avail].get<std::uint64_t>(), before.free, after.free,
                                            before.total / (memory ? 16 : 256)))
          << replies[0];
      continue;
    }
    EXPECT_EQ(replies[0], reply_script(c.callback, answers.at(cmd)));
  }
  EXPECT_TRUE(replies_to(r, std::string(kOrigin) + "/", "{\"a\":1}", "json").empty());

  // Closed by the window's close, after everything else.
  EXPECT_EQ(r.events("close").size(), 1u);
  EXPECT_EQ(r.events("close-controller").size(), 1u);
  EXPECT_LT(r.index_of("close"), r.index_of("close-controller"));
}

TEST_F(WindowPath, RunsThroughTheEngineNamedByTheVariable) {
  const Started r = start(page_scenario(), engine_folder(kCurrentVersion));
  expect_window_path(r, 1, false);
}

// The per-machine registration as the runtime's updater writes it, in the
// 32-bit view, with a VMware product registered beside it.
class RegisteredRuntime : public WindowPath {
 protected:
  void SetUp() override {
    WindowPath::SetUp();
    set(L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"pv",
        widen(kCurrentVersion), KEY_WOW64_32KEY);
    set(L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"EBWebView",
        engine_folder(kCurrentVersion), KEY_WOW64_32KEY);
    set(L"SOFTWARE\\WOW6432Node\\VMware, Inc.\\VMware Player", L"", L"", 0);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\VMware, Inc.");
    WindowPath::TearDown();
  }
  static void set(const wchar_t* path, const wchar_t* name, const std::wstring& value, REGSAM view) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes), ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(RegisteredRuntime, RunsThroughTheInstalledRuntime) {
  const Started r = start(page_scenario(), std::nullopt);
  expect_window_path(r, 0, true);
}

// Starts that must end in the fatal message, with no window shown.
TEST_F(WindowPath, RuntimesThatCannotBeEnteredEndInTheFatalMessage) {
  struct Case {
    const char* name;
    std::string scenario;
    std::wstring folder;
    std::string diagnostic;
    const std::wstring& box;  // what the person reads
  };
  const Case cases[] = {
      {"older runtime", "close\n", engine_folder("old"),
       "the WebView2 runtime 80.0.361.111 in " + narrow(engine_folder("old")) +
           " is older than 86.0.616.0, the oldest this program works with",
       testing::kNoRuntimeBox},
      {"engine without the entry", "close\n", engine_folder("without-entry"),
       narrow(engine_folder("without-entry")) +
           "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll has no CreateWebViewEnvironmentWithOptionsInternal: " +
           system_error_text(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)),
       testing::kNoRuntimeBox},
      {"entry refuses", "entry-result 0x80070005\nclose\n", engine_folder(kCurrentVersion),
       "the WebView2 environment could not be created: " + system_error_text(E_ACCESSDENIED), testing::kStartFailedBox},
      {"no engine in the named folder", "close\n", engine_folder("nowhere"),
       "the WebView2 runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER has no usable engine: no version "
       "information in " +
           narrow(engine_folder("nowhere")) + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll: " +
           system_error_text(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)),
       testing::kNoRuntimeBox},
      {"controller refused", "controller-result 0x80004005\nclose\n", engine_folder(kCurrentVersion),
       "the WebView2 controller could not be created: " + system_error_text(E_FAIL), testing::kStartFailedBox},
      // Unrouted, the origin's requests would go to whatever listens on this
      // machine's port 443, and the bridge would trust its page.
      {"content route refused", "filter-result 0x80004005\nrequest https://fennick.localhost/\nclose\n",
       engine_folder(kCurrentVersion),
       "requests under https://fennick.localhost cannot be answered by the program: "
       "AddWebResourceRequestedFilter failed: " +
           system_error_text(E_FAIL),
       testing::kEngineFailedBox},
      // Without its bridge script every check of the page would fail.
      {"bridge script refused", "add-script-result 0x80004005\nclose\n", engine_folder(kCurrentVersion),
       "a script for every document could not be installed: AddScriptToExecuteOnDocumentCreated failed: " +
           system_error_text(E_FAIL),
       testing::kEngineFailedBox},
      {"navigation refused", "navigate-result 0x80070057\nclose\n", engine_folder(kCurrentVersion),
       "the page https://fennick.localhost/ could not be opened: Navigate failed: " + system_error_text(E_INVALIDARG),
       testing::kEngineFailedBox},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Started r = start(c.scenario, c.folder);
    EXPECT_NE(r.output.exit_code, 0u);
    // Standard error is in text mode: the line ends in CR LF.
    EXPECT_EQ(r.output.err, std::string(kFatal) + c.diagnostic + "\r\n");
    // Said on the screen too, then the same status (No pressed).
    testing::expect_one_box(r.boxes, c.box);
    for (const auto& e : r.events("create-controller")) EXPECT_EQ(e["window_visible"], false);
    EXPECT_TRUE(r.events("navigate").empty());
  }
}

TEST_F(WindowPath, ClosingWhileTheViewIsCreatedEndsQuietly) {
  const Started r = start("close-during-creation\nclose\n", engine_folder(kCurrentVersion));
  EXPECT_EQ(r.output.exit_code, 0u);
  EXPECT_EQ(r.output.err, "");
  EXPECT_EQ(r.events("create-controller").size(), 1u);
  EXPECT_TRUE(r.events("navigate").empty());
}

TEST_F(WindowPath, RuntimeWithoutTheDropSwitchStillShowsThePage) {
  const Started r =
      start("no-controller4\nrequest https://fennick.localhost/\nclose\n", engine_folder(kCurrentVersion));
  EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
  EXPECT_TRUE(r.events("allow-external-drop").empty());
  EXPECT_EQ(r.events("response").size(), 1u);
  EXPECT_EQ(r.events("page").at(0)["window_visible"], true);
}

// The engine's processes failing while the window stands: a page whose renderer
// went comes back from the entry page with the bridge in place; a renderer that
// keeps failing, or the browser process gone, is the fatal error; a helper
// process, or a single report of a renderer not responding, is none of the
// program's business.
TEST_F(WindowPath, EngineFailuresWhileTheWindowStands) {
  const std::string entry = std::string(kOrigin) + "/";
  const Call call{entry, "get_disk_info", 4001, 4002};
  struct Case {
    const char* name;
    std::string failures;
    std::size_t navigations;
    std::string fatal;  // empty: ends with status 0 after the close
    std::size_t environments = 1;
  };
  const Case cases[] = {
      {"render process exited", "process-failed 1\n", 2, ""},
      {"render process unresponsive once", "process-failed 2\n", 1, ""},
      {"a helper process", "process-failed 3\n", 1, ""},
      {"renderer failing three times", "process-failed 1\nprocess-failed 1\nprocess-failed 1\n", 3,
       "the page's renderer failed 3 times within a minute (last: its render process exited)"},
      // Environment and view made once more, and the page starts over.
      {"browser process exited", "process-failed 0\n", 2, "", 2},
      {"browser process exited twice", "process-failed 0\nprocess-failed 0\n", 2,
       "the WebView2 browser process exited again after it had been started anew", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Started r =
        start(c.failures + "post " + entry + " " + call.text() + "\nclose\n", engine_folder(kCurrentVersion));
    const auto navigations = r.events("navigate");
    ASSERT_EQ(navigations.size(), c.navigations);
    for (const auto& n : navigations) EXPECT_EQ(n["uri"], entry);
    EXPECT_EQ(r.events("entry").size(), c.environments);
    EXPECT_EQ(r.events("create-controller").size(), c.environments);
    // Each view has the bridge's script and the route before its page.
    EXPECT_EQ(r.events("add-script").size(), c.environments);
    EXPECT_EQ(r.events("filter").size(), c.environments);
    if (c.fatal.empty()) {
      EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
      EXPECT_EQ(r.output.err, "");
      EXPECT_TRUE(r.boxes.empty());
      // The bridge answers on the page that came back.
      EXPECT_EQ(replies_to(r, entry, call.text()).size(), 1u);
    } else {
      EXPECT_NE(r.output.exit_code, 0u);
      EXPECT_EQ(r.output.err, std::string(kFatal) + c.fatal + "\r\n");
      testing::expect_one_box(r.boxes, testing::kEngineFailedBox);
    }
  }
}

// A renderer that hangs is reported every two seconds while it does. Ten
// seconds of it leave the page alone; forty bring the start page back once, at
// thirty; neither ends the program.
TEST_F(WindowPath, AStalledPageIsLeftAloneForThirtySeconds) {
  const std::string entry = std::string(kOrigin) + "/";
  const Call call{entry, "get_disk_info", 5001, 5002};
  struct Case {
    const char* name;
    int stall_ms;
    std::size_t navigations;
  };
  const Case cases[] = {{"ten seconds", 10000, 1}, {"forty seconds", 40000, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Started r = start("stall " + std::to_string(c.stall_ms) + "\npost " + entry + " " + call.text() + "\nclose\n",
                            engine_folder(kCurrentVersion));
    EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
    EXPECT_EQ(r.output.err, "");
    std::size_t reports = 0;
    for (const auto& e : r.events("process-failed")) reports += e["kind"] == 2 ? 1 : 0;
    EXPECT_GE(reports, 2u);  // repeated, not one
    const auto navigations = r.events("navigate");
    ASSERT_EQ(navigations.size(), c.navigations);
    for (const auto& n : navigations) EXPECT_EQ(n["uri"], entry);
    EXPECT_EQ(replies_to(r, entry, call.text()).size(), 1u);
  }
}

// The display scale as Wine takes it (LogPixels, a DWORD under
// HKCU\\Control Panel\\Desktop): the window opens at that DPI, the view covers
// its client area exactly, and WM_DPICHANGED moves the window to the
// rectangle Windows suggests, the view's bounds following.
TEST_F(WindowPath, SharpAtEveryDisplayScale) {
  HKEY desktop = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &desktop, nullptr),
            ERROR_SUCCESS);
  for (const DWORD dpi : {96u, 120u, 144u, 192u}) {
    SCOPED_TRACE(dpi);
    ASSERT_EQ(RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi),
              ERROR_SUCCESS);
    const Started r =
        start("dpi-changed " + std::to_string(dpi * 2) + " 10 20 810 620\nclose\n", engine_folder(kCurrentVersion));
    EXPECT_EQ(r.output.exit_code, 0u) << r.output.err;
    const auto created = r.events("create-controller");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["dpi"], dpi);
    const auto bounds = r.events("bounds");
    ASSERT_GE(bounds.size(), 2u);
    for (const auto& b : bounds) EXPECT_EQ(json::array({b["left"], b["top"], b["right"], b["bottom"]}), b["client"]);
    const auto changed = r.events("dpi-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]["window"], json::array({10, 20, 810, 620}));
    // The move resized the view while the message was handled (the engine
    // logs the message once it returns): the last bounds, at the new client
    // size, inside the suggested 800 x 600.
    std::size_t last_bounds = 0;
    for (std::size_t i = 0; i < r.log.size(); ++i) {
      if (r.log[i]["event"] == "bounds") last_bounds = i;
    }
    EXPECT_LT(last_bounds, r.index_of("dpi-changed"));
    EXPECT_GT(last_bounds, r.index_of("page"));
    const json& last = r.log[last_bounds];
    EXPECT_GT(last["right"].get<int>(), 700);
    EXPECT_LT(last["right"].get<int>(), 800);
    EXPECT_GT(last["bottom"].get<int>(), 500);
    EXPECT_LT(last["bottom"].get<int>(), 600);
  }
  RegDeleteValueW(desktop, L"LogPixels");
  RegCloseKey(desktop);
}

}  // namespace
}  // namespace fennick
