#include "shell/webview2/runtime.h"

#include <cwctype>
#include <string>
#include <string_view>

#include "common/version.h"
#include "platform/win32/file_version.h"
#include "platform/win32/path.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_util.h"
#include "shell/webview2/environment_options.h"
#include "shell/webview2/runtime_lookup.h"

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
    c = is_path_separator(c) ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  }
  return (folder + L"\\").find(L"\\edge\\application\\") != std::wstring::npos;
}

}  // namespace

std::wstring engine_path(const std::wstring& folder) {
  return join_path(folder, L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

Result<Runtime> find_runtime(const LoaderOverrides& overrides) {
  if (overrides.browser_folder && !overrides.browser_folder->value.empty()) {
    const Override& named = *overrides.browser_folder;
    if (!is_full_path(named.value)) {
      return Failure{"the WebView2 runtime named by " + named.source + " is not a full path: " + narrow(named.value),
                     FailureKind::kEngineUnusable};
    }
    if (is_browser_application_folder(named.value)) {
      return Failure{"the WebView2 runtime named by " + named.source +
                         " is a browser's own folder, not a fixed-version runtime: " + narrow(named.value),
                     FailureKind::kEngineUnusable};
    }
    auto version = product_version(engine_path(named.value));
    if (!version) {
      return Failure{"the WebView2 runtime named by " + named.source + " has no usable engine: " + version.error(),
                     FailureKind::kEngineUnusable, version.failure().code};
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
    if (!is_full_path(folder)) {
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
  return Failure{std::string(kNotFound) + reasons, FailureKind::kEngineMissing};
}

Result<EnvironmentEntry> enter_engine(const Runtime& runtime, std::wstring additional_arguments) {
  const std::string oldest = narrow(kTargetCompatibleBrowserVersion);
  if (compare_versions(runtime.version, oldest) < 0) {
    return Failure{"the WebView2 runtime " + runtime.version + " in " + narrow(runtime.folder) + " is older than " +
                       oldest + ", the oldest this program works with",
                   FailureKind::kEngineUnusable};
  }
  const std::wstring path = engine_path(runtime.folder);
  // The engine's own dependencies come from its folder and the system folder
  // alone: neither the current folder nor PATH is searched.
  HMODULE engine =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (engine == nullptr) {
    return Failure{"the WebView2 engine could not be loaded from " + narrow(path) + ": " + last_error_text(),
                   FailureKind::kEngineBroken};
  }
  FARPROC entry = GetProcAddress(engine, kEngineEntryName);
  if (entry == nullptr) {
    return Failure{narrow(path) + " has no " + kEngineEntryName + ": " + last_error_text(), FailureKind::kEngineBroken};
  }
  g_engine = {reinterpret_cast<EngineEntry>(reinterpret_cast<void*>(entry)), runtime.type,
              std::move(additional_arguments)};
  return EnvironmentEntry{Module(), &create_through_engine};
}

Result<EnvironmentEntry> open_webview2(const LoaderOverrides& overrides) {
  auto runtime = find_runtime(overrides);
  if (!runtime) return runtime.failure();
  // Always the engine itself: a WebView2Loader.dll beside the program (a
  // Downloads folder anyone's page can write to) is never loaded.
  return enter_engine(runtime.value(),
                      overrides.additional_arguments ? overrides.additional_arguments->value : std::wstring());
}

}  // namespace fennick::wv2
