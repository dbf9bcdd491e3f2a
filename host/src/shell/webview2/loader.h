#pragma once
// The way into the runtime, in the shape of the documented loader's entry.
// The program enters the runtime's engine itself (runtime.h) and never loads
// a WebView2Loader.dll.
#include <windows.h>

#include <string>

#include "common/result.h"
#include "shell/webview2/com_interfaces.h"
#include "platform/win32/win32_util.h"

namespace fennick::wv2 {

// The way into the runtime: the function that creates an environment, and
// the module it lives in, which must stay loaded while it is used (empty when
// the module stays loaded for good anyway).
struct EnvironmentEntry {
  Module module;
  CreateEnvironmentWithOptions create_environment = nullptr;
};

}  // namespace fennick::wv2
