#pragma once
// What fennick-check reports: each row of the page's overview with what the
// run found for it, as a table for a person or as one JSON document.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "check_rows.h"  // generated from the page's rows.json

namespace fennick {

struct CheckRow {
  std::string id;  // from rows.json; empty for a row the page shows but the list lacks
  std::string feature;
  std::string requirement;
  bool status = false;
  // What the run measured for the row, as plain data of one type per row;
  // null when its source gave nothing.
  nlohmann::ordered_json found;
  // The error text its command answered with, or null.
  nlohmann::ordered_json error;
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

// The row the page labels `feature`, or null when rows.json has none.
const CheckRowInfo* row_by_feature(std::string_view feature);
const CheckRowInfo* row_by_id(std::string_view id);

// The found value of the row `id`, taken from the source rows.json names for it.
nlohmann::ordered_json found_for(std::string_view id, const RunEvidence& evidence);
// The error text the row's command answered with, or null.
nlohmann::ordered_json error_for(std::string_view id, const RunEvidence& evidence);
// The same as a person reads it in the table's last column.
std::string found_text(std::string_view id, const nlohmann::ordered_json& found);

// What the page supplied, made safe for a terminal: control characters
// (C0, DEL, C1) as \xNN or \uNNNN escapes, bytes that are not UTF-8 as U+FFFD.
std::string terminal_safe(std::string_view text);

struct CheckOutcome {
  bool passed = false;
  std::string verdict;  // the result screen's heading
  std::vector<CheckRow> rows;
};

// The version of the JSON document's layout; it rises when a member changes
// meaning or goes away, not when one is added.
inline constexpr int kReportSchema = 1;

// The table and the JSON document printed for an outcome. The document is
// ASCII only: Windows PowerShell reads a program's output in the console's
// code page, and \u escapes read the same in every one.
std::string format_table(const CheckOutcome& outcome);
std::string format_json(const CheckOutcome& outcome, const std::string& version, const std::string& iso_time);

}  // namespace fennick
