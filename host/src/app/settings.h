#pragma once
// The program's settings, fixed at build time.
#include <string>
#include <vector>

#include "page_links.h"  // generated from the page's links.json
#include "version.h"     // generated from the project's version

namespace fennick {

struct WindowSettings {
  // Names the window to the bridge's scripts.
  std::string label = "main";
  std::string title = "TAVIR - FENNICK";
  double width = 1920.0;  // inner size, logical pixels
  double height = 1080.0;
  // The engine's switches, on both systems: three of Edge's features off, its
  // out-of-process dialogs for web pages and for PDFs and SmartScreen's
  // checks of the pages shown (every page is the program's own). Chromium
  // knows none of the three and ignores them.
  std::vector<std::string> browser_args = {"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"};
};

struct AppSettings {
  std::string version = FENNICK_VERSION;
  std::string identifier = "fennick";  // names the engine's profile folder
  // The one address beyond the page the window shows (and where it
  // redirects over https): the document the page links to.
  std::string requirements_document{kRequirementsDocumentUrl};
  WindowSettings window;
};

inline AppSettings default_settings() { return AppSettings{}; }

}  // namespace fennick
