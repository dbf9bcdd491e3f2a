#pragma once
// The whole check from a terminal: the same page, rules and commands as the
// window, with the engine headless. The page decides; this only presses its
// button and reads what it shows.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/reply.h"

namespace fennick {

class WebView;

struct CheckRow {
  std::string feature;
  std::string requirement;
  bool status = false;
  // What the run measured for the row, as plain data; null when its source
  // gave nothing.
  nlohmann::ordered_json found;
};

// What the run saw go by: each command's answer by name (a failure as its
// error text), and the page's own measurements of that run.
struct RunEvidence {
  struct Answer {
    bool ok = false;
    nlohmann::ordered_json value;
  };
  std::map<std::string, Answer> answers;
  nlohmann::json page;  // {hints, cores, benchmarkPasses}, or null
};

// The found value of each row, by the row's feature.
nlohmann::ordered_json found_for(const std::string& feature, const RunEvidence& evidence);
// The same as a person reads it in the table's last column.
std::string found_text(const std::string& feature, const nlohmann::ordered_json& found);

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
