#include "shell/create_webview.h"

#include <cstdlib>
#include <string_view>

#include "shell/chromium/browser_profile.h"
#include "shell/chromium/chromium_webview.h"

namespace fennick {

Result<std::unique_ptr<WebView>> create_webview(const WindowOptions& options) {
  chromium::ChromiumOptions engine;
  static_cast<WindowOptions&>(engine) = options;
  // The engine's own log lines (D-Bus, GPU) mean nothing to the person at the
  // terminal; a developer who needs them sets FENNICK_ENGINE_LOG=1.
  const char* engine_log = std::getenv("FENNICK_ENGINE_LOG");
  engine.quiet = !(engine_log && std::string_view(engine_log) == "1");
  auto view = chromium::ChromiumWebView::launch(engine);
  if (!view) return view.failure();
  return std::unique_ptr<WebView>(std::move(view).value());
}

std::string default_profile_dir(const std::string& identifier) { return chromium::default_user_data_dir(identifier); }

}  // namespace fennick
