// The hand-written WebView2 declarations against the published method order,
// and the COM objects through which the runtime calls back into the shell.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "shell/webview2/com_interfaces.h"
#include "shell/webview2/environment_options.h"
#include "shell/webview2/webview2_webview.h"

namespace fennick::wv2 {
namespace {

// The virtual-table slot a member function is called through. A pointer to a
// virtual member holds 1 + the byte offset of its table entry in the C++ ABI
// this compiler uses, and the table is the COM one: QueryInterface, AddRef and
// Release are slots 0 to 2.
template <class Method>
std::size_t slot(Method method) {
  std::uintptr_t words[2];
  static_assert(sizeof(Method) == sizeof(words));
  std::memcpy(words, &method, sizeof(words));
  return (words[0] - 1) / sizeof(void*);
}

// The slots, counted with IUnknown's three, as the published order puts them.
TEST(WebView2Declarations, EveryMethodTheShellCallsSitsInItsPublishedSlot) {
  struct Case {
    const char* name;
    std::size_t actual;
    std::size_t published;
  };
  const Case cases[] = {
      {"IUnknown::Release", slot(&IUnknown::Release), 2},
      {"ICoreWebView2Environment::CreateCoreWebView2Controller",
       slot(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3},
      {"ICoreWebView2Environment::CreateWebResourceResponse",
       slot(&ICoreWebView2Environment::CreateWebResourceResponse), 4},
      {"ICoreWebView2Environment5::add_BrowserProcessExited",
       slot(&ICoreWebView2Environment5::add_BrowserProcessExited), 12},
      {"ICoreWebView2Environment5::remove_BrowserProcessExited",
       slot(&ICoreWebView2Environment5::remove_BrowserProcessExited), 13},
      {"ICoreWebView2BrowserProcessExitedEventHandler::Invoke",
       slot(&ICoreWebView2BrowserProcessExitedEventHandler::Invoke), 3},
      {"ICoreWebView2Controller::put_Bounds", slot(&ICoreWebView2Controller::put_Bounds), 6},
      {"ICoreWebView2Controller::MoveFocus", slot(&ICoreWebView2Controller::MoveFocus), 12},
      {"ICoreWebView2Controller::NotifyParentWindowPositionChanged",
       slot(&ICoreWebView2Controller::NotifyParentWindowPositionChanged), 23},
      {"ICoreWebView2Controller::Close", slot(&ICoreWebView2Controller::Close), 24},
      {"ICoreWebView2Controller::get_CoreWebView2", slot(&ICoreWebView2Controller::get_CoreWebView2), 25},
      {"ICoreWebView2Controller2::get_DefaultBackgroundColor",
       slot(&ICoreWebView2Controller2::get_DefaultBackgroundColor), 26},
      {"ICoreWebView2Controller3::get_RasterizationScale", slot(&ICoreWebView2Controller3::get_RasterizationScale), 28},
      {"ICoreWebView2Controller3::put_BoundsMode", slot(&ICoreWebView2Controller3::put_BoundsMode), 35},
      {"ICoreWebView2Controller4::get_AllowExternalDrop", slot(&ICoreWebView2Controller4::get_AllowExternalDrop), 36},
      {"ICoreWebView2Controller4::put_AllowExternalDrop", slot(&ICoreWebView2Controller4::put_AllowExternalDrop), 37},
      {"ICoreWebView2::add_ProcessFailed", slot(&ICoreWebView2::add_ProcessFailed), 25},
      {"ICoreWebView2::remove_ProcessFailed", slot(&ICoreWebView2::remove_ProcessFailed), 26},
      {"ICoreWebView2::get_Settings", slot(&ICoreWebView2::get_Settings), 3},
      {"ICoreWebView2::Navigate", slot(&ICoreWebView2::Navigate), 5},
      {"ICoreWebView2::AddScriptToExecuteOnDocumentCreated", slot(&ICoreWebView2::AddScriptToExecuteOnDocumentCreated),
       27},
      {"ICoreWebView2::ExecuteScript", slot(&ICoreWebView2::ExecuteScript), 29},
      {"ICoreWebView2::add_WebMessageReceived", slot(&ICoreWebView2::add_WebMessageReceived), 34},
      {"ICoreWebView2::remove_WebMessageReceived", slot(&ICoreWebView2::remove_WebMessageReceived), 35},
      {"ICoreWebView2::add_WebResourceRequested", slot(&ICoreWebView2::add_WebResourceRequested), 55},
      {"ICoreWebView2::remove_WebResourceRequested", slot(&ICoreWebView2::remove_WebResourceRequested), 56},
      {"ICoreWebView2::AddWebResourceRequestedFilter", slot(&ICoreWebView2::AddWebResourceRequestedFilter), 57},
      {"ICoreWebView2Settings::put_IsStatusBarEnabled", slot(&ICoreWebView2Settings::put_IsStatusBarEnabled), 10},
      {"ICoreWebView2Settings::put_AreDevToolsEnabled", slot(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
      {"ICoreWebView2Settings::put_AreDefaultContextMenusEnabled",
       slot(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), 14},
      {"ICoreWebView2WebMessageReceivedEventArgs::get_Source",
       slot(&ICoreWebView2WebMessageReceivedEventArgs::get_Source), 3},
      {"ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson",
       slot(&ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson), 4},
      {"ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString",
       slot(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5},
      {"ICoreWebView2WebResourceRequestedEventArgs::get_Request",
       slot(&ICoreWebView2WebResourceRequestedEventArgs::get_Request), 3},
      {"ICoreWebView2WebResourceRequestedEventArgs::put_Response",
       slot(&ICoreWebView2WebResourceRequestedEventArgs::put_Response), 5},
      {"ICoreWebView2WebResourceRequest::get_Uri", slot(&ICoreWebView2WebResourceRequest::get_Uri), 3},
      {"ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments",
       slot(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments), 3},
      {"ICoreWebView2EnvironmentOptions::get_Language", slot(&ICoreWebView2EnvironmentOptions::get_Language), 5},
      {"ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion",
       slot(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion), 7},
      {"ICoreWebView2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount",
       slot(&ICoreWebView2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount), 10},
      {"environment created: Invoke", slot(&ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), 3},
      {"controller created: Invoke", slot(&ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke), 3},
      {"script added: Invoke", slot(&ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke), 3},
      {"web message: Invoke", slot(&ICoreWebView2WebMessageReceivedEventHandler::Invoke), 3},
      {"web resource: Invoke", slot(&ICoreWebView2WebResourceRequestedEventHandler::Invoke), 3},
      {"script executed: Invoke", slot(&ICoreWebView2ExecuteScriptCompletedHandler::Invoke), 3},
      {"process failed: Invoke", slot(&ICoreWebView2ProcessFailedEventHandler::Invoke), 3},
      {"ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind",
       slot(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.published) << c.name;
}

TEST(WebView2Handler, AnswersForItsInterfaceAndIUnknownOnly) {
  auto handler = make_handler<ScriptAdded>(kIidAddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                           [](HRESULT, LPCWSTR) { return S_OK; });
  void* object = nullptr;
  ASSERT_EQ(handler->QueryInterface(kIidAddScriptToExecuteOnDocumentCreatedCompletedHandler, &object), S_OK);
  EXPECT_EQ(object, handler.get());
  static_cast<IUnknown*>(object)->Release();
  ASSERT_EQ(handler->QueryInterface(IID_IUnknown, &object), S_OK);
  static_cast<IUnknown*>(object)->Release();
  EXPECT_EQ(handler->QueryInterface(kIidCreateCoreWebView2EnvironmentCompletedHandler, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // One reference left, ours.
  handler->AddRef();
  EXPECT_EQ(handler->Release(), 1u);
}

TEST(WebView2Handler, InvokeReachesTheFunctionAndNoExceptionEscapes) {
  HRESULT seen = S_OK;
  std::wstring id;
  auto handler = make_handler<ScriptAdded>(kIidAddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                           [&](HRESULT result, LPCWSTR script_id) {
                                             seen = result;
                                             id = script_id;
                                             return S_FALSE;
                                           });
  EXPECT_EQ(handler->Invoke(E_ABORT, L"script-7"), S_FALSE);
  EXPECT_EQ(seen, E_ABORT);
  EXPECT_EQ(id, L"script-7");

  auto throwing =
      make_handler<ScriptAdded>(kIidAddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                [](HRESULT, LPCWSTR) -> HRESULT { throw std::runtime_error("handler failed"); });
  EXPECT_EQ(throwing->Invoke(S_OK, L""), E_UNEXPECTED);
}

std::wstring read(HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                  ICoreWebView2EnvironmentOptions* options) {
  LPWSTR value = nullptr;
  EXPECT_EQ((options->*getter)(&value), S_OK);
  EXPECT_NE(value, nullptr);
  std::wstring out = value != nullptr ? value : L"<null>";
  CoTaskMemFree(value);
  return out;
}

TEST(WebView2EnvironmentOptions, TellTheLoaderTheArgumentsAndLeaveTheRestToTheRuntime) {
  auto options = EnvironmentOptions::create(L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
  EXPECT_EQ(read(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options.get()),
            L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
  // Unset: null, as the runtime's own options object answers.
  LPWSTR language = reinterpret_cast<LPWSTR>(1);
  ASSERT_EQ(options->get_Language(&language), S_OK);
  EXPECT_EQ(language, nullptr);
  EXPECT_EQ(read(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, options.get()),
            L"114.0.1823.32");
  BOOL sso = TRUE;
  ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso), S_OK);
  EXPECT_FALSE(sso);

  EXPECT_EQ(options->put_Language(L"de-DE"), S_OK);
  EXPECT_EQ(read(&ICoreWebView2EnvironmentOptions::get_Language, options.get()), L"de-DE");
  EXPECT_EQ(options->get_Language(nullptr), E_POINTER);
}

TEST(WebView2EnvironmentOptions, RefuseLaterVersionsOfTheInterface) {
  auto options = EnvironmentOptions::create(L"");
  // ICoreWebView2EnvironmentOptions2, which the loader asks for and does without.
  constexpr GUID kOptions2 = {0xff85c98a, 0x1ba7, 0x4a6b, {0x90, 0xc8, 0x2b, 0x75, 0x2c, 0x89, 0xe9, 0xe2}};
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(options->QueryInterface(kOptions2, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(options->QueryInterface(kIidEnvironmentOptions, &object), S_OK);
  EXPECT_EQ(object, options.get());
  static_cast<IUnknown*>(object)->Release();
}

}  // namespace
}  // namespace fennick::wv2

#endif  // _WIN32
