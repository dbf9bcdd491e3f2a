// The Windows shell's main window as the system sees it, and creation of the
// web view failing at each step the runtime can fail it, with a loader entry
// of the test's own in place of WebView2Loader.dll. Runs on Wine's headless
// display driver.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/page_host.h"
#include "app/window_options.h"
#include "app/settings.h"
#include "app/window_icon.h"
#include "shell/webview2/dpi.h"
#include "shell/webview2/loader.h"
#include "shell/webview2/main_frame.h"
#include "shell/webview2/webview2_webview.h"
#include "shell/webview2/window_metrics.h"
#include "platform/win32/wide.h"

namespace fennick::wv2 {
namespace {

constexpr wchar_t kWindowClass[] = L"FennickMainWindow";

WindowOptions small_window() {
  WindowOptions w = main_window_options(default_settings());
  w.width = 640;  // fits Wine's virtual screen, which the system clamps windows to
  w.height = 480;
  return w;
}

std::vector<unsigned char> icon_pixels(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  std::vector<unsigned char> pixels(32 * 32 * 4);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
  bmi.bmiHeader.biWidth = 32;
  bmi.bmiHeader.biHeight = -32;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, info.hbmColor, 0, 32, pixels.data(), &bmi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows != 32) return {};
  return pixels;
}

TEST(WebView2Window, IsTheTitledResizableWindowWithItsIconShownAndFocused) {
  auto frame = MainFrame::create(small_window());
  ASSERT_TRUE(frame.ok()) << frame.error();
  HWND hwnd = frame.value()->hwnd();
  // Hidden until the shell shows it.
  EXPECT_FALSE(IsWindowVisible(hwnd));
  frame.value()->show();

  wchar_t title[64] = {};
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"TAVIR - FENNICK");

  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  for (LONG_PTR bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  }
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);

  const RECT client = frame.value()->client_rect();
  const PixelSize expected = scale_to_dpi(640, 480, screen_dpi());
  EXPECT_EQ(client.right - client.left, expected.width);
  EXPECT_EQ(client.bottom - client.top, expected.height);

  // The icon carries the compiled-in pixels, blue first as Windows keeps them.
  const auto rgba = window_icon_rgba();
  std::vector<unsigned char> bgra(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    bgra[i] = rgba[i + 2];
    bgra[i + 1] = rgba[i + 1];
    bgra[i + 2] = rgba[i];
    bgra[i + 3] = rgba[i + 3];
  }
  for (WPARAM which : {ICON_SMALL, ICON_BIG}) {
    auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, which, 0));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon_pixels(icon), bgra);
  }
}

// A window rectangle worked out from what the window is given (`given`) and
// the monitor's work area, and the one worked by hand (`expected`).
template <typename Given>
struct Placement {
  const char* name;
  Given given;
  RECT work;
  RECT expected;
};

template <typename Given, std::size_t N>
void expect_placements(RECT (*place)(Given, RECT), const Placement<Given> (&cases)[N]) {
  const auto edges = [](const RECT& r) { return std::vector<LONG>{r.left, r.top, r.right, r.bottom}; };
  for (const auto& c : cases) EXPECT_EQ(edges(place(c.given, c.work)), edges(c.expected)) << c.name;
}

