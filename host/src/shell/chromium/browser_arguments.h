#pragma once
// The browser's command line: the DevTools pipe, the profile, the app window
// on a page that only names it, and the switches that keep the browser to
// itself.
#include <string>
#include <vector>

#include "shell/chromium/chromium_webview.h"

namespace fennick::chromium {

std::vector<std::string> browser_arguments(const ChromiumOptions& options, const std::string& profile_dir);

}  // namespace fennick::chromium
