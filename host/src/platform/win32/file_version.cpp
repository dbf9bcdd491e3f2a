#include "platform/win32/file_version.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"

namespace fennick {
namespace {

// The version functions, taken from the system folder's version.dll when
// first needed. Imported at load time, the DLL would be looked for beside
// the executable first: it is not one of the libraries Windows always takes
// from the system folder, and the executable may lie in Downloads.
struct VersionFunctions {
  decltype(&GetFileVersionInfoSizeW) size = nullptr;
  decltype(&GetFileVersionInfoW) info = nullptr;
  decltype(&VerQueryValueW) query = nullptr;
};

template <typename Function>
Function function_of(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

Result<VersionFunctions> version_functions() {
  static const Result<VersionFunctions> loaded = []() -> Result<VersionFunctions> {
    // Loaded for the process's lifetime.
    HMODULE module = LoadLibraryExW(L"version.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
      return Failure{"the system's version.dll could not be loaded: " + last_error_text()};
    }
    VersionFunctions functions{
        function_of<decltype(&GetFileVersionInfoSizeW)>(module, "GetFileVersionInfoSizeW"),
        function_of<decltype(&GetFileVersionInfoW)>(module, "GetFileVersionInfoW"),
        function_of<decltype(&VerQueryValueW)>(module, "VerQueryValueW"),
    };
    if (functions.size == nullptr || functions.info == nullptr || functions.query == nullptr) {
      return Failure{"the system's version.dll lacks the version functions"};
    }
    return functions;
  }();
  return loaded;
}

}  // namespace

Result<std::string> product_version(const std::wstring& path) {
  const auto api = version_functions();
  if (!api) return api.failure();
  const VersionFunctions& version = api.value();
  DWORD ignored = 0;
  const DWORD size = version.size(path.c_str(), &ignored);
  if (size == 0) {
    return Failure{"no version information in " + narrow(path) + ": " + last_error_text()};
  }
  std::vector<unsigned char> data(size);
  if (!version.info(path.c_str(), 0, size, data.data())) {
    return Failure{"no version information in " + narrow(path) + ": " + last_error_text()};
  }
  struct Translation {
    WORD language;
    WORD code_page;
  };
  void* block = nullptr;
  UINT bytes = 0;
  if (version.query(data.data(), L"\\VarFileInfo\\Translation", &block, &bytes) && block != nullptr) {
    const auto* translations = static_cast<const Translation*>(block);
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
      wchar_t key[64];
      std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[i].language,
                    translations[i].code_page);
      void* text = nullptr;
      UINT chars = 0;
      if (version.query(data.data(), key, &text, &chars) && text != nullptr && chars > 0) {
        std::wstring value(static_cast<const wchar_t*>(text), chars);
        value.resize(std::min(value.size(), value.find(L'\0')));
        if (!value.empty()) return narrow(value);
      }
    }
  }
  if (version.query(data.data(), L"\\", &block, &bytes) && block != nullptr && bytes >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
    return std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." + std::to_string(LOWORD(fixed->dwProductVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwProductVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwProductVersionLS));
  }
  return Failure{narrow(path) + " has no product version"};
}

}  // namespace fennick
