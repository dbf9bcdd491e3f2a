#include "shell/webview2/runtime.h"

#include <charconv>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "shell/webview2/environment_options.h"
#include "shell/webview2/runtime_lookup.h"
#include "platform/win32/win32_util.h"
#include "platform/win32/wide.h"

namespace fennick::wv2 {
namespace {

constexpr std::string_view kNotFound = "no WebView2 runtime found: ";

// The engine's entry, in the shape the runtime's own loader calls it.
using EngineEntry = HRESULT(STDAPICALLTYPE*)(bool, int runtime_type, PCWSTR user_data_folder,
                                             IUnknown* environment_options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The engine is entered once and never unloaded, so what the loader-shaped
// function below needs lives here for the process's lifetime.
struct EnteredEngine {
  EngineEntry entry = nullptr;
  RuntimeType type = RuntimeType::kInstalled;
};
EnteredEngine g_engine;

HRESULT STDAPICALLTYPE create_through_engine(PCWSTR /*browser_folder: chosen already*/, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (g_engine.entry == nullptr) return E_UNEXPECTED;
  return g_engine.entry(true, static_cast<int>(g_engine.type), user_data_folder, options, handler);
}

std::uint64_t version_part(std::string_view version, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    const auto dot = version.find('.');
    if (dot == std::string_view::npos) return 0;
    version.remove_prefix(dot + 1);
  }
  version = version.substr(0, version.find('.'));
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), value);
  return error == std::errc() && end == version.data() + version.size() ? value : 0;
}

std::size_t version_parts(std::string_view version) {
  std::size_t n = 1;
  for (char c : version) n += c == '.';
  return n;
}

}  // namespace

std::wstring engine_path(const std::wstring& folder) {
  std::wstring path = folder;
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

int compare_versions(std::string_view a, std::string_view b) {
  const std::size_t parts = std::max(version_parts(a), version_parts(b));
  for (std::size_t i = 0; i < parts; ++i) {
    const std::uint64_t x = version_part(a, i), y = version_part(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

Result<std::string> product_version(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) {
    return Failure{"no version information in " + narrow(path) + ": " + last_error_text()};
  }
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
    return Failure{"no version information in " + narrow(path) + ": " + last_error_text()};
  }
  struct Translation {
    WORD language;
    WORD code_page;
  };
  void* block = nullptr;
  UINT bytes = 0;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &block, &bytes) && block != nullptr) {
    const auto* translations = static_cast<const Translation*>(block);
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
      wchar_t key[64];
      std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[i].language,
                    translations[i].code_page);
      void* text = nullptr;
      UINT chars = 0;
      if (VerQueryValueW(data.data(), key, &text, &chars) && text != nullptr && chars > 0) {
        std::wstring value(static_cast<const wchar_t*>(text), chars);
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        if (!value.empty()) return narrow(value);
      }
    }
  }
  if (VerQueryValueW(data.data(), L"\\", &block, &bytes) && block != nullptr && bytes >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
    return std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." + std::to_string(LOWORD(fixed->dwProductVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwProductVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwProductVersionLS));
  }
  return Failure{narrow(path) + " has no product version"};
}

Result<Runtime> find_runtime(const std::optional<std::wstring>& browser_folder) {
  if (browser_folder && !browser_folder->empty()) {
    auto version = product_version(engine_path(*browser_folder));
    if (!version) {
      return Failure{"the WebView2 runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER has no usable engine: " +
                     version.error()};
    }
    return Runtime{*browser_folder, version.value(), RuntimeType::kEmbedded};
  }
  auto installed = installed_webview2_runtime();
  if (!installed) {
    std::string reasons = installed.error();
    if (reasons.starts_with(kNotFound)) reasons.erase(0, kNotFound.size());
    return Failure{std::string(kNotFound) + "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER is not set; " + reasons};
  }
  return Runtime{widen(installed.value().folder), installed.value().version, RuntimeType::kInstalled};
}

Result<Runtime> find_runtime() { return find_runtime(environment_variable(kBrowserFolderVariable)); }

Result<EnvironmentEntry> enter_engine(const Runtime& runtime) {
  const std::string oldest = narrow(kTargetCompatibleBrowserVersion);
  if (compare_versions(runtime.version, oldest) < 0) {
    return Failure{"the WebView2 runtime " + runtime.version + " in " + narrow(runtime.folder) + " is older than " +
                   oldest + ", the oldest this program works with"};
  }
  const std::wstring path = engine_path(runtime.folder);
  // The altered search order makes the engine's own dependencies come from
  // its folder and the system, not from the current directory.
  HMODULE engine = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (engine == nullptr) {
    return Failure{"the WebView2 engine could not be loaded from " + narrow(path) + ": " + last_error_text()};
  }
  FARPROC entry = GetProcAddress(engine, kEngineEntryName);
  if (entry == nullptr) {
    return Failure{narrow(path) + " has no " + kEngineEntryName + ": " + last_error_text()};
  }
  g_engine = {reinterpret_cast<EngineEntry>(reinterpret_cast<void*>(entry)), runtime.type};
  return EnvironmentEntry{Module(), &create_through_engine};
}

Result<EnvironmentEntry> open_webview2() {
  auto runtime = find_runtime();
  if (!runtime) return Failure{runtime.error()};
  const std::wstring folder = executable_folder();
  const std::wstring loader_path = folder + L"\\" + kLoaderFileName;
  if (!folder.empty() && GetFileAttributesW(loader_path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return load_loader(folder);
  }
  return enter_engine(runtime.value());
}

}  // namespace fennick::wv2
