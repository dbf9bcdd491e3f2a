#include "shell/webview2/loader.h"

#include "shell/webview2/webview2_support.h"
#include "system/win32/wide.h"

namespace fennick::wv2 {

Result<Loader> load_loader(const std::wstring& folder) {
  const std::wstring path = folder + L"\\" + kLoaderFileName;
  // The altered search order makes the loader's own dependencies come from
  // its folder and the system, not from the current directory.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    return Failure{"the WebView2 loader could not be loaded from " + narrow(path) + ": " +
                   hresult_text(HRESULT_FROM_WIN32(GetLastError()))};
  }
  Loader loader{Library(module), nullptr};
  FARPROC entry = GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions");
  if (entry == nullptr) {
    return Failure{narrow(path) + " has no CreateCoreWebView2EnvironmentWithOptions: " +
                   hresult_text(HRESULT_FROM_WIN32(GetLastError()))};
  }
  loader.create_environment = reinterpret_cast<CreateEnvironmentWithOptions>(reinterpret_cast<void*>(entry));
  return loader;
}

}  // namespace fennick::wv2
