#include "controller.h"

#include "webview.h"

namespace fennick::wv2::engine {

HRESULT STDMETHODCALLTYPE Controller::Close() {
  Line("close-controller");
  if (webview_) webview_->closed();
  if (on_close_) std::exchange(on_close_, nullptr)();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::get_CoreWebView2(ICoreWebView2** webview) { return hand_out(webview_, webview); }

}  // namespace fennick::wv2::engine
