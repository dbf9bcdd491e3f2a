#pragma once
// The settings the program is built with; nothing changes them at run time.
#include <string>
#include <vector>

#include "version.h"  // generated from the project's version

namespace fennick {

struct WindowSettings {
  std::string label = "main";
  std::string title = "TAVIR - FENNICK";
  double width = 1920.0;  // inner size, logical pixels
  double height = 1080.0;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  // The shell's default; the program gives none of its own.
  std::vector<std::string> browser_args = {"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"};
};

struct AppSettings {
  std::string product_name = "fennick";
  std::string version = FENNICK_VERSION;
  std::string identifier = "fennick";  // names the engine's profile folder
  std::string entry_page = "index.html";
  WindowSettings window;
};

inline AppSettings default_settings() { return AppSettings{}; }

}  // namespace fennick
