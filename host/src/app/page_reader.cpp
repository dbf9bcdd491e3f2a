#include "app/page_reader.h"

#include <algorithm>
#include <array>

#include "check_rows.h"  // generated from the page's rows.json

namespace fennick {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 4> kScreens = {"start", "running", "passed", "failed"};

bool listed(std::string_view id) {
  return std::any_of(std::begin(kCheckRows), std::end(kCheckRows), [id](const CheckRowInfo& r) { return r.id == id; });
}

Failure unreadable(std::string what) { return Failure{"the page cannot be read: " + what}; }

// The string at `key`, or nothing when it is missing or no string.
const std::string* string_at(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

Result<ShownRow> shown_row(const Json& row) {
  if (!row.is_object()) return unreadable("an overview row is no object");
  const std::string* id = string_at(row, "id");
  if (!id) return unreadable("an overview row carries no data-row mark");
  if (!listed(*id)) return unreadable("the overview row \"" + *id + "\" is not one of rows.json");
  const std::string* status = string_at(row, "status");
  if (!status || (*status != "met" && *status != "unmet")) {
    return unreadable("the overview row \"" + *id + "\" carries no data-status of \"met\" or \"unmet\"");
  }
  const std::string* feature = string_at(row, "feature");
  const std::string* requirement = string_at(row, "requirement");
  if (!feature || !requirement) {
    return unreadable("the overview row \"" + *id + "\" marks no " + (feature ? "requirement" : "feature") + " cell");
  }
  return ShownRow{*id, *feature, *requirement, *status == "met", nullptr, nullptr};
}

// Gives each shown row its entry of the run's document: the same rows, by
// id, with the same statuses.
Result<void> add_findings(const Json& read, ShownPage& page) {
  const std::string* text = string_at(read, "run");
  if (!text) return unreadable("the " + page.screen + " screen carries no data-run mark");
  const auto run = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (run.is_discarded() || !run.is_object() || !run.contains("rows") || !run["rows"].is_array()) {
    return unreadable("data-run holds no run document");
  }
  const auto& entries = run["rows"];
  if (entries.size() != page.rows.size()) return unreadable("the run document and the overview list other rows");
  for (ShownRow& row : page.rows) {
    const auto entry = std::find_if(entries.begin(), entries.end(), [&row](const auto& e) {
      return e.is_object() && e.contains("id") && e["id"] == row.id;
    });
    if (entry == entries.end() || !entry->contains("status") || (*entry)["status"] != row.met) {
      return unreadable("the run document and the overview disagree on the row \"" + row.id + "\"");
    }
    row.found = entry->value("found", nlohmann::ordered_json());
    const auto error = entry->value("error", nlohmann::ordered_json());
    if (error.is_string()) row.error = error;
  }
  return {};
}

}  // namespace

Result<ShownPage> shown_page(const Json& read) {
  if (!read.is_object()) return unreadable("the reading is no object");
  ShownPage page;
  const std::string* screen = string_at(read, "screen");
  if (!screen) return unreadable("the check carries no data-screen mark");
  // Nothing rendered yet: there is nothing to read, and nothing wrong.
  if (screen->empty()) return page;
  if (std::find(kScreens.begin(), kScreens.end(), *screen) == kScreens.end()) {
    return unreadable("data-screen names no screen this program knows: \"" + *screen + "\"");
  }
  page.screen = *screen;
  if (const std::string* heading = string_at(read, "heading")) page.heading = *heading;
  page.offers_start = read.value("start", false) == true;
  // The start screen's one button is the start button, once the hints are in.
  const Json buttons = read.value("buttons", Json::array());
  if (page.screen == "start" && !page.offers_start && buttons.is_array() && !buttons.empty()) {
    return unreadable("the start screen shows a button, but none marked data-action=\"start\"");
  }
  for (const Json& row : read.value("rows", Json::array())) {
    Result<ShownRow> shown = shown_row(row);
    if (!shown) return shown.failure();
    for (const ShownRow& earlier : page.rows) {
      if (earlier.id == shown.value().id) return unreadable("the overview row \"" + earlier.id + "\" shows twice");
    }
    page.rows.push_back(std::move(shown).value());
  }
  if (page.screen == "passed" || page.screen == "failed") {
    if (page.rows.empty()) return unreadable("the " + page.screen + " screen shows no marked overview rows");
    if (Result<void> found = add_findings(read, page); !found) return found.failure();
  }
  return page;
}

}  // namespace fennick
