#pragma once
// Sizes of the main window: logical pixels made physical at the screen's
// resolution, and the frame the system draws around the client area.
#include <windows.h>

namespace fennick::wv2 {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Logical pixels at `dpi` dots per inch (96 is one to one), rounded to the
// nearest pixel.
PixelSize scale_to_dpi(double width, double height, int dpi);

// The outer size of a window with `style` and `ex_style` (and no menu) whose
// client area has `client` size, as AdjustWindowRectEx counts the frame.
PixelSize window_size_for_client(PixelSize client, DWORD style, DWORD ex_style);

// Where a window goes on a monitor whose work area (the screen less the
// taskbar) is `work`: at `wanted` outer size where that fits, else as large
// as the work area allows in each direction, frame included; centred in the
// work area either way, so that all of it can be seen.
RECT place_in_work_area(PixelSize wanted, RECT work);

// The rectangle Windows suggests when the window's DPI changes, kept within
// the work area `work` of the monitor it lands on: no larger than the work
// area in either direction, and moved no further than needed to lie inside.
// The suggestion keeps the logical size, which at a higher scale can reach
// past the screen's edge or under the taskbar.
RECT keep_in_work_area(RECT suggested, RECT work);

// The system's logical resolution of the screen. A program that does not
// declare itself DPI-aware is told 96 and scaled by the system as a whole.
int screen_dpi();

}  // namespace fennick::wv2
