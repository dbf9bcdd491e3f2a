// A stand-in for the WebView2 runtime's engine DLL (EmbeddedBrowserWebView.dll)
// for the Windows tests under Wine. It exports the engine's entry and
// implements the environment, controller, web view, settings, request,
// response and event-argument objects; in place of a browser it plays a
// scenario (scenario.h) once the shell has navigated: it asks for pages
// through the shell's request handler, posts messages as a page would, fires
// events, and closes the window. Everything the shell does to it is written
// to a log (log.h), one JSON object a line, which the tests read.
//
// FENNICK_TEST_ENGINE_LOG      the log file (appended to); no log without it
// FENNICK_TEST_ENGINE_SCENARIO the scenario file
#include <windows.h>

#include <string>
#include <vector>

#include "environment.h"
#include "log.h"
#include "pump.h"
#include "scenario.h"
#include "text.h"

#ifndef FENNICK_ENGINE_WITHOUT_ENTRY
namespace fennick::wv2::engine {
namespace {

// The browser keeps a file of its own open in the profile while it runs, as
// the runtime's does (EBWebView\lockfile), without letting it be deleted.
HANDLE hold_profile(PCWSTR user_data_folder) {
  if (user_data_folder == nullptr || *user_data_folder == L'\0') return INVALID_HANDLE_VALUE;
  const std::wstring folder = std::wstring(user_data_folder) + L"\\EBWebView";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"\\lockfile";
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  Line("profile-held").str("file", file.c_str()).flag("held", held != INVALID_HANDLE_VALUE);
  return held;
}

// One browser serves every environment on a user data folder, so they must
// agree on its arguments. The browser here writes them into the profile and
// holds that file, deleted on close, while it runs: an environment that finds
// other arguments there is refused (`refused`); one that finds the same joins
// without a file of its own.
HANDLE claim_browser(PCWSTR user_data_folder, const std::string& arguments, bool* refused) {
  *refused = false;
  if (user_data_folder == nullptr || *user_data_folder == L'\0') return INVALID_HANDLE_VALUE;
  const std::wstring folder = std::wstring(user_data_folder) + L"\\EBWebView";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"\\browser-arguments";
  HANDLE running = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (running != INVALID_HANDLE_VALUE) {
    std::string theirs(4096, '\0');
    DWORD got = 0;
    ReadFile(running, theirs.data(), static_cast<DWORD>(theirs.size()), &got, nullptr);
    CloseHandle(running);
    theirs.resize(got);
    *refused = theirs != arguments;
    Line("browser-running").str("arguments", theirs).flag("refused", *refused);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE held = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (held != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(held, arguments.data(), static_cast<DWORD>(arguments.size()), &written, nullptr);
  }
  return held;
}

}  // namespace
}  // namespace fennick::wv2::engine
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) fennick::wv2::engine::g_module = instance;
  return TRUE;
}

#ifndef FENNICK_ENGINE_WITHOUT_ENTRY
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool checked, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    fennick::wv2::engine::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace fennick::wv2::engine;
  using fennick::wv2::ComPtr;
  using fennick::wv2::CoTaskString;
  Scenario scenario = load_scenario();
  std::string browser_arguments;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(g_module, self, MAX_PATH);
  {
    Line line("entry");
    line.str("engine", self)
        .flag("first_argument", checked)
        .num("runtime_type", runtime_type)
        .str("user_data_folder", user_data_folder);
    ComPtr<ICoreWebView2EnvironmentOptions> opts;
    if (options != nullptr &&
        SUCCEEDED(options->QueryInterface(kIidEnvironmentOptions, reinterpret_cast<void**>(opts.put())))) {
      CoTaskString arguments, language, target;
      BOOL sso = TRUE;
      line.str("options_arguments_result", hresult_hex(opts->get_AdditionalBrowserArguments(arguments.put())))
          .str("browser_arguments", arguments.get())
          .str("options_language_result", hresult_hex(opts->get_Language(language.put())))
          .str("language", language.get())
          .str("options_target_result", hresult_hex(opts->get_TargetCompatibleBrowserVersion(target.put())))
          .str("target_version", target.get());
      opts->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso);
      line.flag("single_sign_on", sso != FALSE);
      if (arguments.get() != nullptr) browser_arguments = fennick::narrow(arguments.get());
    } else {
      line.raw("options", "null");
    }
  }
  if (FAILED(scenario.entry_result)) {
    Line("entry-refused").str("result", hresult_hex(scenario.entry_result));
    return scenario.entry_result;
  }
  if (handler == nullptr) return E_POINTER;
  auto done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  HRESULT result = scenario.environment_result;
  const bool never_answers = scenario.environment_never_answers;
  ComPtr<Environment> environment;
  const std::wstring folder = user_data_folder != nullptr ? user_data_folder : L"";
  if (SUCCEEDED(result) && g_exiting_folders.contains(folder)) {
    // The browser that had the folder is still letting go of it.
    Line("environment-refused").str("user_data_folder", folder.c_str());
    result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  if (SUCCEEDED(result)) {
    bool refused = false;
    HANDLE arguments_hold = claim_browser(user_data_folder, browser_arguments, &refused);
    if (refused) {
      result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    } else {
      environment = make<Environment>(std::move(scenario), folder, hold_profile(user_data_folder), arguments_hold);
    }
  }
  if (never_answers) {
    // A runtime that hangs while it starts: the completion is held for the
    // process's lifetime and never comes.
    Line("environment-held");
    static std::vector<ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>> held;
    held.push_back(done);
    return S_OK;
  }
  later([done, result, environment] {
    Line("environment-created").str("result", hresult_hex(result));
    done->Invoke(result, environment.get());
  });
  return S_OK;
}
#endif
