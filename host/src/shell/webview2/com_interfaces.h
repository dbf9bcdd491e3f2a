/*
 * Gives the shell its typed view of the WebView2 runtime, from the loader's entry point down to
 * single web requests. Control passes through a chain of asynchronous steps: the loader function
 * reports an environment to its completion handler, the environment reports a controller to
 * another, and get_CoreWebView2 on the controller yields the page object. Settings, scripts,
 * events and filters are then attached to the page object, best before the first Navigate. Later
 * features are reached by QueryInterface, with the constants below, on the environment or
 * controller already held. The structs have no data members and no code, so all state lives in the
 * objects behind the pointers.
 */
#pragma once
// The part of the WebView2 COM interface this shell talks to, declared by hand
// from the published reference: no SDK is used for the Windows build.
//
// A COM interface is a table of function pointers, and the runtime finds a
// method by its place in that table, never by name. So every interface below
// lists its methods in the published order, and a method this shell never
// calls but that comes before one it does keeps its place as a declaration
// with the same shape. An interface that another one here extends, or that
// the shell implements, declares all its methods: the extension's own start
// where the base's table ends. Only an interface nothing extends may stop
// after the last method the shell calls. The comment in front of each method
// is its slot counted from the interface's first own method (QueryInterface,
// AddRef and Release take 0 to 2 of the table before it).
//
// host/tests/webview2-abi.json is the published table of every interface
// declared here; webview2_abi_test.cpp holds each declaration, its base and
// its IID (named kIid + the name after "ICoreWebView2") against it.
//
// The declarations are plain C++ abstract classes on top of IUnknown, as the
// compiler's own COM headers declare theirs: single inheritance and no virtual
// destructor, so the compiler's virtual table is exactly the COM table.
#include <windows.h>
#include <objidl.h>
#include <oaidl.h>
#include <unknwn.h>

#include <cstdint>

#include "shell/webview2/com_events.h"

