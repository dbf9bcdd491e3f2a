#pragma once
// The window program's answer to SIGINT, SIGTERM and SIGHUP (a repeated one
// too) on Linux: the window closes the ordinary way, so that the browser is
// ended and a temporary profile removed, and the program ends with 0. On
// Windows a window is closed by its messages, and this does nothing.
#include <memory>
#include <mutex>

namespace fennick {

class SignalWatch;
class WebView;

class WindowSignals {
 public:
  // Make this before any other thread is started.
  WindowSignals();
  WindowSignals(const WindowSignals&) = delete;
  WindowSignals& operator=(const WindowSignals&) = delete;
  ~WindowSignals();

  // The window a signal closes from now on; nullptr before it goes. One that
  // came before it was there closes it at once.
  void attach(WebView* view);

 private:
  void received();

  std::mutex mutex_;
  WebView* view_ = nullptr;
  bool received_ = false;
  std::unique_ptr<SignalWatch> watch_;
};

// attach() for the life of a scope.
class AttachedWindow {
 public:
  AttachedWindow(WindowSignals& signals, WebView& view) : signals_(signals) { signals_.attach(&view); }
  AttachedWindow(const AttachedWindow&) = delete;
  AttachedWindow& operator=(const AttachedWindow&) = delete;
  ~AttachedWindow() { signals_.attach(nullptr); }

 private:
  WindowSignals& signals_;
};

}  // namespace fennick
