#pragma once
// WebView2Loader.dll, the documented entry to the runtime. The program needs
// none; one lying beside fennick.exe is used, loaded from that folder only, by
// its full path, so neither the current directory nor PATH can supply another.
#include <windows.h>

#include <string>

#include "common/result.h"
#include "shell/webview2/com_interfaces.h"
#include "platform/win32/win32_util.h"

namespace fennick::wv2 {

inline constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";

// The way into the runtime: the function that creates an environment, and
// the module it lives in, which must stay loaded while it is used (empty when
// the module stays loaded for good anyway).
struct EnvironmentEntry {
  Module module;
  CreateEnvironmentWithOptions create_environment = nullptr;
};

// Loads `folder`\WebView2Loader.dll and finds
// CreateCoreWebView2EnvironmentWithOptions in it. The failure names the file
// and the system's reason.
Result<EnvironmentEntry> load_loader(const std::wstring& folder);

}  // namespace fennick::wv2
