// Entry point: the compiled-in settings, the command table as the bridge's only
// command handler, one main window, and the event loop until it closes or the engine fails.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/page_host.h"
#include "app/window_options.h"
#include "app/settings.h"
#include "content/table.h"
#include "probes/command_table.h"
#include "shell/create_webview.h"
#include "system/library_search.h"
#include "system/system.h"

int main() {
  using namespace fennick;
  load_libraries_from_the_system_folder();
  try {
    const AppSettings settings = default_settings();
    const std::unique_ptr<System> system = make_platform_system();
    CommandTable commands(*system);

    auto view = create_webview(main_window_options(settings));
    if (!view) {
      std::string message = fatal_message(view.error());
#ifndef _WIN32
      // The window needs a display, the check itself does not.
      if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && view.error().starts_with("no display")) {
        message += "; without one, fennick-check runs the same check in the terminal";
      }
#endif
      std::fprintf(stderr, "%s\n", message.c_str());
      return 1;
    }
    PageHost page(*view.value(), settings, content_table(), command_handler(commands));
    const int status = view.value()->run();
    if (const auto& failure = view.value()->failure()) std::fprintf(stderr, "%s\n", fatal_message(*failure).c_str());
    return status;
  } catch (const std::exception& e) {
    // The loop guards every call into the program; what still gets here is
    // a fault of start-up or of the engine glue, and ends like a failed start.
    std::fprintf(stderr, "%s\n", fatal_message(e.what()).c_str());
    return 1;
  }
}
