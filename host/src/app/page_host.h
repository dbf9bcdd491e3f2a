#pragma once
// Puts the page into one web view and connects it to the program: the
// bridge's scripts, the content origin, the command bridge, then the
// navigation to the origin's root. The view may be the window or a headless
// one (the terminal check, tests).
#include <functional>
#include <span>

#include "app/settings.h"
#include "bridge/bridge.h"
#include "content/table.h"
#include "shell/webview.h"

namespace fennick {

// The page's commands run on a worker of their own, one at a time in the
// order they came, so that the view's thread never waits for a program;
// their answers come back through the view's loop in the same order, and
// only there is the view spoken to. The host must go before the view.
class PageHost {
 public:
  // `interrupt`, called from the view's thread, ends the command running
  // (its program and what that started) when the host goes. Its going also
  // drops the commands waiting and every answer not yet given.
  PageHost(WebView& view, const AppSettings& settings, std::span<const ContentEntry> table, CommandHandler handler,
           std::function<void()> interrupt = {});
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

 private:
  WebView& view_;
  CommandWorker worker_;
  Bridge bridge_;
};

}  // namespace fennick
