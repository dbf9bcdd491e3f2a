#include "shell/webview2/loader.h"

#include "platform/win32/win32_util.h"
#include "platform/win32/wide.h"

namespace fennick::wv2 {

Result<EnvironmentEntry> load_loader(const std::wstring& folder) {
  const std::wstring path = folder + L"\\" + kLoaderFileName;
  // The altered search order makes the loader's own dependencies come from
  // its folder and the system, not from the current directory.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    return Failure{"the WebView2 loader could not be loaded from " + narrow(path) + ": " + last_error_text()};
  }
  EnvironmentEntry entry{Module(module), nullptr};
  FARPROC function = GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions");
  if (function == nullptr) {
    return Failure{narrow(path) + " has no CreateCoreWebView2EnvironmentWithOptions: " + last_error_text()};
  }
  entry.create_environment = reinterpret_cast<CreateEnvironmentWithOptions>(reinterpret_cast<void*>(function));
  return entry;
}

}  // namespace fennick::wv2
