#include "shell/webview2/loader.h"

#include "shell/webview2/webview2_support.h"
#include "system/win32/wide.h"

namespace fennick::wv2 {

std::wstring executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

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