namespace fennick::wv2 {

// The runtime's handle for an event registration, handed back to remove_*.
struct EventRegistrationToken {
  // Opaque to the host: the add_ method fills it in and the matching remove_ method takes it by
  // value. The struct must stay exactly 64 bits wide, or the argument would be passed wrongly.
  std::int64_t value;
};

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT and COREWEBVIEW2_MOVE_FOCUS_REASON are
// 32-bit enumerations; only these members are used.
using WebResourceContext = int;
// As the context of AddWebResourceRequestedFilter, this lets the URI pattern alone decide:
// documents, scripts, images and other kinds of resource all match.
inline constexpr WebResourceContext kWebResourceContextAll = 0;
using MoveFocusReason = int;
// Gives the focus to the view without a Tab direction, as when its window is activated. The other
// published reasons, next and previous, enter the page at its first or last element.
inline constexpr MoveFocusReason kMoveFocusProgrammatic = 0;
// COREWEBVIEW2_PROCESS_FAILED_KIND, COREWEBVIEW2_BOUNDS_MODE: 32-bit enumerations.
using ProcessFailedKind = int;
// The most severe case: the view is closed along with its browser process, so Reload cannot help,
// and a new controller has to be created.
inline constexpr ProcessFailedKind kBrowserProcessExited = 0;
// The browser process is still there and the controller remains usable, so a Reload can bring the
// page back.
inline constexpr ProcessFailedKind kRenderProcessExited = 1;
// The render process still exists but does not react. It may recover by itself, and the event can
// be raised again while it stays stuck.
inline constexpr ProcessFailedKind kRenderProcessUnresponsive = 2;
using BoundsMode = int;

// COREWEBVIEW2_COLOR, passed by value.
struct Color {
  // Alpha comes first, unlike in COLORREF or the usual RGBA order. Opaque red is {255, 255, 0, 0};
  // written as RGBA the same four bytes would be meant as opaque yellow with no alpha. The four
  // bytes travel as one value, so neither their order nor their size may change.
  BYTE a;
  BYTE r;
  BYTE g;
  BYTE b;
};

// Interface identifiers, as published.
inline constexpr GUID kIidEnvironment = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// A successful QueryInterface with this identifier gives a pointer that also serves the methods of
// the four environment interfaces before it, since each extends the one before. On a runtime
// without it the call fails, and the base environment stays usable.
inline constexpr GUID kIidEnvironment5 = {0x319e423d, 0xe0d7, 0x4b8d, {0x92, 0x54, 0xae, 0x94, 0x75, 0xde, 0x9b, 0x17}};
inline constexpr GUID kIidEnvironment2 = {0x41f3632b, 0x5ef4, 0x404f, {0xad, 0x82, 0x2d, 0x60, 0x6c, 0x5a, 0x9a, 0x21}};
inline constexpr GUID kIidEnvironment3 = {0x80a22ae3, 0xbe7c, 0x4ce2, {0xaf, 0xe1, 0x5a, 0x50, 0x05, 0x6c, 0xde, 0xeb}};
inline constexpr GUID kIidEnvironment4 = {0x20944379, 0x6dcf, 0x41d6, {0xa0, 0xa0, 0xab, 0xc0, 0xfc, 0x50, 0xde, 0x0d}};
// The shell's own exit handler has to answer to this identifier and to IID_IUnknown in its
// QueryInterface. The same goes for the other handler identifiers below.
inline constexpr GUID kIidBrowserProcessExitedEventHandler = {
    0xfa504257, 0xa216, 0x4911, {0xa8, 0x60, 0xfe, 0x88, 0x25, 0x71, 0x28, 0x61}};
inline constexpr GUID kIidBrowserProcessExitedEventArgs = {
    0x1f00663f, 0xaf8c, 0x4782, {0x9c, 0xdd, 0xdd, 0x01, 0xc5, 0x2e, 0x34, 0xcb}};
// Also answered by an object of the shell: here the runtime is the one that asks, on the options
// passed to the loader.
inline constexpr GUID kIidEnvironmentOptions = {
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
// The creation callback delivers this base interface. The three numbered ones below are asked for
// separately, and each can be absent on an older runtime.
inline constexpr GUID kIidController = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr GUID kIidController2 = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr GUID kIidController3 = {0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
// The newest controller interface used here, so the one most likely to be absent. Its absence says
// nothing about Controller2 or Controller3, which need their own queries.
inline constexpr GUID kIidController4 = {0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
// Identifies the base page interface. The identifiers of its later extensions are in com_events.h,
// next to the events they raise.
inline constexpr GUID kIidCoreWebView2 = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr GUID kIidSettings = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// The first callback in the start-up chain; an object that does not answer to this identifier may
// never see its Invoke called.
inline constexpr GUID kIidCreateCoreWebView2EnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID kIidCreateCoreWebView2ControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID kIidAddScriptToExecuteOnDocumentCreatedCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr GUID kIidWebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID kIidWebMessageReceivedEventArgs = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
// Handler and arguments have separate identifiers because they are separate objects: the shell
// implements the first, the runtime the second.
inline constexpr GUID kIidWebResourceRequestedEventHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID kIidWebResourceRequestedEventArgs = {
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
inline constexpr GUID kIidWebResourceRequest = {
    0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
inline constexpr GUID kIidWebResourceResponse = {
    0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
inline constexpr GUID kIidExecuteScriptCompletedHandler = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
inline constexpr GUID kIidProcessFailedEventHandler = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr GUID kIidProcessFailedEventArgs = {
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};

// The completion handlers come before the interfaces they deliver, and the environment's methods
// name the response type, so these names must be known early. ICoreWebView2 is already declared in
// com_events.h; C++ allows the repetition.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;

// Completion of CreateCoreWebView2EnvironmentWithOptions; implemented by us.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* createdEnvironment) = 0;
};

// Completion of CreateCoreWebView2Controller; implemented by us.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* createdController) = 0;
};

// Completion of AddScriptToExecuteOnDocumentCreated; implemented by us.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};

// Options handed to the loader; implemented by us. All eight methods: the
// runtime may call any of them.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  /* 7 */ virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// CreateCoreWebView2Controller returns before the controller exists; a success code only means
// that the work has begun, and the result comes through the handler's Invoke.
// CreateWebResourceResponse, by contrast, delivers at once, and the caller owns the reference it
// gets. These five methods take places 3 to 7 of the table, after the three of IUnknown, so adding
// or dropping one would shift every method of Environment2 to Environment5.
struct ICoreWebView2Environment : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode,
                                                                      LPCWSTR reasonPhrase, LPCWSTR headers,
                                                                      ICoreWebView2WebResourceResponse** response) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* eventHandler,
                                                                           EventRegistrationToken* token) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

// Its single method has place 8 in the whole table: 3 for IUnknown plus 5 for the base
// environment. It has to stay declared, as the later environment interfaces count on from it.
struct ICoreWebView2Environment2 : ICoreWebView2Environment {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* postData,
                                                                     LPCWSTR headers, IUnknown** request) = 0;
};

// Places 9 and 10 of the table. Handler and result are typed as plain IUnknown pointers, which
// keeps the binary shape, because all interface pointers have the same size and are passed alike.
struct ICoreWebView2Environment3 : ICoreWebView2Environment2 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND parentWindow,
                                                                                    IUnknown* handler) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(IUnknown** pointerInfo) = 0;
};

