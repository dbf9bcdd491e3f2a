#pragma once
// The main window as the settings describe it, and what is said when it
// cannot stand.
#include <string>

#include "app/settings.h"
#include "shell/webview.h"

namespace fennick {

// The window with the compiled-in icon and the engine profile in this
// platform's usual place.
WindowOptions main_window_options(const AppSettings& settings);

// The line written to standard error when the window cannot be built or its
// engine fails.
std::string fatal_message(const std::string& diagnostic);

}  // namespace fennick
