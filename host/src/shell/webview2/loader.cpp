#include "shell/webview2/loader.h"

#include "platform/win32/win32_util.h"
#include "platform/win32/wide.h"

namespace fennick::wv2 {

Result<EnvironmentEntry> load_loader(const std::wstring& folder) {
  const std::wstring path = folder + L"\\" + kLoaderFileName;
  // The loader's own dependencies come from its folder and the system folder
  // alone: neither the current folder nor PATH is searched.
  HMODULE module =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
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
