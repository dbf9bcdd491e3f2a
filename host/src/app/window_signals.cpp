#include "app/window_signals.h"

#include "shell/webview.h"

#ifndef _WIN32
#include "platform/posix/signal_watch.h"
#endif

namespace fennick {

#ifdef _WIN32
class SignalWatch {};
#endif

namespace {

// Asks `view` to close, on its own thread.
void close_later(WebView& view) {
  view.post([&view] { view.close(); });
}

}  // namespace

WindowSignals::WindowSignals() {
#ifndef _WIN32
  watch_ = std::make_unique<SignalWatch>([this](int) { received(); });
#endif
}

WindowSignals::~WindowSignals() { watch_.reset(); }

void WindowSignals::received() {
  const std::lock_guard lock(mutex_);
  received_ = true;
  if (view_ != nullptr) close_later(*view_);
}

void WindowSignals::attach(WebView* view) {
  const std::lock_guard lock(mutex_);
  view_ = view;
  if (view_ != nullptr && received_) close_later(*view_);
}

}  // namespace fennick
