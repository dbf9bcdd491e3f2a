#include "app/main_window.h"

#include "app/window_icon.h"
#include "bridge/init_script.h"
#include "content/handler.h"
#include "shell/create_webview.h"

namespace fennick {

MainWindow::MainWindow(WebView& view, const AppSettings& settings, std::span<const ContentEntry> table,
                       CommandHandler handler)
    : view_(view),
      bridge_(settings.window.label, std::string(kContentOrigin), std::move(handler),
              [&view](const std::string& script) { view.evaluate(script); }) {
  view_.add_init_script(bridge_init_script(settings.window.label));
  view_.route_origin(std::string(kContentOrigin),
                     [table](std::string_view url) { return handle_content_request(table, url); });
  view_.on_message([this](std::string_view text, std::string_view source) { bridge_.receive(text, source); });
  view_.navigate(std::string(kContentOrigin) + "/");
}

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
