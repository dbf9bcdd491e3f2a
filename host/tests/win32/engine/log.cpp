#include "log.h"

#include "webview2_engine_abi.h"

#include <cstdio>

namespace fennick::wv2::engine {
namespace {

FILE* log_file() {
  static FILE* file = [] {
    const std::wstring path = environment(L"FENNICK_TEST_ENGINE_LOG");
    return path.empty() ? nullptr : _wfopen(path.c_str(), L"ab");
  }();
  return file;
}

}  // namespace

Line::~Line() {
  FILE* f = log_file();
  if (f == nullptr) return;
  std::fputs(text_.c_str(), f);
  std::fputs("}\n", f);
  std::fflush(f);
}

HRESULT unplayed(const char* method) {
  Line("unplayed").str("method", method);
  return E_NOTIMPL;
}

std::string rect_json(const RECT& r) {
  // Appended piece by piece: GCC 12's restrict check misfires on "x" + string at -O3.
  std::string out = "[";
  for (const LONG v : {r.left, r.top, r.right, r.bottom}) {
    if (out.size() > 1) out += ',';
    out += std::to_string(v);
  }
  return out += ']';
}

void describe_window(Line& line, HWND hwnd) {
  wchar_t title[256] = {};
  GetWindowTextW(hwnd, title, 256);
  RECT client{};
  GetClientRect(hwnd, &client);
  line.str("title", title)
      .num("client_width", client.right - client.left)
      .num("client_height", client.bottom - client.top);
  RECT window{};
  GetWindowRect(hwnd, &window);
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const RECT screen{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  int dpi = 0;
  if (HDC dc = GetDC(hwnd)) {
    dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(hwnd, dc);
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  line.flag("window_visible", IsWindowVisible(hwnd) != FALSE)
      .num("dpi", dpi)
      .raw("window", rect_json(window))
      .raw("screen", rect_json(screen))
      .raw("work", rect_json(monitor.rcWork))
      .num("ex_style", static_cast<long long>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)))
      .flag("foreground", GetForegroundWindow() == hwnd);
}

}  // namespace fennick::wv2::engine
