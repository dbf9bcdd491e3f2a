#pragma once
// What fennick-check reports: each row of the page's overview with what the
// run found for it, as a table for a person, as one JSON document or as CSV.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/machine.h"

namespace fennick {

struct CheckRow {
  std::string id;  // from rows.json: the page reader refuses a row the list lacks
  std::string feature;
  std::string requirement;
  bool status = false;
  // What the run measured for the row, as the page's run document says:
  // plain data of one type per row, null when its source gave nothing.
  nlohmann::ordered_json found;
  // The error text its command answered with, or null.
  nlohmann::ordered_json error;
};

// The found value as a person reads it in the table's last column.
std::string found_text(const nlohmann::ordered_json& found);

// What the page supplied, made safe for a terminal: control characters
// (C0, DEL, C1) as \xNN or \uNNNN escapes, bytes that are not UTF-8 as U+FFFD.
std::string terminal_safe(std::string_view text);

struct CheckOutcome {
  bool passed = false;
  std::string verdict;  // the result screen's heading
  std::vector<CheckRow> rows;
};

// Everything the JSON document says: which program and machine, when, and
// the outcome, or why there is none.
struct CheckDocument {
  std::string version;
  std::string time;  // ISO 8601, UTC
  Machine machine;
  std::optional<CheckOutcome> outcome;  // nothing when the check could not run
  std::string error;                    // then: why, one line in plain words
};

// The version of the JSON document's layout; it rises when a member changes
// meaning or goes away, not when one is added.
inline constexpr int kReportSchema = 1;

// The table, the JSON document and the CSV table printed for an outcome.
// The document is one line of ASCII: Windows PowerShell reads a program's
// output in the console's code page, and \u escapes read the same in every
// one; a collector that keeps only the last line keeps all of it.
std::string format_table(const CheckOutcome& outcome);
std::string format_json(const CheckDocument& document);
// RFC 4180: a header line, one line per row, CRLF after each, fields quoted
// where they must be; UTF-8 with a byte-order mark, by which a spreadsheet
// knows the encoding. `found` is its JSON text; each line ends with the
// computer's name and the document's time, so that the tables of a whole
// class, put together, still say whose each line is. No outcome: the header alone.
std::string format_csv(const CheckDocument& document);

// One CSV field: quoted when it holds a comma, quote, CR or LF, with quotes
// doubled. Text that a spreadsheet would take for a formula (=, +, -, @, tab
// or CR first) gets a leading apostrophe, the usual neutral form.
std::string csv_field(std::string_view text);

}  // namespace fennick
