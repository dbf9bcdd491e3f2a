#pragma once
// Puts the page into one web view and connects it to the program: the
// bridge's scripts, the content origin, the command bridge, then the
// navigation to the origin's root. The view may be the window or a headless
// one (the terminal check, tests).
#include <span>

#include "app/settings.h"
#include "bridge/bridge.h"
#include "content/table.h"
#include "shell/webview.h"

namespace fennick {

class PageHost {
 public:
  PageHost(WebView& view, const AppSettings& settings, std::span<const ContentEntry> table, CommandHandler handler);
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

 private:
  WebView& view_;
  Bridge bridge_;
};

}  // namespace fennick
