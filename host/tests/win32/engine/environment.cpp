#include "environment.h"

#include <vector>

#include "controller.h"
#include "log.h"
#include "pump.h"
#include "resources.h"
#include "text.h"
#include "webview.h"

namespace fennick::wv2::engine {

HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  wchar_t title[256] = {};
  GetWindowTextW(parent, title, 256);
  RECT client{};
  GetClientRect(parent, &client);
  {
    Line line("create-controller");
    line.str("title", title)
        .num("client_width", client.right - client.left)
        .num("client_height", client.bottom - client.top);
    describe_window(line, parent);
  }
  auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
  if (scenario_.close_during_creation) {
    // The browser is still starting when the window goes: the completion
    // is held (for the process's lifetime) and never comes.
    PostMessageW(parent, WM_CLOSE, 0, 0);
    static std::vector<ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>> held;
    held.push_back(done);
    return S_OK;
  }
  const HRESULT result = scenario_.controller_result;
  ComPtr<Controller> controller;
  if (SUCCEEDED(result)) {
    controller = make<Controller>(parent, make<WebView>(parent, scenario_.page), scenario_.controller4);
  }
  later([done, result, controller] {
    Line("controller-created").str("result", hresult_hex(result));
    done->Invoke(result, controller.get());
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                                 LPCWSTR headers,
                                                                 ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  *response = new Response(content, status, reason, headers);
  return S_OK;
}

}  // namespace fennick::wv2::engine
