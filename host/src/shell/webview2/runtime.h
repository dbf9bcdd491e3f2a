#pragma once
// The way into the WebView2 runtime without Microsoft's loader: find the
// runtime the way it is installed, check its version, and load its engine
// DLL, whose entry creates the environment. No WebView2Loader.dll is ever
// loaded, from beside the program or anywhere else.
#include <windows.h>

#include <string>

#include "common/result.h"
#include "shell/webview2/loader.h"
#include "shell/webview2/loader_overrides.h"

namespace fennick::wv2 {

inline constexpr char kEngineEntryName[] = "CreateWebViewEnvironmentWithOptionsInternal";

// How the engine is told where its runtime came from.
enum class RuntimeType : int { kInstalled = 0, kEmbedded = 1 };

struct Runtime {
  std::wstring folder;  // the versioned folder, holding EBWebView\x64
  std::string version;
  RuntimeType type = RuntimeType::kInstalled;
  Channel channel = Channel::kStable;
};

// `folder`\EBWebView\x64\EmbeddedBrowserWebView.dll
std::wstring engine_path(const std::wstring& folder);

// The runtime named by the overrides' browser folder, if one is set, else the
// first installed channel of their search order whose version this program
// works with. A folder that is not a full path is refused, from any source, as
// is a browser's own Edge\Application folder, which is no fixed-version
// runtime. With no runtime the failure starts with
// "no WebView2 runtime found: " and says where it looked.
Result<Runtime> find_runtime(const LoaderOverrides& overrides);

// Refuses a runtime older than the shell needs, then loads its engine and
// finds its entry. The engine stays loaded for the process's lifetime: the
// runtime keeps calling into it. The returned entry has the loader's shape
// (and no library to hold); it enters the engine as `runtime` says, with
// `additional_arguments` appended to the options' browser arguments, as the
// loader appends its overrides.
Result<EnvironmentEntry> enter_engine(const Runtime& runtime, std::wstring additional_arguments = {});

// What create_webview uses: the runtime the overrides lead to, its engine
// entered directly.
Result<EnvironmentEntry> open_webview2(const LoaderOverrides& overrides);

}  // namespace fennick::wv2
