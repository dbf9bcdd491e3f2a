#pragma once
// The controller: visibility, bounds, focus and the parent window as the
// shell sets them, each logged.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "log.h"
#include "object.h"

namespace fennick::wv2::engine {

class WebView;

class Controller final : public Object<ICoreWebView2Controller4> {
 public:
  Controller(HWND parent, ComPtr<WebView> webview, bool offer4, std::function<void()> on_close)
      : parent_(parent), webview_(std::move(webview)), offer4_(offer4), on_close_(std::move(on_close)) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return hand_out(visible_, visible); }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    visible_ = visible;
    Line("controller-visible")
        .flag("value", visible != FALSE)
        .flag("window_visible", IsWindowVisible(parent_) != FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return hand_out(bounds_, bounds); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    bounds_ = bounds;
    Line("bounds")
        .num("left", bounds.left)
        .num("top", bounds.top)
        .num("right", bounds.right)
        .num("bottom", bounds.bottom)
        .raw("client", client_json());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override {
    if (zoom == nullptr) return E_POINTER;
    *zoom = 1.0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    Line("move-focus").num("reason", reason);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override { return hand_out(parent_, parent); }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
    parent_ = parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    Line("parent-moved").flag("window_visible", IsWindowVisible(parent_) != FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override;

  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override { return hand_out(allow_drop_, value); }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
    allow_drop_ = value;
    Line("allow-external-drop").flag("value", value != FALSE);
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override {
    if (riid == kIidController || riid == kIidController2 || riid == kIidController3) return true;
    return offer4_ && riid == kIidController4;
  }
  // The parent's client area as the engine sees it, to set beside the bounds
  // it was given.
  std::string client_json() const {
    RECT client{};
    GetClientRect(parent_, &client);
    return rect_json(client);
  }

  HWND parent_;
  ComPtr<WebView> webview_;
  bool offer4_;
  std::function<void()> on_close_;
  BOOL visible_ = TRUE;
  BOOL allow_drop_ = TRUE;
  RECT bounds_{};
};

}  // namespace fennick::wv2::engine
