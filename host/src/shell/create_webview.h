#pragma once
#include <memory>
#include <string>

#include "common/result.h"
#include "shell/webview.h"

namespace fennick {

// Creates a window with its web view on this platform's engine.
Result<std::unique_ptr<WebView>> create_webview(const WindowOptions& options);

// Where this platform's engine keeps the profile of the program called
// `identifier`; empty when that place cannot be determined.
std::string default_profile_dir(const std::string& identifier);

}  // namespace fennick
