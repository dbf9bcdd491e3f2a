#pragma once
// The Win32 main window that hosts the web view: title, size, frame and icon,
// and the events the web view has to follow (size, position, focus). It knows
// nothing of WebView2.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "common/result.h"
#include "shell/webview.h"
#include "shell/webview2/window_icon.h"
#include "shell/webview2/window_metrics.h"

namespace fennick::wv2 {

class MainFrame {
 public:
  struct Events {
    std::function<void(RECT client)> resized;  // the new client rectangle
    std::function<void()> moved;
    std::function<void()> focused;
    // wake() was called: the loop's thread has tasks waiting.
    std::function<void()> woken;
  };

  // Creates the window with the options' title and inner size (logical
  // pixels scaled to the monitor's resolution) where the monitor's work area
  // holds it, else as large as the work area allows, centred on the monitor
  // it opened on, with the
  // standard overlapped frame (resizable, minimize, maximize and close) and the
  // icon set from the options' 32 x 32 RGBA. It stays hidden until show():
  // a start that fails before the page is on its way shows no window.
  // A headless frame is a tool window (no taskbar button, not in Alt+Tab)
  // placed far outside every screen.
  static Result<std::unique_ptr<MainFrame>> create(const WindowOptions& options);

  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;
  // Destroys the window if it is still there, without ending the loop.
  ~MainFrame();

  // Shows the window and gives it the focus; once, later calls do nothing.
  // A headless frame is shown where it is, off-screen, without activation.
  // False when there was nothing to show (no window, or shown already).
  bool show();

  HWND hwnd() const { return hwnd_; }
  bool alive() const { return hwnd_ != nullptr; }
  RECT client_rect() const;
  void set_events(Events events) { events_ = std::move(events); }

  enum class Pumped { kDone, kClosed, kTimedOut };
  // Dispatches messages until `done` holds (kDone), WM_QUIT comes (kClosed:
  // the window was closed) or `limit_ms` have passed (kTimedOut).
  static Pumped pump_until(const std::function<bool()>& done, ULONGLONG limit_ms);
  // Waits up to `timeout_ms` (-1: for ever) for messages and dispatches all
  // that are there; the exit code once WM_QUIT has come.
  static std::optional<int> pump_once(int timeout_ms);
  // Closes the window as its close button would.
  void close();
  // From any thread: `woken` runs on the window's thread, also while a
  // modal loop (a move or a resize) has the window.
  void wake();

 private:
  MainFrame() = default;
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  HWND hwnd_ = nullptr;
  Icon icon_;
  Events events_;
  bool quit_on_destroy_ = true;
  bool headless_ = false;
};

}  // namespace fennick::wv2
