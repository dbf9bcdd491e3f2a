#include "shell/webview2/dpi.h"

#include "shell/webview2/window_metrics.h"

namespace fennick::wv2 {
namespace {

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and PROCESS_PER_MONITOR_DPI_AWARE,
// spelled out: the older SDK headers of the cross toolchain may lack them.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
constexpr int kProcessPerMonitorDpiAware = 2;

template <class Fn>
Fn lookup(const wchar_t* module, const char* name) {
  HMODULE m = GetModuleHandleW(module);
  if (m == nullptr) m = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (m == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

}  // namespace

DpiAwareness declare_dpi_awareness(const DpiCalls& calls) {
  if (calls.per_monitor_v2) {
    DWORD error = 0;
    if (calls.per_monitor_v2(&error)) return DpiAwareness::kPerMonitorV2;
    if (error == ERROR_ACCESS_DENIED) return DpiAwareness::kAlreadySet;
  }
  if (calls.per_monitor) {
    const HRESULT hr = calls.per_monitor();
    if (SUCCEEDED(hr)) return DpiAwareness::kPerMonitor;
    if (hr == E_ACCESSDENIED) return DpiAwareness::kAlreadySet;
  }
  if (calls.system_aware && calls.system_aware()) return DpiAwareness::kSystem;
  return DpiAwareness::kUnaware;
}

DpiCalls system_dpi_calls() {
  DpiCalls calls;
  using SetContext = BOOL(WINAPI*)(HANDLE);
  using SetAwareness = HRESULT(WINAPI*)(int);
  using SetAware = BOOL(WINAPI*)();
  if (auto set = lookup<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    calls.per_monitor_v2 = [set](DWORD* error) {
      if (set(kPerMonitorAwareV2)) return true;
      *error = GetLastError();
      return false;
    };
  }
  if (auto set = lookup<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    calls.per_monitor = [set] { return set(kProcessPerMonitorDpiAware); };
  }
  if (auto set = lookup<SetAware>(L"user32.dll", "SetProcessDPIAware")) {
    calls.system_aware = [set] { return set() != FALSE; };
  }
  return calls;
}

int window_dpi(HWND hwnd) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const auto get = lookup<GetDpi>(L"user32.dll", "GetDpiForWindow");
  if (get != nullptr && hwnd != nullptr) {
    const UINT dpi = get(hwnd);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return screen_dpi();
}

}  // namespace fennick::wv2
