#pragma once
// WebView2Loader.dll, the documented entry to the runtime. The program needs
// none; one lying beside fennick.exe is used, loaded from that folder only, by
// its full path, so neither the current directory nor PATH can supply another.
#include <windows.h>

#include <string>

#include "common/result.h"
#include "shell/webview2/com_interfaces.h"
#include "system/win32/win32_util.h"

namespace fennick::wv2 {

inline constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";

// A loaded module, freed with the object.
using Library = Module;

struct Loader {
  Library library;
  CreateEnvironmentWithOptions create_environment = nullptr;
};

// Loads `folder`\WebView2Loader.dll and finds
// CreateCoreWebView2EnvironmentWithOptions in it. The failure names the file
// and the system's reason.
Result<Loader> load_loader(const std::wstring& folder);

}  // namespace fennick::wv2
