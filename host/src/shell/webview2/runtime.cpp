#include "shell/webview2/runtime.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cwchar>
#include <cwctype>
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
  std::wstring additional_arguments;
};
EnteredEngine g_engine;

HRESULT STDAPICALLTYPE create_through_engine(PCWSTR /*browser_folder: chosen already*/, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (g_engine.entry == nullptr) return E_UNEXPECTED;
  if (options != nullptr && !g_engine.additional_arguments.empty()) {
    // Appended, never merged: the runtime then reads them as it would after
    // Microsoft's loader, the later of two equal switches winning.
    LPWSTR ours = nullptr;
    std::wstring arguments;
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&ours)) && ours != nullptr) arguments = ours;
    CoTaskMemFree(ours);
    arguments += arguments.empty() ? g_engine.additional_arguments : L" " + g_engine.additional_arguments;
    const HRESULT hr = options->put_AdditionalBrowserArguments(arguments.c_str());
    if (FAILED(hr)) return hr;
  }
  return g_engine.entry(true, static_cast<int>(g_engine.type), user_data_folder, options, handler);
}

// A browser's own folder ("...\Edge\Application\..."), which the runtime
// refuses as a fixed-version runtime.
bool is_browser_application_folder(std::wstring folder) {
  for (auto& c : folder) {
    c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  }
  return (folder + L"\\").find(L"\\edge\\application\\") != std::wstring::npos;
}

// The number a version part stands for; text that is not one counts as 0.
std::uint64_t part_value(std::string_view part) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  return error == std::errc() && end == part.data() + part.size() ? value : 0;
}

// Takes the next part off the front of `version`, and the dot after it.
std::string_view next_part(std::string_view& version) {
  const auto dot = version.find('.');
  const std::string_view part = version.substr(0, dot);
  version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
  return part;
}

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
    // Loaded for the process's lifetime, like the engine.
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

std::wstring engine_path(const std::wstring& folder) {
  std::wstring path = folder;
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

int compare_versions(std::string_view a, std::string_view b) {
  // One walk over both: a version of many thousand parts costs no more than
  // its length.
  while (!a.empty() || !b.empty()) {
    const std::uint64_t x = part_value(next_part(a)), y = part_value(next_part(b));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// A folder the runtime may be loaded from: a drive and its root, or a network
// share. Anything else would be looked up from the current folder, which is
// whatever folder the program was started in.
bool is_absolute_folder(std::wstring_view folder) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (folder.size() >= 3 && folder[1] == L':' && separator(folder[2])) {
    const wchar_t drive = folder[0];
    return (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
  }
  return folder.size() >= 3 && separator(folder[0]) && separator(folder[1]) && !separator(folder[2]);
}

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

Result<Runtime> find_runtime(const LoaderOverrides& overrides) {
  if (overrides.browser_folder && !overrides.browser_folder->value.empty()) {
    const Override& named = *overrides.browser_folder;
    if (!is_absolute_folder(named.value)) {
      return Failure{"the WebView2 runtime named by " + named.source + " is not a full path: " + narrow(named.value)};
    }
    if (is_browser_application_folder(named.value)) {
      return Failure{"the WebView2 runtime named by " + named.source +
                     " is a browser's own folder, not a fixed-version runtime: " + narrow(named.value)};
    }
    auto version = product_version(engine_path(named.value));
    if (!version) {
      return Failure{"the WebView2 runtime named by " + named.source + " has no usable engine: " + version.error()};
    }
    return Runtime{named.value, version.value(), RuntimeType::kEmbedded, Channel::kStable};
  }
  const std::string oldest = narrow(kTargetCompatibleBrowserVersion);
  std::string reasons = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER is not set";
  const auto add_reason = [&reasons](const std::string& why) { reasons += "; " + why; };
  if (overrides.channels.empty()) add_reason("no release channel is searched");
  for (const Channel channel : overrides.channels) {
    auto installed = installed_webview2_runtime(channel);
    if (!installed) {
      std::string why = installed.error();
      if (why.starts_with(kNotFound)) why.erase(0, kNotFound.size());
      add_reason(why);
      continue;
    }
    const InstalledRuntime& found = installed.value();
    const std::wstring folder = widen(found.folder);
    if (!is_absolute_folder(folder)) {
      add_reason("the registered runtime folder is not a full path: " + found.folder);
      continue;
    }
    // A channel this program cannot work with is passed over for the next,
    // as the loader looks for a compatible one.
    if (compare_versions(found.version, oldest) < 0) {
      add_reason(std::string(channel_name(channel)) + " " + found.version + " in " + found.folder + " is older than " +
                 oldest);
      continue;
    }
    return Runtime{folder, found.version, RuntimeType::kInstalled, channel};
  }
  return Failure{std::string(kNotFound) + reasons};
}

Result<EnvironmentEntry> enter_engine(const Runtime& runtime, std::wstring additional_arguments) {
  const std::string oldest = narrow(kTargetCompatibleBrowserVersion);
  if (compare_versions(runtime.version, oldest) < 0) {
    return Failure{"the WebView2 runtime " + runtime.version + " in " + narrow(runtime.folder) + " is older than " +
                   oldest + ", the oldest this program works with"};
  }
  const std::wstring path = engine_path(runtime.folder);
  // The engine's own dependencies come from its folder and the system folder
  // alone: neither the current folder nor PATH is searched.
  HMODULE engine =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (engine == nullptr) {
    return Failure{"the WebView2 engine could not be loaded from " + narrow(path) + ": " + last_error_text()};
  }
  FARPROC entry = GetProcAddress(engine, kEngineEntryName);
  if (entry == nullptr) {
    return Failure{narrow(path) + " has no " + kEngineEntryName + ": " + last_error_text()};
  }
  g_engine = {reinterpret_cast<EngineEntry>(reinterpret_cast<void*>(entry)), runtime.type,
              std::move(additional_arguments)};
  return EnvironmentEntry{Module(), &create_through_engine};
}

Result<EnvironmentEntry> open_webview2(const LoaderOverrides& overrides) {
  auto runtime = find_runtime(overrides);
  if (!runtime) return Failure{runtime.error()};
  // Always the engine itself: a WebView2Loader.dll beside the program (a
  // Downloads folder anyone's page can write to) is never loaded.
  return enter_engine(runtime.value(),
                      overrides.additional_arguments ? overrides.additional_arguments->value : std::wstring());
}

}  // namespace fennick::wv2