// Place 11 of the table. Without this one declaration, add_BrowserProcessExited in Environment5
// would be called at 11 instead of 12 and would reach GetAutomationProviderForWindow.
struct ICoreWebView2Environment4 : ICoreWebView2Environment3 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND hwnd, IUnknown** provider) = 0;
};

// COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND: a 32-bit enumeration (0 normal, 1 failed).
using BrowserProcessExitKind = int;

// get_BrowserProcessId can be compared with the value that ICoreWebView2::get_BrowserProcessId
// gave while the view was alive, to tell whether the process that ended is the one the view used.
// That value has to be fetched before the controller is closed.
struct ICoreWebView2BrowserProcessExitedEventArgs : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(BrowserProcessExitKind* kind) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
};

// The sender is the environment and not a view, because the event can come after the controller
// was closed. Code that waits for it must therefore keep the environment and the message loop
// alive past Close.
struct ICoreWebView2BrowserProcessExitedEventHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender,
                                                   ICoreWebView2BrowserProcessExitedEventArgs* args) = 0;
};

// Raised once the browser processes have let go of everything, the user data
// folder included.
struct ICoreWebView2Environment5 : ICoreWebView2Environment4 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(
      ICoreWebView2BrowserProcessExitedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) = 0;
};

// Owns the place of the view in its parent window: visibility, bounds, focus and lifetime.
// put_Bounds takes the RECT by value, in client coordinates of the parent, and the view does not
// follow the parent's size by itself, so it has to be called on each resize.
// NotifyParentWindowPositionChanged is for moves of the window, which leave the bounds as they
// are. After Close the page object no longer works, though references to it must still be
// released. The 23 methods take places 3 to 25 of the table.
struct ICoreWebView2Controller : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* eventHandler,
                                                                  EventRegistrationToken* token) = 0;
  /* 7 */ virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
  /* 8 */ virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;
  /* 9 */ virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  /* 10 */ virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* eventHandler,
                                                                    EventRegistrationToken* token) = 0;
  /* 11 */ virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
  /* 12 */ virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  /* 13 */ virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
  /* 14 */ virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* eventHandler, EventRegistrationToken* token) = 0;
  /* 15 */ virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
  /* 16 */ virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown* eventHandler,
                                                                       EventRegistrationToken* token) = 0;
  /* 17 */ virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  /* 18 */ virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;
  /* 19 */ virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;
  /* 20 */ virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  /* 21 */ virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  /* 22 */ virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

// Places 26 and 27 of the table. The colour shows before a page has painted and behind pages
// without a background, so setting it early avoids a white flash. The runtime accepts an alpha of
// 0 or 255 and rejects values between them.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* backgroundColor) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color backgroundColor) = 0;
};

// Places 28 to 35 of the table. The rasterization scale is the monitor's DPI over 96: 144 DPI
// gives 1.5, and bounds 1200 raw pixels wide then show a page 800 CSS pixels wide at zoom 1. While
// ShouldDetectMonitorScaleChanges is TRUE the runtime adjusts the scale itself, so a host that
// wants to set it has to switch that off first. BoundsMode decides whether put_Bounds is read as
// raw pixels or is multiplied by the scale.
struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(IUnknown* eventHandler,
                                                                          EventRegistrationToken* token) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken token) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE get_BoundsMode(BoundsMode* boundsMode) = 0;
  /* 7 */ virtual HRESULT STDMETHODCALLTYPE put_BoundsMode(BoundsMode boundsMode) = 0;
};

// Where the runtime offers it: whether files dropped onto the view open in it.
struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) = 0;
};

// Each setting is a pair in which the setter stands directly after its getter, so a missing half
// would turn later reads into writes. A change takes effect with the next top-level navigation,
// not on the page already loaded, so settings belong before the first Navigate. With
// IsWebMessageEnabled off, messages between page and host do not get through. The object comes
// from get_Settings with a reference the caller must release.
struct ICoreWebView2Settings : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE
  get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) = 0;
  /* 7 */ virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;
  /* 8 */ virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;
  /* 9 */ virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  /* 10 */ virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  /* 11 */ virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
};

// get_WebMessageAsJson works for whatever the page posted, while TryGetWebMessageAsString fails if
// it was not a string. For postMessage("hi") the first gives "hi" with its quotes and the second
// gives hi without them; for postMessage({a: 1}) only the JSON form succeeds. get_Source names the
// document that sent the message, so a handler can check the origin before acting on it. Each
// returned string is freed with CoTaskMemFree.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* webMessageAsJson) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;
};

