#pragma once
// WebView2Loader.dll, the documented entry to the runtime. The program needs
// none; one lying beside fennick.exe is used, loaded from that folder only, by
// its full path, so neither the current directory nor PATH can supply another.
#include <windows.h>

#include <string>
#include <utility>

#include "common/result.h"
#include "shell/webview2/com_interfaces.h"

namespace fennick::wv2 {

inline constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";

// A loaded module, freed with the object.
class Library {
 public:
  Library() = default;
  explicit Library(HMODULE module) : module_(module) {}
  Library(Library&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  Library& operator=(Library&& other) noexcept {
    std::swap(module_, other.module_);
    return *this;
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

struct Loader {
  Library library;
  CreateEnvironmentWithOptions create_environment = nullptr;
};

// The folder of the running executable, without a trailing backslash.
std::wstring executable_folder();

// Loads `folder`\WebView2Loader.dll and finds
// CreateCoreWebView2EnvironmentWithOptions in it. The failure names the file
// and the system's reason.
Result<Loader> load_loader(const std::wstring& folder);

}  // namespace fennick::wv2
