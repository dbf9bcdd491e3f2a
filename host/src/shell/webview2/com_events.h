/*
 * Declares the WebView2 callbacks through which the host can judge an action before it takes
 * effect, each with the argument object it receives. Control comes from the runtime: it calls
 * Invoke on a registered handler, the handler reads the request through the get_ methods, and it
 * answers through a put_ method on that same object. Nothing is returned but an HRESULT, so the
 * decision travels in the argument object. The structs hold no state and no code; the order of
 * their methods is the binary contract.
 */
#pragma once
// The events through which the web view stays on its page: navigations of the
// window and of its frames, new windows, permission requests, downloads and
// launches of other programs by a protocol. Declared by hand as
// com_interfaces.h explains; only what the shell uses, in published order.
#include <windows.h>
#include <unknwn.h>

namespace fennick::wv2 {

// The handlers only take a pointer to the sender, so an incomplete type is enough. The full
// definition is in com_interfaces.h, which includes this header; including it back would be
// circular.
struct ICoreWebView2;

// COREWEBVIEW2_PERMISSION_STATE and _KIND: 32-bit enumerations.
using PermissionState = int;
// The value for put_State that refuses a request. The default state, 0, leaves the decision to the
// runtime, which may ask the user, so a refusal has to be set explicitly.
inline constexpr PermissionState kPermissionDeny = 2;
using PermissionKind = int;

// An object that implements a handler compares the identifier passed to its QueryInterface with
// the matching constant here. The compiler cannot notice a wrong digit: the comparison just fails
// at run time.
inline constexpr GUID kIidNavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID kIidNavigationStartingEventArgs = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr GUID kIidNewWindowRequestedEventHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID kIidNewWindowRequestedEventArgs = {
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
inline constexpr GUID kIidPermissionRequestedEventHandler = {
    0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
inline constexpr GUID kIidPermissionRequestedEventArgs = {
    0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
inline constexpr GUID kIidDownloadStartingEventHandler = {
    0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
inline constexpr GUID kIidDownloadStartingEventArgs = {
    0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
inline constexpr GUID kIidLaunchingExternalUriSchemeEventHandler = {
    0x74f712e0, 0x8165, 0x43a9, {0xa1, 0x3f, 0x0c, 0xce, 0x59, 0x7e, 0x75, 0xdf}};
inline constexpr GUID kIidLaunchingExternalUriSchemeEventArgs = {
    0x07d1a6c3, 0x7175, 0x4ba1, {0x93, 0x06, 0xe5, 0x93, 0xca, 0x07, 0xe4, 0x6c}};
// Passed to QueryInterface on the ICoreWebView2 object to reach the later interface that raises
// DownloadStarting. An older runtime answers E_NOINTERFACE, so the result must be checked before
// the pointer is used.
inline constexpr GUID kIidCoreWebView2_4 = {
    0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
// The same lookup for LaunchingExternalUriScheme, which came much later than DownloadStarting; a
// runtime can therefore offer the one and not the other.
inline constexpr GUID kIidCoreWebView2_18 = {
    0x7a626017, 0x28be, 0x49b2, {0xb8, 0x65, 0x3b, 0xa2, 0xb3, 0x52, 0x2d, 0x90}};

// A navigation of the window's document, or of a frame inside it.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown** requestHeaders) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

// Raised for NavigationStarting and FrameNavigationStarting alike.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                                   ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

// put_Handled(TRUE) without a put_NewWindow call means that no window opens. If the event is left
// unhandled, the runtime opens a window of its own.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* newWindow) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** newWindow) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
};

// As with any COM input parameter, sender and args are borrowed for the call; a handler that keeps
// either one must AddRef it.
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                                   ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// get_PermissionKind tells what is asked for and get_Uri which page asks; put_State carries the
// answer.
struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(PermissionKind* kind) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE get_State(PermissionState* state) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;
};

// No deferral is declared for the arguments, so put_State has to be called before Invoke returns.
struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                                   ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

// Cancel and Handled are separate answers: put_Cancel(TRUE) stops the download, while
// put_Handled(TRUE) only hides the default download dialog and lets the file arrive.
struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(IUnknown** downloadOperation) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* resultFilePath) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR resultFilePath) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// Registered on the interface behind kIidCoreWebView2_4, yet the sender is still passed as the
// base ICoreWebView2.
struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                                   ICoreWebView2DownloadStartingEventArgs* args) = 0;
};

// put_Cancel(TRUE) keeps the other program from starting. The strings from get_Uri and
// get_InitiatingOrigin are allocated for the caller, who frees them with CoTaskMemFree.
struct ICoreWebView2LaunchingExternalUriSchemeEventArgs : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* origin) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

// Registered on the interface behind kIidCoreWebView2_18; the sender is again the base type.
struct ICoreWebView2LaunchingExternalUriSchemeEventHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                                   ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) = 0;
};

}  // namespace fennick::wv2
