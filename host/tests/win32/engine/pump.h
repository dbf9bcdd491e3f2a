#pragma once
// Work for later, run from the message loop of the thread that asked: the
// runtime answers and raises its events that way, never inside the call that
// caused them.
#include <windows.h>

#include <functional>

namespace fennick::wv2::engine {

// The engine DLL's own module handle, set when it is loaded.
extern HINSTANCE g_module;

void later(std::function<void()> task);
// The same after `delay_ms`, as the runtime's timers fire.
void later(std::function<void()> task, unsigned delay_ms);
// `task` from the message loop once `event` is set (by any process).
void when_set(HANDLE event, std::function<void()> task);

}  // namespace fennick::wv2::engine
