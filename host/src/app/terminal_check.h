#pragma once
// The whole check from a terminal: the same page, rules and commands as the
// window, with the engine headless. The page decides; this runs it through
// CheckPage, shows that it is busy, keeps to a time limit and turns what the
// page showed into the report and an exit status.
#include <chrono>
#include <iosfwd>
#include <string>

#include "app/check_report.h"
#include "bridge/reply.h"
#include "common/result.h"

namespace fennick {

// What the check prints on `out`: the table for a person, or one of the two
// documents for a script or a spreadsheet.
enum class ReportFormat { kTable, kJson, kCsv };

struct TerminalCheckOptions {
  ReportFormat format = ReportFormat::kTable;
  // The one-line indication on the error stream, drawn for a terminal.
  bool progress = false;
  std::chrono::milliseconds start_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds run_timeout = std::chrono::minutes(3);
  // The command handler; empty means the real command table on this machine.
  CommandHandler handler;
  // Set when the run ends because it was interrupted, for a caller that
  // must not let such a run's document replace a lasting one.
  bool* interrupted = nullptr;
};

// 0 passed, 1 failed, 2 could not run or interrupted (with a one-line reason
// on `err`; the JSON document then says it too, in plain words, and the CSV
// table is its header alone). SIGINT and SIGTERM, or a console's Ctrl-C or close, end the run:
// the engine is shut down and a temporary profile removed before it returns.
int run_terminal_check(const TerminalCheckOptions& options, std::ostream& out, std::ostream& err);

// The document of a check that could not run, for a failure outside the run
// itself (an exception): nothing for the table, the JSON document with
// `reason`, or the CSV header.
std::string could_not_run_document(ReportFormat format, const std::string& reason);

// What a person reads in the document for a web view that could not be
// created, told by the kind of the engine's failure.
std::string plain_engine_failure(const Failure& failure);

}  // namespace fennick
