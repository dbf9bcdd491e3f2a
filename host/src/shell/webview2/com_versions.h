#pragma once
// The later versions of the web view interface, down to the two events the
// shell needs from them: DownloadStarting (ICoreWebView2_4) and
// LaunchingExternalUriScheme (ICoreWebView2_18). Every method in between
// keeps its slot with its shape; object pointers and enumerations the shell
// never touches are declared as IUnknown and int, which take the same place.
#include "shell/webview2/com_events.h"
#include "shell/webview2/com_interfaces.h"

namespace fennick::wv2 {

struct ICoreWebView2_2 : ICoreWebView2 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(IUnknown*, EventRegistrationToken*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(IUnknown*) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(IUnknown*, EventRegistrationToken*) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown**) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE get_Environment(IUnknown**) = 0;
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL*) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, int) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) = 0;
};

struct ICoreWebView2_4 : ICoreWebView2_3 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(IUnknown*, EventRegistrationToken*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE
  add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) = 0;
};

struct ICoreWebView2_5 : ICoreWebView2_4 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(IUnknown*, EventRegistrationToken*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken) = 0;
};

struct ICoreWebView2_6 : ICoreWebView2_5 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() = 0;
};

struct ICoreWebView2_7 : ICoreWebView2_6 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR, IUnknown*, IUnknown*) = 0;
};

struct ICoreWebView2_8 : ICoreWebView2_7 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_IsMutedChanged(IUnknown*, EventRegistrationToken*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL*) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(IUnknown*, EventRegistrationToken*) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL*) = 0;
};

struct ICoreWebView2_9 : ICoreWebView2_8 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(IUnknown*,
                                                                                   EventRegistrationToken*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL*) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(int*) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(int) = 0;
  /* 7 */ virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT*) = 0;
  /* 8 */ virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT) = 0;
};

struct ICoreWebView2_10 : ICoreWebView2_9 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(IUnknown*, EventRegistrationToken*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken) = 0;
};

struct ICoreWebView2_11 : ICoreWebView2_10 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(LPCWSTR, LPCWSTR, LPCWSTR,
                                                                                 IUnknown*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(IUnknown*, EventRegistrationToken*) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken) = 0;
};

struct ICoreWebView2_12 : ICoreWebView2_11 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_StatusBarTextChanged(IUnknown*, EventRegistrationToken*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_StatusBarTextChanged(EventRegistrationToken) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR*) = 0;
};

struct ICoreWebView2_13 : ICoreWebView2_12 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Profile(IUnknown**) = 0;
};

struct ICoreWebView2_14 : ICoreWebView2_13 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(IUnknown*, EventRegistrationToken*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_ServerCertificateErrorDetected(EventRegistrationToken) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(IUnknown*) = 0;
};

struct ICoreWebView2_15 : ICoreWebView2_14 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_FaviconChanged(IUnknown*, EventRegistrationToken*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventRegistrationToken) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR*) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetFavicon(int, IUnknown*) = 0;
};

struct ICoreWebView2_16 : ICoreWebView2_15 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE Print(IUnknown*, IUnknown*) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE ShowPrintUI(int) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE PrintToPdfStream(IUnknown*, IUnknown*) = 0;
};

struct ICoreWebView2_17 : ICoreWebView2_16 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(IUnknown*, int, LPCWSTR) = 0;
};

struct ICoreWebView2_18 : ICoreWebView2_17 {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(
      ICoreWebView2LaunchingExternalUriSchemeEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE remove_LaunchingExternalUriScheme(EventRegistrationToken) = 0;
};

}  // namespace fennick::wv2