// Invoke runs on the thread that created the view, from its message loop. A handler that blocks
// there holds up the window and the other WebView2 callbacks.
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                                   ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// Completion of ExecuteScript: the script's result as JSON.
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};

// The kind is to be compared with the constants above, and other values have to be expected too,
// since the published enumeration has more members than those three.
struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

// After kBrowserProcessExited the sender is of no more use for recovery, as its view is already
// closed; for the two render process kinds, calls such as Reload on it still make sense.
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                                   ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// The URI is the full address of the request, query included, in a string the caller frees with
// CoTaskMemFree.
struct ICoreWebView2WebResourceRequest : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
};

// Only handed from CreateWebResourceResponse to put_Response; no method of
// its own is called.
struct ICoreWebView2WebResourceResponse : IUnknown {};

// The handler reads get_Request, builds an answer with the environment's CreateWebResourceResponse
// and passes it to put_Response. If no response is set, the request goes on to be loaded in the
// normal way. The pointer from get_Request comes with a reference that the handler must release.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};

// Registering the handler is not enough: Invoke is called for requests that match a filter added
// with AddWebResourceRequestedFilter, and with no filter it is not called at all.
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                                   ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// The page object, whose 58 methods take places 3 to 60 of the table; Navigate, slot 2 here, is
// place 5. Handlers, filters and settings should be in place before Navigate, as a navigation
// already under way can miss them. AddScriptToExecuteOnDocumentCreated likewise affects later
// documents, and the id its handler receives is what RemoveScriptToExecuteOnDocumentCreated needs.
// ExecuteScript runs in the current document and reports through its handler. Events typed here as
// IUnknown keep their slots; giving one a proper handler type changes nothing in the table. Calls
// must come from the thread that created the view.
struct ICoreWebView2 : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown* eventHandler,
                                                               EventRegistrationToken* token) = 0;
  /* 7 */ virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  /* 8 */ virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* eventHandler,
                                                              EventRegistrationToken* token) = 0;
  /* 9 */ virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
  /* 10 */ virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* eventHandler,
                                                                EventRegistrationToken* token) = 0;
  /* 11 */ virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
  /* 12 */ virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown* eventHandler,
                                                                     EventRegistrationToken* token) = 0;
  /* 13 */ virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  /* 14 */ virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  /* 15 */ virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  /* 16 */ virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown* eventHandler,
                                                                          EventRegistrationToken* token) = 0;
  /* 17 */ virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  /* 18 */ virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown* eventHandler,
                                                                     EventRegistrationToken* token) = 0;
  /* 19 */ virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  /* 20 */ virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
      ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  /* 21 */ virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  /* 22 */ virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                                               EventRegistrationToken* token) = 0;
  /* 23 */ virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  /* 24 */ virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  /* 25 */ virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  /* 26 */ virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                           ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  /* 27 */ virtual HRESULT STDMETHODCALLTYPE CapturePreview(int imageFormat, IStream* imageStream,
                                                            IUnknown* handler) = 0;
  /* 28 */ virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  /* 29 */ virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
  /* 30 */ virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
  /* 31 */ virtual HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  /* 32 */ virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  /* 33 */ virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                                                        IUnknown* handler) = 0;
  /* 34 */ virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;
  /* 35 */ virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;
  /* 36 */ virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;
  /* 37 */ virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  /* 38 */ virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  /* 39 */ virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                                                              IUnknown** receiver) = 0;
  /* 40 */ virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  /* 41 */ virtual HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  /* 42 */ virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  /* 43 */ virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown* eventHandler,
                                                                      EventRegistrationToken* token) = 0;
  /* 44 */ virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  /* 45 */ virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  /* 46 */ virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  /* 47 */ virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  /* 48 */ virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  /* 49 */ virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown* eventHandler,
                                                                                  EventRegistrationToken* token) = 0;
  /* 50 */ virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  /* 51 */ virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;
  /* 52 */ virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  /* 53 */ virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  /* 54 */ virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                           WebResourceContext resourceContext) = 0;
  /* 55 */ virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                                              WebResourceContext resourceContext) = 0;
  /* 56 */ virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IUnknown* eventHandler,
                                                                      EventRegistrationToken* token) = 0;
  /* 57 */ virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;
};

// The loader's documented export, CreateCoreWebView2EnvironmentWithOptions.
using CreateEnvironmentWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

}  // namespace fennick::wv2
