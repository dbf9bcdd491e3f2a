#include "app/check_page.h"

#include <string>

#include "shell/webview.h"

namespace fennick {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

}  // namespace

std::optional<Json> CheckPage::evaluate(std::string_view script) {
  auto value = view_.evaluate_and_wait(std::string(script), 10s);
  if (!value) return std::nullopt;
  Json parsed = Json::parse(value.value(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

Result<ShownPage> CheckPage::read() {
  const std::optional<Json> page = evaluate(kReadPageScript);
  // No answer in time, or none from a document on its way (the engine busy,
  // the page not yet loaded): nothing shown yet.
  if (!page || page->is_null()) return ShownPage{};
  return shown_page(*page);
}

bool CheckPage::press_start() {
  const std::optional<Json> pressed = evaluate(kPressStartScript);
  return pressed && *pressed == true;
}

bool CheckPage::lacks_client_hints() {
  const std::optional<Json> hints = evaluate("typeof navigator.userAgentData");
  return hints && *hints == "undefined";
}

bool CheckPage::poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline || !view_.alive()) return false;
    view_.pump_until([] { return false; }, 200ms);
  }
  return true;
}

}  // namespace fennick
