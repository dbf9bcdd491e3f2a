#include "shell/webview2/window_metrics.h"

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

int screen_dpi() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace fennick::wv2
