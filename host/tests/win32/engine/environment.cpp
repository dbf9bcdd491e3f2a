#include "environment.h"

#include <vector>

#include "controller.h"
#include "event_args.h"
#include "log.h"
#include "pump.h"
#include "resources.h"
#include "text.h"
#include "webview.h"

namespace fennick::wv2::engine {

HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  {
    Line line("create-controller");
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
    ++open_controllers_;
    ComPtr<Environment> self = ComPtr<Environment>::share(this);
    auto webview = make<WebView>(parent, scenario_, [self](bool first) { self->browser_gone(first); });
    controller = make<Controller>(parent, webview, scenario_.controller4, [self] { self->controller_closed(); });
  }
  later([done, result, controller] {
    Line("controller-created").str("result", hresult_hex(result));
    done->Invoke(result, controller.get());
  });
  return S_OK;
}

void Environment::controller_closed() {
  if (--open_controllers_ > 0 || exiting_) return;
  exiting_ = true;
  Line("browser-exiting").num("after_ms", scenario_.browser_exit_after_ms);
  ComPtr<Environment> self = ComPtr<Environment>::share(this);
  later([self] { self->browser_exited(); }, scenario_.browser_exit_after_ms);
}

void Environment::browser_gone(bool first) {
  if (exiting_) return;
  exiting_ = true;
  if (first) return browser_exited();
  if (!folder_.empty()) g_exiting_folders.insert(folder_);
  Line("browser-exiting").num("after_ms", scenario_.browser_exit_after_ms);
  ComPtr<Environment> self = ComPtr<Environment>::share(this);
  later([self] { self->browser_exited(); }, scenario_.browser_exit_after_ms);
}

void Environment::browser_exited() {
  release_profile();
  g_exiting_folders.erase(folder_);
  auto handlers = exited_.handlers();
  Line("browser-process-exited").num("handlers", static_cast<long long>(handlers.size()));
  auto args = make<BrowserExitedArgs>();
  for (auto& h : handlers) h->Invoke(this, args.get());
}

HRESULT STDMETHODCALLTYPE Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                                 LPCWSTR headers,
                                                                 ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  *response = new Response(content, status, reason, headers);
  return S_OK;
}

}  // namespace fennick::wv2::engine
