#include "app/window_options.h"

#include "app/window_icon.h"
#include "shell/create_webview.h"

namespace fennick {

WindowOptions main_window_options(const AppSettings& settings) {
  WindowOptions options;
  options.title = settings.window.title;
  options.width = settings.window.width;
  options.height = settings.window.height;
  options.icon_rgba = window_icon_rgba();
  options.profile_dir = default_profile_dir(settings.identifier);
  options.engine_args = settings.window.browser_args;
  return options;
}

std::string fatal_message(const std::string& diagnostic) {
  return "An error occurred while running the application: " + diagnostic;
}

}  // namespace fennick
