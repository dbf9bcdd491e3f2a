// The Windows engine's entry: the WebView2 runtime's engine, entered
// directly, then the window with its web view.
#include "shell/create_webview.h"

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"
#include "shell/webview2/loader_overrides.h"
#include "shell/webview2/profile.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/webview2_webview.h"

namespace fennick {

Result<std::unique_ptr<WebView>> create_webview(const WindowOptions& options) {
  const wv2::LoaderOverrides overrides = wv2::loader_overrides();
  auto entry = wv2::open_webview2(overrides);
  // Missing, too old or broken: its kind says which.
  if (!entry) return entry.failure();
  const wv2::CreateEnvironmentWithOptions create_environment = entry.value().create_environment;
  // A user data folder set for this program replaces ours, as Microsoft's
  // loader would take it; our lock and clean-up then follow it (the folder of
  // an administrator's choosing is never a temporary one, never removed).
  WindowOptions window = options;
  if (overrides.user_data_folder && !options.own_profile) {
    window.profile_dir = narrow(wv2::resolve_user_data_folder(overrides.user_data_folder->value, executable_folder()));
  }
  auto view = wv2::Webview2WebView::create(window, create_environment, std::move(entry.value().module));
  // The failure as it is: a runtime too old to be confined says so by its kind.
  if (!view) return view.failure();
  return std::unique_ptr<WebView>(std::move(view.value()));
}

std::string default_profile_dir(const std::string& identifier) {
  return narrow(wv2::user_data_folder(wv2::local_app_data_folder(), identifier));
}

}  // namespace fennick
