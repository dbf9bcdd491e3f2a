#pragma once
// The whole check from a terminal: the same page, rules and commands as the
// window, with the engine headless. The page decides; this only presses its
// button and reads what it shows.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "bridge/reply.h"

namespace fennick {

class WebView;

struct CheckRow {
  std::string feature;
  std::string requirement;
  bool status = false;
};

struct CheckOutcome {
  bool passed = false;
  std::string verdict;  // the result screen's heading
  std::vector<CheckRow> rows;
};

struct TerminalCheckOptions {
  bool json = false;
  bool progress = true;  // the one-line indication on the error stream
  std::chrono::milliseconds start_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds run_timeout = std::chrono::minutes(3);
  // Runs once the engine is up, before the page loads (tests describe a laptop here).
  std::function<void(WebView&)> before_load;
  // The command handler; empty means the real command table on this machine.
  CommandHandler handler;
};

// 0 passed, 1 failed, 2 could not run (with a one-line reason on `err`).
int run_terminal_check(const TerminalCheckOptions& options, std::ostream& out, std::ostream& err);

// The table and the JSON document printed for an outcome.
std::string format_table(const CheckOutcome& outcome);
std::string format_json(const CheckOutcome& outcome, const std::string& version, const std::string& iso_time);

}  // namespace fennick
