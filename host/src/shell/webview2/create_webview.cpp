// The Windows engine's entry: the WebView2 runtime (through the loader beside
// the executable, if there is one), then the window with its web view.
#include "shell/create_webview.h"

#include "shell/webview2/runtime.h"
#include "shell/webview2/webview2_webview.h"

namespace fennick {

Result<std::unique_ptr<WebView>> create_main_webview(const AppSettings& settings) {
  auto loader = wv2::open_webview2();
  if (!loader) return Failure{loader.error()};
  const wv2::CreateEnvironmentWithOptions entry = loader.value().create_environment;
  auto view = wv2::Webview2WebView::create(settings, entry, std::move(loader.value().library));
  if (!view) return Failure{view.error()};
  return std::unique_ptr<WebView>(std::move(view.value()));
}

}  // namespace fennick
