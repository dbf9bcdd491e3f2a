#include "shell/create_webview.h"

#include "shell/chromium/chromium_webview.h"

namespace fennick {

Result<std::unique_ptr<WebView>> create_webview(const WindowOptions& options) {
  ChromiumOptions chromium;
  static_cast<WindowOptions&>(chromium) = options;
  auto view = ChromiumWebView::launch(chromium);
  if (!view) return Failure{view.error()};
  return std::unique_ptr<WebView>(std::move(view).value());
}

std::string default_profile_dir(const std::string& identifier) { return default_user_data_dir(identifier); }

}  // namespace fennick
