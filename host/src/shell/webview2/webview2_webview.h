#pragma once
// The Windows engine: the Win32 main window hosting a WebView2 controller.
// Everything runs on the thread that created it, in its message loop.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "common/result.h"
#include "shell/webview.h"
#include "shell/webview2/com_interfaces.h"
#include "shell/webview2/com_support.h"
#include "shell/webview2/loader.h"
#include "shell/webview2/main_frame.h"

namespace fennick::wv2 {

// The callbacks the runtime makes into this shell.
using EnvironmentCompleted =
    Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptAdded = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using WebMessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebMessageReceivedEventArgs*>;
using WebResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                     ICoreWebView2WebResourceRequestedEventArgs*>;

class Webview2WebView final : public WebView {
 public:
  // Opens the main window and creates the WebView2 environment (profile in
  // the local application-data folder under the settings' identifier, the
  // window's browser arguments) and its controller inside the window. The
  // runtime answers asynchronously: the message loop runs here until it has,
  // so that every failure comes back as a Failure, with no window left.
  // `loader` stays loaded for the object's lifetime.
  static Result<std::unique_ptr<Webview2WebView>> create(const AppSettings& settings,
                                                         CreateEnvironmentWithOptions create_environment,
                                                         Library loader = {});
  ~Webview2WebView() override;

  void add_init_script(const std::string& script) override;
  void route_origin(const std::string& origin, RequestHandler handler) override;
  void on_message(MessageHandler handler) override;
  void evaluate(const std::string& script) override;
  // Waits, without blocking the loop, until every script added so far is
  // installed: the first document must not run without them.
  void navigate(const std::string& url) override;
  int run() override;

 private:
  Webview2WebView() = default;
  Result<void> attach();
  void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  void script_settled();
  void navigate_now(const std::string& url);

  // Declared in the order of construction; members go in reverse, so COM
  // stays initialised and the loader loaded until the last object is gone.
  ComApartment apartment_;
  Library loader_;
  std::unique_ptr<MainFrame> frame_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  // What the runtime's callbacks reach us through; cleared when we go, so a
  // late callback finds nobody instead of a dangling pointer.
  std::shared_ptr<Webview2WebView*> self_ = std::make_shared<Webview2WebView*>(this);

  std::optional<EventRegistrationToken> message_token_;
  std::optional<EventRegistrationToken> resource_token_;
  std::vector<std::pair<std::string, RequestHandler>> routes_;
  MessageHandler message_handler_;
  int pending_scripts_ = 0;
  std::optional<std::string> queued_navigation_;
};

}  // namespace fennick::wv2
