#include "scenario.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "log.h"
#include "text.h"

namespace fennick::wv2::engine {
namespace {

HRESULT parse_hresult(const std::string& text) { return static_cast<HRESULT>(std::strtoul(text.c_str(), nullptr, 16)); }

}  // namespace

Scenario parse_scenario(const std::string& text) {
  Scenario scenario;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    Step step;
    const std::size_t space = line.find(' ');
    step.verb = line.substr(0, space);
    if (space != std::string::npos) {
      const std::string args = line.substr(space + 1);
      const std::size_t second = args.find(' ');
      step.first = args.substr(0, second);
      if (second != std::string::npos) step.rest = args.substr(second + 1);
    }
    if (step.verb == "entry-result") {
      scenario.entry_result = parse_hresult(step.first);
    } else if (step.verb == "environment-result") {
      scenario.environment_result = parse_hresult(step.first);
    } else if (step.verb == "controller-result") {
      scenario.controller_result = parse_hresult(step.first);
    } else if (step.verb == "close-during-creation") {
      scenario.close_during_creation = true;
    } else if (step.verb == "no-controller4") {
      scenario.controller4 = false;
    } else if (step.verb == "filter-result") {
      g_filter_result = parse_hresult(step.first);
    } else if (step.verb == "add-script-result") {
      g_add_script_result = parse_hresult(step.first);
    } else if (step.verb == "navigate-result") {
      g_navigate_result = parse_hresult(step.first);
    } else if (step.verb == "unresponsive-every") {
      scenario.unresponsive_every_ms = static_cast<unsigned>(std::strtoul(step.first.c_str(), nullptr, 10));
    } else if (step.verb == "environment-never-answers") {
      scenario.environment_never_answers = true;
    } else if (step.verb == "redirect") {
      scenario.redirect = step.first;
    } else if (step.verb == "browser-exited-first") {
      scenario.browser_exited_first = true;
    } else if (step.verb == "webview-versions") {
      g_webview_versions = static_cast<unsigned>(std::strtoul(step.first.c_str(), nullptr, 10));
    } else if (step.verb == "browser-exit-after") {
      scenario.browser_exit_after_ms = static_cast<unsigned>(std::strtoul(step.first.c_str(), nullptr, 10));
    } else {
      scenario.page.push_back(std::move(step));
    }
  }
  return scenario;
}

Scenario load_scenario() {
  const std::wstring path = environment(L"FENNICK_TEST_ENGINE_SCENARIO");
  if (path.empty()) return {};
  std::string text;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  } else {
    Line("scenario-missing").str("path", path.c_str());
  }
  return parse_scenario(text);
}

}  // namespace fennick::wv2::engine
