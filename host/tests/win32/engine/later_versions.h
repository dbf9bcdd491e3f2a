#pragma once
// The later versions of the web view, as far as ICoreWebView2_18: every
// method the engine does not play answers E_NOTIMPL; the two events it plays
// (DownloadStarting, LaunchingExternalUriScheme) are left to the web view.
#include <windows.h>

#include "object.h"
#include "shell/webview2/com_versions.h"

namespace fennick::wv2::engine {

class LaterVersions : public Object<ICoreWebView2_18> {
 public:
  FENNICK_ENGINE_NO_EVENT(WebResourceResponseReceived)
  HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(IUnknown*) override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(DOMContentLoaded)
  HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Environment(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(FrameCreated)
  FENNICK_ENGINE_NO_EVENT(ClientCertificateRequested)
  HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR, IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(IsMutedChanged)
  HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL) override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(IsDocumentPlayingAudioChanged)
  HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL*) override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(IsDefaultDownloadDialogOpenChanged)
  HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT) override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(BasicAuthenticationRequested)
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(LPCWSTR, LPCWSTR, LPCWSTR, IUnknown*) override {
    return E_NOTIMPL;
  }
  FENNICK_ENGINE_NO_EVENT(ContextMenuRequested)
  FENNICK_ENGINE_NO_EVENT(StatusBarTextChanged)
  HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Profile(IUnknown**) override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(ServerCertificateErrorDetected)
  HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(IUnknown*) override { return E_NOTIMPL; }
  FENNICK_ENGINE_NO_EVENT(FaviconChanged)
  HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFavicon(int, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Print(IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ShowPrintUI(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PrintToPdfStream(IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(IUnknown*, int, LPCWSTR) override { return E_NOTIMPL; }
};

}  // namespace fennick::wv2::engine