// The outer rectangle in a work area: the size asked for where it fits,
// else the work area's in that direction; centred either way.
TEST(WebView2Window, PlacedWholeAndCentredInTheWorkArea) {
  const Placement<PixelSize> cases[] = {
      {"fits", {1936, 1119}, {0, 0, 2560, 1400}, {312, 140, 2248, 1259}},
      {"1366 x 768 less a taskbar", {1936, 1119}, {0, 0, 1366, 728}, {0, 0, 1366, 728}},
      {"1920 x 1080 at 150 %", {2896, 1659}, {0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
      {"too wide only", {1936, 600}, {0, 0, 1366, 728}, {0, 64, 1366, 664}},
      {"a second monitor left of the first, taskbar on top", {800, 600}, {-1920, 40, 0, 1080}, {-1360, 260, -560, 860}},
      {"an odd remainder", {801, 601}, {0, 0, 1366, 768}, {282, 83, 1083, 684}},
  };
  expect_placements(place_in_work_area, cases);
}

// The rectangle a change of DPI suggests, kept on the monitor's work area:
// worked by hand from the suggestion and the work area.
TEST(WebView2Window, ADpiChangeKeepsTheWindowInTheWorkArea) {
  const Placement<RECT> cases[] = {
      {"inside stays", {100, 50, 1100, 850}, {0, 0, 1920, 1040}, {100, 50, 1100, 850}},
      {"past the right and bottom edges, moved in",
       {1500, 700, 2500, 1400},
       {0, 0, 1920, 1040},
       {920, 340, 1920, 1040}},
      {"larger than the work area, shrunk to it", {-50, -20, 2850, 1640}, {0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
      {"above a taskbar at the top, moved down", {200, 0, 1200, 600}, {0, 48, 1920, 1080}, {200, 48, 1200, 648}},
      {"on a monitor left of the first", {-2100, 100, -900, 900}, {-1920, 0, 0, 1040}, {-1920, 100, -720, 900}},
  };
  expect_placements(keep_in_work_area, cases);
}

TEST(WebView2Window, ResizingReportsTheNewClientArea) {
  auto frame = MainFrame::create(small_window());
  ASSERT_TRUE(frame.ok()) << frame.error();
  std::vector<RECT> reported;
  frame.value()->set_events({[&](RECT r) { reported.push_back(r); }, {}, {}, {}});
  SetWindowPos(frame.value()->hwnd(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_FALSE(reported.empty());
  const RECT now = frame.value()->client_rect();
  EXPECT_EQ(reported.back().right, now.right);
  EXPECT_EQ(reported.back().bottom, now.bottom);
  EXPECT_LT(now.right, 500);
}

TEST(WebView2Window, ClosingEndsTheLoopWithZeroAndLeavesNoWindow) {
  auto frame = MainFrame::create(small_window());
  ASSERT_TRUE(frame.ok()) << frame.error();
  HWND hwnd = frame.value()->hwnd();
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  std::optional<int> quit;
  for (int round = 0; round < 100 && !quit; ++round) quit = MainFrame::pump_once(100);
  EXPECT_EQ(quit, std::optional<int>(0));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(frame.value()->alive());
}

// --- creation of the web view, with our own loader entry ------------------------

struct LoaderCall {
  bool called = false;
  bool browser_folder_null = false;
  std::wstring user_data_folder;
  std::wstring arguments;
  HWND window_at_call = nullptr;
};
LoaderCall g_call;
ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* g_pending = nullptr;
HRESULT g_pending_result = S_OK;

HWND our_window() { return FindWindowW(kWindowClass, nullptr); }

void record(PCWSTR browser_folder, PCWSTR user_data, ICoreWebView2EnvironmentOptions* options) {
  g_call = {};
  g_call.called = true;
  g_call.browser_folder_null = browser_folder == nullptr;
  g_call.user_data_folder = user_data != nullptr ? user_data : L"<null>";
  LPWSTR args = nullptr;
  if (options != nullptr && SUCCEEDED(options->get_AdditionalBrowserArguments(&args)) && args != nullptr) {
    g_call.arguments = args;
  }
  CoTaskMemFree(args);
  g_call.window_at_call = our_window();
}

HRESULT STDAPICALLTYPE refuse_at_once(PCWSTR browser_folder, PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*) {
  record(browser_folder, user_data, options);
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// Answers later, from the message loop, the way the runtime does.
void CALLBACK answer_later(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (g_pending == nullptr) return;
  g_pending->Invoke(g_pending_result, nullptr);
  std::exchange(g_pending, nullptr)->Release();
}

HRESULT STDAPICALLTYPE fail_asynchronously(PCWSTR browser_folder, PCWSTR user_data,
                                           ICoreWebView2EnvironmentOptions* options,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  record(browser_folder, user_data, options);
  handler->AddRef();
  g_pending = handler;
  g_pending_result = HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
  SetTimer(nullptr, 0, 1, &answer_later);
  return S_OK;
}

// An environment whose controller cannot be made.
class RefusingEnvironment final : public ICoreWebView2Environment {
 public:
  HWND parent = nullptr;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == kIidEnvironment) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent_window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    parent = parent_window;
    return handler->Invoke(E_ACCESSDENIED, nullptr);
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
  ULONG refs = 1;
};
RefusingEnvironment g_environment;

HRESULT STDAPICALLTYPE
environment_without_controller(PCWSTR browser_folder, PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  record(browser_folder, user_data, options);
  return handler->Invoke(S_OK, &g_environment);
}

TEST(WebView2Creation, HandsTheRuntimeTheProfileFolderAndTheBrowserArguments) {
  auto view = Webview2WebView::create(main_window_options(default_settings()), &refuse_at_once);
  ASSERT_FALSE(view.ok());
  ASSERT_TRUE(g_call.called);
  EXPECT_TRUE(g_call.browser_folder_null);  // the installed Evergreen runtime
  const std::wstring local = local_app_data_folder();
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(g_call.user_data_folder, local + L"\\fennick");
  EXPECT_EQ(g_call.arguments, L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
  // The window exists while the runtime is asked, and is gone with the failure.
  EXPECT_NE(g_call.window_at_call, nullptr);
  EXPECT_EQ(our_window(), nullptr);
  EXPECT_EQ(view.error(), "the WebView2 environment could not be created: " +
                              system_error_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
}

// Which declaration is made, in which order, and where the attempts stop.
TEST(DpiAwareness, NewestCallFirstFallingBackOnlyWhereACallIsMissingOrRefused) {
  // Each call: 'm' missing, 'y' succeeds, 'n' fails for another reason, 'a'
  // refused because the awareness is set already.
  struct Case {
    const char* calls;  // per-monitor V2, per-monitor, system
    DpiAwareness expected;
    const char* made;  // which calls were made, in order
  };
  const Case cases[] = {
      {"yyy", DpiAwareness::kPerMonitorV2, "2"},
      {"nyy", DpiAwareness::kPerMonitor, "21"},
      {"myy", DpiAwareness::kPerMonitor, "1"},
      {"nny", DpiAwareness::kSystem, "21s"},
      {"mmy", DpiAwareness::kSystem, "s"},
      {"ayy", DpiAwareness::kAlreadySet, "2"},  // Wine, or a host that declared it before us
      {"nay", DpiAwareness::kAlreadySet, "21"},
      {"nnn", DpiAwareness::kUnaware, "21s"},
      {"mmm", DpiAwareness::kUnaware, ""},
  };
  for (const auto& c : cases) {
    std::string made;
    DpiCalls calls;
    if (c.calls[0] != 'm') {
      calls.per_monitor_v2 = [&, r = c.calls[0]](DWORD* error) {
        made += '2';
        *error = r == 'a' ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
        return r == 'y';
      };
    }
    if (c.calls[1] != 'm') {
      calls.per_monitor = [&, r = c.calls[1]]() -> HRESULT {
        made += '1';
        return r == 'y' ? S_OK : r == 'a' ? E_ACCESSDENIED : E_INVALIDARG;
      };
    }
    if (c.calls[2] != 'm') {
      calls.system_aware = [&, r = c.calls[2]] {
        made += 's';
        return r == 'y';
      };
    }
    EXPECT_EQ(declare_dpi_awareness(calls), c.expected) << c.calls;
    EXPECT_EQ(made, c.made) << c.calls;
  }
}

TEST(WebView2Creation, OneDisableFeaturesSwitchWithTheOcclusionTrackingOffOnlyOffScreen) {
  struct Case {
    std::vector<std::string> args;
    bool headless;
    std::string expected;
  };
  const Case cases[] = {
      {{"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"},
       false,
       "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"},
      {{"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"},
       true,
       "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion"},
      // The engine would honour only the last of two switches.
      {{"--disable-features=A", "--lang=de", "--disable-features=B"}, false, "--lang=de --disable-features=A,B"},
      {{}, true, "--disable-features=CalculateNativeWinOcclusion"},
      {{}, false, ""},
      {{"--lang=de"}, false, "--lang=de"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine_arguments(c.args, c.headless), c.expected);
}

TEST(WebView2Creation, FailureReportedLaterFromTheLoopIsAFailureToo) {
  auto view = Webview2WebView::create(main_window_options(default_settings()), &fail_asynchronously);
  ASSERT_FALSE(view.ok());
  EXPECT_EQ(g_pending, nullptr);  // answered, and released
  EXPECT_EQ(view.error(), "the WebView2 environment could not be created: " +
                              system_error_text(HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED)));
  EXPECT_EQ(our_window(), nullptr);
}

TEST(WebView2Creation, ControllerRefusedEndsCreationWithoutAWindow) {
  auto view = Webview2WebView::create(main_window_options(default_settings()), &environment_without_controller);
  ASSERT_FALSE(view.ok());
  EXPECT_EQ(view.error(), "the WebView2 controller could not be created: " + system_error_text(E_ACCESSDENIED));
  EXPECT_EQ(g_environment.parent, g_call.window_at_call);  // the controller goes into our window
  EXPECT_EQ(g_environment.refs, 1u);                       // no reference of ours left behind
  EXPECT_EQ(our_window(), nullptr);
}

}  // namespace
}  // namespace fennick::wv2

#endif  // _WIN32
