#include "shell/webview2/window_metrics.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace fennick::wv2 {
namespace {

int round_to_int(double v) {
  const double r = std::lround(v);
  if (!(r >= INT_MIN && r <= INT_MAX)) return 0;
  return static_cast<int>(r);
}

}  // namespace

PixelSize scale_to_dpi(double width, double height, int dpi) {
  const double scale = static_cast<double>(dpi) / 96.0;
  return {round_to_int(width * scale), round_to_int(height * scale)};
}

PixelSize window_size_for_client(PixelSize client, DWORD style, DWORD ex_style) {
  RECT r{0, 0, client.width, client.height};
  if (!AdjustWindowRectEx(&r, style, FALSE, ex_style)) return client;
  return {static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
}

RECT place_in_work_area(PixelSize wanted, RECT work) {
  const int room_x = std::max(0, static_cast<int>(work.right - work.left));
  const int room_y = std::max(0, static_cast<int>(work.bottom - work.top));
  const int width = std::clamp(wanted.width, 0, room_x);
  const int height = std::clamp(wanted.height, 0, room_y);
  const int left = static_cast<int>(work.left) + (room_x - width) / 2;
  const int top = static_cast<int>(work.top) + (room_y - height) / 2;
  return RECT{left, top, left + width, top + height};
}

RECT keep_in_work_area(RECT suggested, RECT work) {
  const int room_x = std::max(0, static_cast<int>(work.right - work.left));
  const int room_y = std::max(0, static_cast<int>(work.bottom - work.top));
  const int width = std::clamp(static_cast<int>(suggested.right - suggested.left), 0, room_x);
  const int height = std::clamp(static_cast<int>(suggested.bottom - suggested.top), 0, room_y);
  const int left =
      std::clamp(static_cast<int>(suggested.left), static_cast<int>(work.left), static_cast<int>(work.right) - width);
  const int top =
      std::clamp(static_cast<int>(suggested.top), static_cast<int>(work.top), static_cast<int>(work.bottom) - height);
  return RECT{left, top, left + width, top + height};
}

int screen_dpi() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace fennick::wv2
