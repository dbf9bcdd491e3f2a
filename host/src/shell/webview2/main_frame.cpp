#include "shell/webview2/main_frame.h"

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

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
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_window_class(instance, &MainFrame::window_proc)) {
    return Failure{"the main window's class could not be registered: " + last_error_text()};
  }

  std::unique_ptr<MainFrame> frame(new MainFrame());
  frame->headless_ = options.headless;
  auto icon = icon_from_rgba(options.icon_rgba, kIconSize);
  if (!icon) return Failure{icon.error()};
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
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(frame->icon_.get()));
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(frame->icon_.get()));
  return frame;
}

void MainFrame::show() {
  if (hwnd_ == nullptr || IsWindowVisible(hwnd_)) return;
  if (headless_) {
    // Shown, not hidden: a page in a hidden window counts as in the
    // background to the engine, whose timers then slow down.
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    return;
  }
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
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

bool MainFrame::pump_until(const std::function<bool()>& done) {
  MSG msg{};
  while (!done()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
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
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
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
