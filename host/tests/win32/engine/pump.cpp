#include "pump.h"

#include <deque>
#include <map>
#include <memory>
#include <utility>

namespace fennick::wv2::engine {

HINSTANCE g_module = nullptr;

namespace {

std::deque<std::function<void()>> g_tasks;
std::map<UINT_PTR, std::function<void()>> g_timed;
UINT_PTR g_next_timer = 1;
HWND g_pump = nullptr;
constexpr UINT kSetMessage = WM_APP + 1;

struct Waiting {
  HWND pump;
  HANDLE wait = nullptr;
  std::function<void()> task;
};

void CALLBACK event_set(void* context, BOOLEAN) {
  auto* waiting = static_cast<Waiting*>(context);
  PostMessageW(waiting->pump, kSetMessage, 0,
               reinterpret_cast<LPARAM>(new std::function<void()>(std::move(waiting->task))));
}

LRESULT CALLBACK pump_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP && !g_tasks.empty()) {
    auto task = std::move(g_tasks.front());
    g_tasks.pop_front();
    task();
    return 0;
  }
  if (message == kSetMessage) {
    // From a wait's thread: the task it carries, owned from here on.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  if (message == WM_TIMER) {
    KillTimer(hwnd, wparam);
    const auto it = g_timed.find(wparam);
    if (it == g_timed.end()) return 0;
    auto task = std::move(it->second);
    g_timed.erase(it);
    task();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND pump() {
  if (g_pump == nullptr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = pump_proc;
    wc.hInstance = g_module;
    wc.lpszClassName = L"FennickTestEnginePump";
    RegisterClassW(&wc);
    g_pump = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, nullptr);
  }
  return g_pump;
}

}  // namespace

void later(std::function<void()> task) {
  HWND hwnd = pump();
  g_tasks.push_back(std::move(task));
  PostMessageW(hwnd, WM_APP, 0, 0);
}

void later(std::function<void()> task, unsigned delay_ms) {
  HWND hwnd = pump();
  const UINT_PTR id = g_next_timer++;
  g_timed.emplace(id, std::move(task));
  SetTimer(hwnd, id, delay_ms, nullptr);
}

void when_set(HANDLE event, std::function<void()> task) {
  // Never freed: a wait lasts at most the run.
  auto* waiting = new Waiting{pump(), nullptr, std::move(task)};
  RegisterWaitForSingleObject(&waiting->wait, event, event_set, waiting, INFINITE, WT_EXECUTEONLYONCE);
}

}  // namespace fennick::wv2::engine
