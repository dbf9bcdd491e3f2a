#pragma once
// Reads the check page through the marks it sets for that: data-screen on the
// check, and beside it on a result screen data-run, the run's document (each
// row's id, status, found value and error, as JSON); data-action="start" on
// the start button; and on each overview row data-row (its id in rows.json),
// data-status ("met" or "unmet") and data-cell for its feature and
// requirement. Never by wording or styling, so
// a reworded heading or a renamed class changes nothing. Shared by the
// terminal check and the end-to-end tests, so both see the same thing.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace fennick {

// An expression that evaluates, in the page, to
// {screen: "start"|"running"|"passed"|"failed", or "" while nothing is
//  rendered yet, or null when the check shows without its data-screen mark;
//  run: the data-run text or null, heading, start: bool (the start button
//  shown), buttons: [visible texts], rows: [{id, status, feature,
//  requirement}]}, where a missing mark or cell reads as null.
inline constexpr std::string_view kReadPageScript = R"JS((() => {
  const text = (e) => (e ? e.textContent.replace(/\s+/g, ' ').trim() : null);
  const shown = (e) => e !== null && e.offsetParent !== null;
  const main = document.querySelector('main');
  if (!main || main.childElementCount === 0) {
    return { screen: '', run: null, heading: '', start: false, buttons: [], rows: [] };
  }
  const check = main.querySelector('[data-screen]');
  const rows = [...main.querySelectorAll('[data-row], [data-status]')].map((row) => ({
    id: row.getAttribute('data-row'),
    status: row.getAttribute('data-status'),
    feature: text(row.querySelector('[data-cell="feature"]')),
    requirement: text(row.querySelector('[data-cell="requirement"]')),
  }));
  return {
    screen: check ? check.getAttribute('data-screen') : null,
    run: check ? check.getAttribute('data-run') : null,
    heading: text(main.querySelector('h1')) ?? '',
    start: shown(main.querySelector('button[data-action="start"]')),
    buttons: [...main.querySelectorAll('button')].filter(shown).map(text),
    rows,
  };
})())JS";

// Presses the start button; evaluates to whether there was one.
inline constexpr std::string_view kPressStartScript = R"JS((() => {
  const button = document.querySelector('main button[data-action="start"]');
  if (!button) return false;
  button.click();
  return true;
})())JS";

struct ShownRow {
  std::string id;  // one of rows.json's
  std::string feature;
  std::string requirement;
  bool met = false;
  // From the run's document: what the row found, and its command's error
  // text (null when it has none).
  nlohmann::ordered_json found;
  nlohmann::ordered_json error;
};

struct ShownPage {
  // "start", "running", "passed" or "failed"; empty while nothing is rendered.
  std::string screen;
  std::string heading;
  bool offers_start = false;
  std::vector<ShownRow> rows;
};

// What kReadPageScript found, checked: a page that is up but lacks a mark,
// shows an unknown screen or row, a row twice, a result without rows, or a
// result whose run document is missing or disagrees with its overview, is no
// page this program can read, and says which mark is wrong.
Result<ShownPage> shown_page(const nlohmann::json& read);

}  // namespace fennick
