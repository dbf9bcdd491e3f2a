#pragma once
// Wires one web view into the program: the bridge's scripts, the content
// origin, the command bridge, then the first navigation to the origin's root.
#include <span>

#include "app/settings.h"
#include "bridge/bridge.h"
#include "content/table.h"
#include "shell/webview.h"

namespace fennick {

class MainWindow {
 public:
  MainWindow(WebView& view, const AppSettings& settings, std::span<const ContentEntry> table, CommandHandler handler);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

 private:
  WebView& view_;
  Bridge bridge_;
};

// The main window as the settings describe it, with the compiled-in icon and
// the engine profile in this platform's usual place.
WindowOptions main_window_options(const AppSettings& settings);

// The line written to standard error when the window cannot be built or its
// engine fails.
std::string fatal_message(const std::string& diagnostic);

}  // namespace fennick
