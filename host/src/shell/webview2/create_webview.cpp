// The Windows engine's entry: the installed Evergreen runtime, the loader
// beside the executable, then the window with its web view.
#include "shell/create_webview.h"

#include "shell/webview2/loader.h"
#include "shell/webview2/runtime_lookup.h"
#include "shell/webview2/webview2_support.h"
#include "shell/webview2/webview2_webview.h"
#include "system/win32/wide.h"
#include "system/win32/win32_util.h"

namespace fennick {

Result<std::unique_ptr<WebView>> create_webview(const WindowOptions& options) {
  auto version = installed_webview2_version();
  if (!version) return Failure{version.error()};
  auto loader = wv2::load_loader(executable_folder());
  if (!loader) return Failure{loader.error()};
  const wv2::CreateEnvironmentWithOptions entry = loader.value().create_environment;
  auto view = wv2::Webview2WebView::create(options, entry, std::move(loader.value().library));
  if (!view) return Failure{view.error()};
  return std::unique_ptr<WebView>(std::move(view.value()));
}

std::string default_profile_dir(const std::string& identifier) {
  return narrow(wv2::user_data_folder(wv2::local_app_data_folder(), identifier));
}

}  // namespace fennick
