#pragma once
// The web view: scripts, evaluation, the events the shell watches, and the
// page it plays from the scenario once the shell has navigated.
#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "log.h"
#include "object.h"
#include "pump.h"
#include "scenario.h"
#include "settings.h"

namespace fennick::wv2::engine {

class WebView final : public Object<ICoreWebView2_18> {
 public:
  // `browser_gone` is called when the page's browser process exits, with
  // whether BrowserProcessExited is to come before ProcessFailed.
  WebView(HWND parent, const Scenario& scenario, std::function<void(bool first)> browser_gone)
      : parent_(parent),
        settings_(make<Settings>()),
        page_(scenario.page),
        redirect_(scenario.redirect),
        browser_exited_first_(scenario.browser_exited_first),
        unresponsive_every_ms_(scenario.unresponsive_every_ms),
        browser_gone_(std::move(browser_gone)) {}

  void closed() { closed_ = true; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    return hand_out(settings_, settings);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return copy_out(source_, uri); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (uri == nullptr) return E_INVALIDARG;
    if (FAILED(g_navigate_result)) {
      Line("navigate-refused").str("uri", uri).str("result", hresult_hex(g_navigate_result));
      return g_navigate_result;
    }
    source_ = uri;
    {
      Line line("navigate");
      line.str("uri", uri);
      describe_window(line, parent_);
    }
    // As the runtime does: NavigationStarting for the address (and again for
    // a redirect) before anything of it loads.
    ComPtr<WebView> self = ComPtr<WebView>::share(this);
    const std::wstring target = uri;
    later([self, target] { self->navigate_to(target); });
    return S_OK;
  }
  FENNICK_ENGINE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigations_)
  FENNICK_ENGINE_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler, frame_navigations_)
  FENNICK_ENGINE_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, permissions_)
  FENNICK_ENGINE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_windows_)
  FENNICK_ENGINE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, downloads_)
  FENNICK_ENGINE_EVENT(LaunchingExternalUriScheme, ICoreWebView2LaunchingExternalUriSchemeEventHandler,
                       external_schemes_)
  FENNICK_ENGINE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed_)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (script == nullptr) return E_INVALIDARG;
    const std::wstring id = std::to_wstring(++scripts_);
    Line("add-script").str("id", narrow(id)).str("script", script);
    if (handler != nullptr) {
      auto done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
      const HRESULT result = g_add_script_result;
      later([done, id, result] { done->Invoke(result, SUCCEEDED(result) ? id.c_str() : nullptr); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (script == nullptr) return E_INVALIDARG;
    Line("execute-script").str("script", script).flag("window_alive", IsWindow(parent_) != FALSE);
    executed_.emplace_back(script);
    if (handler != nullptr) {
      auto done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
      std::wstring result = answer_for(script);
      later([done, result] { done->Invoke(S_OK, result.c_str()); });
    }
    return S_OK;
  }
  FENNICK_ENGINE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, messages_)
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    if (id == nullptr) return E_POINTER;
    *id = GetCurrentProcessId();
    return S_OK;
  }
  FENNICK_ENGINE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, resources_)
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (uri == nullptr) return E_INVALIDARG;
    if (FAILED(g_filter_result)) {
      Line("filter-refused").str("uri", uri).str("result", hresult_hex(g_filter_result));
      return g_filter_result;
    }
    filters_.emplace_back(uri);
    Line("filter").str("uri", uri).num("context", context);
    return S_OK;
  }

 private:
  // Every version of the web view up to the newest the runtime offers.
  bool answers(REFIID riid) const override {
    static const GUID* const versions[] = {
        &kIidCoreWebView2,    &kIidCoreWebView2_2,  &kIidCoreWebView2_3,  &kIidCoreWebView2_4,  &kIidCoreWebView2_5,
        &kIidCoreWebView2_6,  &kIidCoreWebView2_7,  &kIidCoreWebView2_8,  &kIidCoreWebView2_9,  &kIidCoreWebView2_10,
        &kIidCoreWebView2_11, &kIidCoreWebView2_12, &kIidCoreWebView2_13, &kIidCoreWebView2_14, &kIidCoreWebView2_15,
        &kIidCoreWebView2_16, &kIidCoreWebView2_17, &kIidCoreWebView2_18};
    for (unsigned v = 0; v < g_webview_versions && v < std::size(versions); ++v) {
      if (riid == *versions[v]) return true;
    }
    return false;
  }

  // One page step, then the next one from the loop, as long as the view lives.
  void play(std::size_t index);
  void run(const Step& step);
  // A request through the filters and handlers, and the response logged.
  void request(const std::wstring& uri);
  // Logs the page's start and plays on from the run's next step.
  void begin_page();
  // The shell's own navigation: NavigationStarting, then once more for the
  // scenario's redirect; the page plays from the first one on.
  void navigate_to(const std::wstring& uri);
  // Raises NavigationStarting for `uri` and logs it as `event`; true when the
  // shell let it through.
  bool navigation_starting(const std::wstring& uri, bool user, bool redirected, const char* event);
  std::wstring answer_for(const wchar_t* script);
  void post(const std::wstring& source, const std::wstring& json, const std::optional<std::wstring>& text);
  void raise_process_failed(int kind);
  // The page tries to leave itself; what the shell decided is logged.
  void leave(const Step& step);
  // The renderer hangs for `ms`; the page goes on at step `next` after it.
  // The page goes on at step `next` once `handle` is set (and closed), the
  // log saying `logged`.
  void play_once_set(HANDLE handle, const char* logged, std::size_t next);
  void stall(unsigned ms, std::size_t next);
  void report_unresponsive(unsigned stall);

  HWND parent_;
  ComPtr<Settings> settings_;
  std::vector<Step> page_;
  std::vector<std::wstring> filters_;
  Event<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  Event<ICoreWebView2WebResourceRequestedEventHandler> resources_;
  Event<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  Event<ICoreWebView2NavigationStartingEventHandler> navigations_;
  Event<ICoreWebView2NavigationStartingEventHandler> frame_navigations_;
  Event<ICoreWebView2PermissionRequestedEventHandler> permissions_;
  Event<ICoreWebView2NewWindowRequestedEventHandler> new_windows_;
  Event<ICoreWebView2DownloadStartingEventHandler> downloads_;
  Event<ICoreWebView2LaunchingExternalUriSchemeEventHandler> external_schemes_;
  std::wstring source_ = L"about:blank";
  std::wstring script_result_ = L"null";
  std::vector<std::pair<std::wstring, std::deque<std::wstring>>> answers_;
  int scripts_ = 0;
  std::vector<std::wstring> executed_;  // every script ExecuteScript was given
  bool navigated_ = false;
  bool closed_ = false;
  std::string redirect_;
  bool browser_exited_first_;
  unsigned unresponsive_every_ms_;
  std::function<void(bool)> browser_gone_;
  unsigned stalls_ = 0;  // the stall under way, by number; 0: none
  unsigned stall_ = 0;
};

}  // namespace fennick::wv2::engine
