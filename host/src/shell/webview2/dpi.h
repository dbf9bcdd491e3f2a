#pragma once
// Per-monitor DPI awareness, declared at run time: the manifest carries no
// DPI entry, and without a declaration Windows renders the page at 96 DPI and
// stretches the bitmap, blurring all text at 125 % and above.
#include <windows.h>

#include <functional>

namespace fennick::wv2 {

// The calls that declare the awareness, newest first; each empty where the
// system lacks it.
struct DpiCalls {
  // SetProcessDpiAwarenessContext(PER_MONITOR_AWARE_V2), Windows 10 1703 on:
  // false with the error code when it fails.
  std::function<bool(DWORD* error)> per_monitor_v2;
  // SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE), Windows 8.1 on.
  std::function<HRESULT()> per_monitor;
  // SetProcessDPIAware, Vista on: system-wide awareness only.
  std::function<bool()> system_aware;
};

enum class DpiAwareness {
  kPerMonitorV2,
  kPerMonitor,
  kSystem,
  kAlreadySet,  // declared before us (by the system or the host process): left as it is
  kUnaware,
};

// Tries the calls newest first and stops at the first that succeeds, or at
// the first that says the awareness was set already (a later call would fail
// the same way and must not weaken it).
DpiAwareness declare_dpi_awareness(const DpiCalls& calls);

// The system's calls, looked up in user32 and shcore.
DpiCalls system_dpi_calls();

// The DPI of the monitor `hwnd` is on; the system's DPI where the call is
// missing.
int window_dpi(HWND hwnd);

}  // namespace fennick::wv2
