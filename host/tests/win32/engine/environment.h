#pragma once
// The environment: it makes the controller (with its web view) and the
// responses the shell hands back for requests.
#include <windows.h>

#include <utility>

#include "engine_interfaces.h"
#include "object.h"
#include "scenario.h"

namespace fennick::wv2::engine {

class Environment final : public Object<FullEnvironment> {
 public:
  explicit Environment(Scenario scenario) : scenario_(std::move(scenario)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return copy_out(L"" FENNICK_ENGINE_VERSION, version);
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidEnvironment; }
  Scenario scenario_;
};

}  // namespace fennick::wv2::engine
