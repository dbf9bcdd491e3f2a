#include "shell/webview2/loader.h"

#include "shell/webview2/webview2_support.h"
#include "system/win32/wide.h"

namespace fennick::wv2 {

Result<Loader> load_loader(const std::wstring& folder) {
  const std::wstring path = folder + L"\\" + kLoaderFileName;
  // The loader's own dependencies come from its folder and the system folder
  // alone: neither the current folder nor PATH is searched.
  HMODULE module =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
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
