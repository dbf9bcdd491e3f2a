#pragma once
// The runtime creates its environment and its controllers asynchronously:
// the answer comes later, through the message loop, or never when the window
// is closed first.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/win32/win32_util.h"
#include "shell/webview2/com_interfaces.h"
#include "shell/webview2/com_support.h"
#include "shell/webview2/main_frame.h"

namespace fennick::wv2 {

// Where one asynchronous step of the creation stands; shared with the
// runtime's callback, which may come after the step was given up.
template <class T>
struct Pending {
  bool finished = false;
  bool abandoned = false;
  HRESULT result = S_OK;
  ComPtr<T> value;
};

// What came too late for a creation that was given up goes again.
inline void let_go(ICoreWebView2Environment*) {}
inline void let_go(ICoreWebView2Controller* controller) {
  if (controller != nullptr) controller->Close();
}

// How long the runtime is given for each step of the creation. A runtime
// that never answers (a browser process that hangs while it starts) must not
// leave a window that nobody can close, or a check that never ends.
inline constexpr ULONGLONG kCreationLimitMs = 30000;

// One asynchronous creation: `start` hands the runtime the completion
// handler, and the loop runs until the runtime has answered, at most
// kCreationLimitMs. Nothing when the window was closed first.
template <class Completed, class T>
Result<std::optional<ComPtr<T>>> create_through(
    const GUID& iid, const std::string& what, const std::function<HRESULT(typename Completed::InterfaceType*)>& start) {
  auto pending = std::make_shared<Pending<T>>();
  auto completed = make_handler<Completed>(iid, [pending](HRESULT result, T* value) {
    if (pending->abandoned) {
      let_go(value);
      return S_OK;
    }
    pending->result = result;
    pending->value = ComPtr<T>::share(value);
    pending->finished = true;
    return S_OK;
  });
  const HRESULT started = start(completed.get());
  if (FAILED(started)) {
    pending->abandoned = true;
    return Failure{what + " could not be created: " + system_error_text(started)};
  }
  switch (MainFrame::pump_until([&pending] { return pending->finished; }, kCreationLimitMs)) {
    case MainFrame::Pumped::kDone:
      break;
    case MainFrame::Pumped::kClosed:
      pending->abandoned = true;
      return std::optional<ComPtr<T>>();
    case MainFrame::Pumped::kTimedOut:
      pending->abandoned = true;
      return Failure{what + " did not answer within " + std::to_string(kCreationLimitMs / 1000) + " s"};
  }
  if (FAILED(pending->result) || !pending->value) {
    return Failure{
        what + " could not be created: " + system_error_text(FAILED(pending->result) ? pending->result : E_POINTER)};
  }
  return std::optional<ComPtr<T>>(std::move(pending->value));
}

}  // namespace fennick::wv2
