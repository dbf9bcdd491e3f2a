#pragma once
// Drives the check page: waits for the start button, presses it, and reads
// the screen, with the run's document once there is a result, by the page's
// marks.
#include <chrono>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/page_reader.h"

namespace fennick {

class WebView;

class CheckPage {
 public:
  explicit CheckPage(WebView& view) : view_(view) {}

  // The page as its marks show it (see page_reader.h): nothing on screen
  // (an empty screen) while the engine gives no reading, an error when the
  // page is up but cannot be read by its marks.
  Result<ShownPage> read();
  bool press_start();
  // The engine's answer to `typeof navigator.userAgentData` is "undefined".
  bool lacks_client_hints();

  // Checks `done` every few hundred milliseconds while the engine keeps
  // working; false when the time is up or the engine is gone.
  bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  std::optional<nlohmann::json> evaluate(std::string_view script);

  WebView& view_;
};

}  // namespace fennick
