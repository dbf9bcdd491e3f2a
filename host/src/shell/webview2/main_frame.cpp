#include "shell/webview2/main_frame.h"

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"
#include "shell/webview2/dpi.h"

namespace fennick::wv2 {
namespace {

constexpr wchar_t kWindowClass[] = L"FennickMainWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
constexpr DWORD kHeadlessExStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
// Where the system itself parks minimised windows: outside every monitor of
// any arrangement.
constexpr int kOffScreen = -32000;
constexpr int kIconSize = 32;
constexpr WORD kApplicationIconId = 32512;  // the executable's icon group
constexpr UINT kDpiChanged = 0x02E0;        // WM_DPICHANGED
constexpr UINT kWakeMessage = WM_APP + 1;   // tasks were posted to the loop

// The outer size at which `hwnd`'s client area is `client`, whatever the
// frame measures at the window's DPI.
PixelSize outer_for_client(HWND hwnd, PixelSize client) {
  RECT inner{}, outer{};
  if (!GetClientRect(hwnd, &inner) || !GetWindowRect(hwnd, &outer)) return client;
  return {static_cast<int>(outer.right - outer.left) + client.width - static_cast<int>(inner.right - inner.left),
          static_cast<int>(outer.bottom - outer.top) + client.height - static_cast<int>(inner.bottom - inner.top)};
}

// Sizes the window for a client area of `client` and puts it whole into the
// work area of the monitor it opened on: a laptop's screen at 125 % or more
// is smaller than 1920 x 1080 logical pixels, and a window past its edge or
// under the taskbar hides the page's last rows and its buttons.
void fit_on_screen(HWND hwnd, PixelSize client) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  const RECT r = place_in_work_area(outer_for_client(hwnd, client), monitor.rcWork);
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool register_window_class(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kApplicationIconId));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

Result<std::unique_ptr<MainFrame>> MainFrame::create(const WindowOptions& options) {
  // Before the first window: the process's awareness is fixed from then on.
  static const DpiAwareness awareness = declare_dpi_awareness(system_dpi_calls());
  (void)awareness;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_window_class(instance, &MainFrame::window_proc)) {
    return Failure{"the main window's class could not be registered: " + last_error_text()};
  }

  std::unique_ptr<MainFrame> frame(new MainFrame());
  frame->headless_ = options.headless;
  auto icon = icon_from_rgba(options.icon_rgba, kIconSize);
  if (!icon) return icon.failure();
  frame->icon_ = std::move(icon.value());

  const PixelSize client = scale_to_dpi(options.width, options.height, screen_dpi());
  const DWORD ex_style = options.headless ? kHeadlessExStyle : kExStyle;
  const PixelSize outer = window_size_for_client(client, kStyle, ex_style);
  const std::wstring title = widen(options.title);
  const int x = options.headless ? kOffScreen : CW_USEDEFAULT;
  const int y = options.headless ? kOffScreen : CW_USEDEFAULT;
  HWND hwnd = CreateWindowExW(ex_style, kWindowClass, title.c_str(), kStyle, x, y, outer.width, outer.height, nullptr,
                              nullptr, instance, frame.get());
  if (hwnd == nullptr) {
    return Failure{"the main window could not be created: " + last_error_text()};
  }
  // The inner size is logical: at the DPI of the monitor the window opened on.
  const PixelSize wanted = scale_to_dpi(options.width, options.height, window_dpi(hwnd));
  if (options.headless) {
    const PixelSize outer_size = outer_for_client(hwnd, wanted);
    SetWindowPos(hwnd, nullptr, 0, 0, outer_size.width, outer_size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    fit_on_screen(hwnd, wanted);
  }
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(frame->icon_.get()));
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(frame->icon_.get()));
  return frame;
}

bool MainFrame::show() {
  if (hwnd_ == nullptr || IsWindowVisible(hwnd_)) return false;
  if (headless_) {
    // Shown, not hidden: a page in a hidden window counts as in the
    // background to the engine, whose timers then slow down.
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    return true;
  }
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
  return true;
}

MainFrame::~MainFrame() {
  if (hwnd_ != nullptr) {
    quit_on_destroy_ = false;
    DestroyWindow(hwnd_);
  }
}

RECT MainFrame::client_rect() const {
  RECT r{};
  if (hwnd_ != nullptr) GetClientRect(hwnd_, &r);
  return r;
}

MainFrame::Pumped MainFrame::pump_until(const std::function<bool()>& done, ULONGLONG limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  MSG msg{};
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return Pumped::kTimedOut;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // One message at a time, so that nothing after the answer is handled here.
    while (!done() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return Pumped::kClosed;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return Pumped::kDone;
}

std::optional<int> MainFrame::pump_once(int timeout_ms) {
  MsgWaitForMultipleObjectsEx(0, nullptr, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms), QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return std::nullopt;
}

void MainFrame::close() {
  if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void MainFrame::wake() {
  if (const HWND hwnd = hwnd_; hwnd != nullptr) PostMessageW(hwnd, kWakeMessage, 0, 0);
}

LRESULT CALLBACK MainFrame::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* frame = static_cast<MainFrame*>(create->lpCreateParams);
    frame->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
  }
  auto* frame = reinterpret_cast<MainFrame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (frame == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return frame->handle(message, wparam, lparam);
}

LRESULT MainFrame::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = hwnd_;
  switch (message) {
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED && events_.resized) events_.resized(client_rect());
      return 0;
    case WM_MOVE:
      if (events_.moved) events_.moved();
      return 0;
    case kDpiChanged: {
      // Moved to a monitor of another scale, or the scale changed: Windows
      // suggests the rectangle that keeps the logical size, kept here within
      // the work area of the monitor it lands on; the view's bounds follow
      // through WM_SIZE.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      if (suggested != nullptr) {
        RECT r = *suggested;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST), &monitor))
          r = keep_in_work_area(*suggested, monitor.rcWork);
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case kWakeMessage:
      if (events_.woken) events_.woken();
      return 0;
    case WM_DESTROY:
      if (quit_on_destroy_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace fennick::wv2
