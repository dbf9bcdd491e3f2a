#pragma once
// The whole check from a terminal: the same page, rules and commands as the
// window, with the engine headless. The page decides; this runs it through
// CheckPage, shows that it is busy, keeps to a time limit and turns what the
// page showed into the report and an exit status.
#include <chrono>
#include <functional>
#include <iosfwd>

#include "app/check_report.h"
#include "bridge/reply.h"

namespace fennick {

class WebView;

struct TerminalCheckOptions {
  bool json = false;
  // The one-line indication on the error stream, drawn for a terminal.
  bool progress = false;
  std::chrono::milliseconds start_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds run_timeout = std::chrono::minutes(3);
  // Runs once the engine is up, before the page loads (tests describe a laptop here).
  std::function<void(WebView&)> before_load;
  // The command handler; empty means the real command table on this machine.
  CommandHandler handler;
};

// 0 passed, 1 failed, 2 could not run or interrupted (with a one-line reason
// on `err`). SIGINT and SIGTERM, or a console's Ctrl-C or close, end the run:
// the engine is shut down and a temporary profile removed before it returns.
int run_terminal_check(const TerminalCheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace fennick
