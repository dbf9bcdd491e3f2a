// Entry point: the compiled-in settings, the command table as the bridge's only
// command handler, one main window, and the event loop until it closes or the engine fails.
#include <cstdio>
#ifndef _WIN32
#include <csignal>
#endif
#include <exception>
#include <optional>
#include <string>

#include "app/page_host.h"
#include "app/window_signals.h"
#include "app/window_options.h"
#include "app/settings.h"
#include "content/table.h"
#include "probes/command_table.h"
#include "shell/create_webview.h"
#include "shell/fatal_notice.h"
#include "platform/library_search.h"
#include "system/system.h"

namespace {

// The line with its technical detail on standard error, then the same in
// plain words on the screen; the status is handed back unchanged.
int stop(fennick::FatalCause cause, const std::string& diagnostic, int status, const std::string& title) {
  std::fprintf(stderr, "%s\n", fennick::fatal_message(diagnostic).c_str());
  std::fflush(stderr);
  fennick::show_fatal_notice(cause, title);
  return status;
}

}  // namespace

int main() {
  using namespace fennick;
  load_libraries_from_the_system_folder();
  const AppSettings settings = default_settings();
  const std::string& title = settings.window.title;
  // First, before any thread: a signal closes the window as its close button does.
  WindowSignals signals;
#ifndef _WIN32
  // A browser that goes away while a reply is being written to it must not
  // take the program with it: the write fails with EPIPE and the loop sees the end.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  try {
    const std::unique_ptr<System> system = make_native_system();
    CommandTable commands(*system);

    auto view = create_webview(main_window_options(settings));
    if (!view) {
      std::string diagnostic = view.error();
      // The window needs a display, the check itself does not.
      if (view.failure().kind == FailureKind::kNoDisplay) {
        diagnostic += "; without one, fennick-check runs the same check in the terminal";
      }
      return stop(cause_of_failed_start(view.failure()), diagnostic, 1, title);
    }
    int status = 0;
    std::optional<std::string> failure;
    {
      const AttachedWindow attached(signals, *view.value());
      // Closing the window ends the program a command still runs.
      PageHost page(*view.value(), settings, content_table(), command_handler(commands), [&system] { system->stop(); });
      status = view.value()->run();
      failure = view.value()->failure();
    }
    // The window and its engine go before the box is shown.
    view.value().reset();
    if (failure) return stop(FatalCause::kEngineFailed, *failure, status, title);
    return status;
  } catch (const std::exception& e) {
    // The loop guards every call into the program; what still gets here is
    // a fault of start-up or of the engine glue, and ends like a failed start.
    return stop(FatalCause::kFault, e.what(), 1, title);
  }
}
