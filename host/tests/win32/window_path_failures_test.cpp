// fennick.exe's window path under Wine when it does not go as it should:
// runtimes that cannot be entered, a close while the view is made, an engine
// without the drop switch, the engine's processes failing or stalling while
// the window stands, and every display scale.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fatal_boxes.h"
#include "system/win32/program_lookup.h"
#include "platform/win32/wide.h"
#include "window_path.h"

namespace fennick {
namespace {

using namespace window_path;

constexpr char kFatal[] = "An error occurred while running the application: ";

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
           " is older than 114.0.1823.32, the oldest this program works with",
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
    const Started r = start(c.failures + "post " + entry + " " + call.text() + "\n" + call.answered() + "close\n",
                            engine_folder(kCurrentVersion));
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
TEST_F(WindowPathWaits, AStalledPageIsLeftAloneForThirtySeconds) {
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
    const Started r = start("stall " + std::to_string(c.stall_ms) + "\npost " + entry + " " + call.text() + "\n" +
                                call.answered() + "close\n",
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
