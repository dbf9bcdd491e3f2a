#include "pump.h"

#include <deque>
#include <utility>

namespace fennick::wv2::engine {

HINSTANCE g_module = nullptr;

namespace {

std::deque<std::function<void()>> g_tasks;
HWND g_pump = nullptr;

LRESULT CALLBACK pump_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP && !g_tasks.empty()) {
    auto task = std::move(g_tasks.front());
    g_tasks.pop_front();
    task();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

void later(std::function<void()> task) {
  if (g_pump == nullptr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = pump_proc;
    wc.hInstance = g_module;
    wc.lpszClassName = L"FennickTestEnginePump";
    RegisterClassW(&wc);
    g_pump = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, nullptr);
  }
  g_tasks.push_back(std::move(task));
  PostMessageW(g_pump, WM_APP, 0, 0);
}

}  // namespace fennick::wv2::engine
