/*
 * Checks what fennick-check wrote about one machine and reports each step through ok() or
 * failed(). The full check parses the JSON, looks for the first fault in it and only then holds
 * the CSV against it. That order matters: the CSV comparison reads the machine's name and each
 * row's status without testing their types, because the JSON check has already settled them. The
 * fault finders return an empty string when nothing is wrong, otherwise the reason to print. The
 * device ID step shares the reader but skips the full check, so it guards its own lookups.
 */
#include "smoke_document.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/win32/wide.h"

namespace fennick::smoke {
namespace {

using json = nlohmann::json;

// The rows of the document in the page's order, as the README lists them for
// those who read the document.
constexpr std::array<const char*, 11> kRowIds = {"os",   "device_id", "architecture", "processor", "cores",    "memory",
                                                 "disk", "wifi",      "seb",          "vmrc",      "benchmark"};

// `readable` tells a file that would not open from one that is empty; the text returned is empty
// in both cases. Binary mode keeps each CR, which the CSV check depends on.
std::string contents(const std::wstring& path, bool& readable) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  readable = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The document; nothing after a failure line naming `step`.
std::optional<json> read_document(const std::wstring& path, const std::string& step) {
  bool readable = false;
  const std::string text = contents(path, readable);
  std::string why;
  json document;
  if (!readable) {
    why = "cannot read " + narrow(path);
  } else if (text.empty()) {
    why = narrow(path) + " is empty";
  } else {
    try {
      // parse() also throws when anything but white space follows the first value, so two
      // documents in a row are refused. Requiring an object here lets the callers use value(),
      // which throws on other types.
      document = json::parse(text);
      if (!document.is_object()) why = narrow(path) + " is not a JSON object";
    } catch (const json::exception& e) {
      why = narrow(path) + " is not one JSON document: " + e.what();
    }
  }
  if (!why.empty()) {
    // The failure line is printed here, so a caller that gets nothing back only has to return 1.
    failed(step, why);
    return std::nullopt;
  }
  return document;
}

std::string shown(const json& value) { return value.dump(); }

// The JSON document's members; empty when they are as they should be.
std::string document_fault(const json& d, int status) {
  // A missing key reads as null through the default, so it ends as a fault to report and not as an
  // exception.
  if (d.value("schema", json()) != 1) return "schema is " + shown(d.value("schema", json()));
  // "error" has to be present and null; leaving it out is a fault too. contains() comes first
  // because [] on a const object needs the key to exist.
  if (!d.contains("error") || !d["error"].is_null()) return "error is " + shown(d.value("error", json("missing")));
  const json passed = d.value("passed", json());
  if (!passed.is_boolean()) return "passed is " + shown(passed);
  // A negative status means it is not known and skips this comparison. Otherwise true goes with 0
  // and false with any other status: passed true with status 1 is a fault.
  if (status >= 0 && passed.get<bool>() != (status == 0)) {
    return "passed is " + shown(passed) + " but the exit status was " + std::to_string(status);
  }
  const json machine = d.value("machine", json());
  if (!machine.is_object()) return "no machine";
  const json name = machine.value("name", json());
  if (!name.is_string() || name.get<std::string>().empty()) return "the machine is not named: " + shown(name);
  if (machine.value("os", json()) != "Windows") return "machine.os is " + shown(machine.value("os", json()));
  const json version = machine.value("os_version", json());
  // regex_match has to cover the whole string: "10.0.19045" passes, "10.0" does not.
  if (!version.is_string() || !std::regex_match(version.get<std::string>(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) {
    return "machine.os_version is " + shown(version);
  }
  const json rows = d.value("rows", json());
  // The size is settled before the loop, which indexes `rows` by the position in kRowIds.
  if (!rows.is_array() || rows.size() != kRowIds.size()) {
    return "rows: " + (rows.is_array() ? std::to_string(rows.size()) : shown(rows)) + " instead of eleven";
  }
  for (std::size_t i = 0; i < kRowIds.size(); ++i) {
    const json& row = rows[i];
    if (!row.is_object() || row.value("id", json()) != kRowIds[i]) {
      return "row " + std::to_string(i + 1) + " is " + shown(row.is_object() ? row.value("id", json()) : row) +
             ", not " + kRowIds[i];
    }
    if (!row.value("status", json()).is_boolean()) return std::string(kRowIds[i]) + ": status is not true or false";
    if (!row.value("feature", json()).is_string()) return std::string(kRowIds[i]) + ": no feature text";
  }
  return {};
}

// RFC 4180 records, each ended by CRLF; false when the text is not that.
bool csv_records(const std::string& text, std::vector<std::vector<std::string>>& records) {
  // A record always holds at least one field, the one being filled, so back() is valid from the
  // start.
  std::vector<std::string> record(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        // Inside quotes a doubled quote stands for one, and the second is skipped: "a""b" in
        // quotes gives a"b. A single quote ends the quoted part, while commas and line breaks are
        // plain text there.
        record.back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        record.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && record.back().empty()) {
      quoted = true;
    } else if (c == ',') {
      record.emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.push_back(std::move(record));
      // The moved-from record is set back to one empty field, ready for the next line.
      record.assign(1, std::string());
      ++i;
    } else if (c == '\r' || c == '\n' || c == '"') {
      return false;
    } else {
      record.back() += c;
    }
  }
  // Only a text that ended with CRLF leaves a single empty field here. "a,b" without its line end
  // leaves two fields and is refused; an empty text passes with no records.
  return !quoted && record.size() == 1 && record[0].empty();
}

// The CSV beside the document: a byte-order mark, the header and the same
// rows in the same order, each naming the same machine; empty when it is so.
std::string csv_fault(const std::wstring& path, const json& document) {
  bool readable = false;
  std::string text = contents(path, readable);
  if (!readable) return "cannot read " + narrow(path);
  if (text.rfind("\xEF\xBB\xBF", 0) != 0) return narrow(path) + " does not start with a UTF-8 byte-order mark";
  std::vector<std::vector<std::string>> records;
  // The three bytes of the mark are cut off first, or the first header field would not equal "id".
  if (!csv_records(text.substr(3), records)) return narrow(path) + " is not CSV with CRLF line ends";
  const std::vector<std::string> header = {"id",    "feature", "requirement", "status",
                                           "found", "error",   "machine",     "time"};
  if (records.empty() || records[0] != header) return "the header is not " + shown(header);
  // The header is known to be there by now, so the subtraction cannot wrap below zero.
  if (records.size() != kRowIds.size() + 1) return std::to_string(records.size() - 1) + " rows instead of eleven";
  for (std::size_t i = 0; i < kRowIds.size(); ++i) {
    const auto& record = records[i + 1];
    // Checked before fields 3 (status) and 6 (machine) are read by index.
    if (record.size() != header.size())
      return "row " + std::to_string(i + 1) + " has " + std::to_string(record.size()) + " fields";
    if (record[0] != kRowIds[i]) return "row " + std::to_string(i + 1) + " is " + record[0] + ", not " + kRowIds[i];
    if (record[6] != document["machine"]["name"].get<std::string>())
      return "row " + std::to_string(i + 1) + " names the machine " + record[6];
    const bool met = document["rows"][i]["status"].get<bool>();
    if (record[3] != (met ? "true" : "false")) {
      return std::string(kRowIds[i]) + ": status " + record[3] + " where the JSON document says " +
             (met ? "true" : "false");
    }
  }
  return {};
}

}  // namespace

int document_step(const std::wstring& json_path, const std::wstring& csv_path, int status) {
  const std::string step = "fennick-check.exe document";
  const std::optional<json> read = read_document(json_path, step);
  if (!read) return 1;
  const json& document = *read;
  std::string fault = document_fault(document, status);
  if (!fault.empty()) return failed(step, fault);
  fault = csv_fault(csv_path, document);
  if (!fault.empty()) return failed("fennick-check.exe CSV", fault);
  ok(std::string(step) + ": passed " + shown(document["passed"]) + ", eleven rows, error null, machine " +
     shown(document["machine"]["name"]) + " (Windows " + document["machine"]["os_version"].get<std::string>() +
     "); the CSV beside it has the same rows");
  return 0;
}

int device_id_step(const std::wstring& json_path) {
  const std::string step = "device ID";
  const std::optional<json> document = read_document(json_path, step);
  if (!document) return 1;
  // Without "rows" the loop has nothing to visit, and the step ends in the failure at the bottom.
  const json rows = document->value("rows", json::array());
  for (const json& row : rows) {
    // The first row with this id decides the step; rows of other kinds are passed over.
    if (!row.is_object() || row.value("id", json()) != "device_id") continue;
    const json found = row.value("found", json());
    const json error = row.value("error", json());
    // A reported error is told before `found` is judged, so the line names the cause and not just
    // a missing identifier.
    if (!error.is_null()) return failed(step, "the command failed: " + shown(error));
    // Lower-case hexadecimal without leading zeros: 16 digits but for one
    // machine in sixteen, which has fewer.
    if (!found.is_string() || !std::regex_match(found.get<std::string>(), std::regex("[0-9a-f]{1,16}"))) {
      return failed(step, "found is " + shown(found) + ", not a hexadecimal identifier");
    }
    ok(step + ": " + found.get<std::string>());
    return 0;
  }
  return failed(step, "the document has no device_id row");
}

}  // namespace fennick::smoke
