// fennick.exe's whole window path under Wine, against the test engine in
// win32/engine: the program finds the engine through
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or the registry, and the engine's log of
// what the shell did is checked against the page files, the headers and
// replies written out here, and the memory and disk figures this machine
// reports.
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
#include "shell/webview2/profile.h"
#include "shell/webview2/window_metrics.h"
#include "platform/win32/wide.h"
#include "window_path.h"

namespace fennick {
namespace {

using namespace window_path;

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
  EXPECT_EQ(entry[0]["target_version"], "114.0.1823.32");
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
  // The browser's end (for a failed browser's profile), the page's messages,
  // requests and failures, then every way it could go beyond itself (see
  // Confinement).
  EXPECT_EQ(handlers, (std::vector<std::string>{"BrowserProcessExited", "WebMessageReceived", "WebResourceRequested",
                                                "ProcessFailed", "NavigationStarting", "FrameNavigationStarting",
                                                "NewWindowRequested", "PermissionRequested", "DownloadStarting",
                                                "LaunchingExternalUriScheme"}));
  // Each removed again as the window goes, with the token it was given (the
  // engine takes no other).
  std::vector<std::string> removed;
  for (const auto& e : r.events("remove-handler")) removed.push_back(e["name"]);
  std::sort(handlers.begin(), handlers.end());
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, handlers);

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

}  // namespace
}  // namespace fennick
