#pragma once
// The arguments of the events the engine raises on its own: a posted message
// and a failed process.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "object.h"

namespace fennick::wv2::engine {

// COREWEBVIEW2_PROCESS_FAILED_KIND, as published.
inline constexpr COREWEBVIEW2_PROCESS_FAILED_KIND kBrowserProcessExited = 0;
inline constexpr COREWEBVIEW2_PROCESS_FAILED_KIND kRenderProcessExited = 1;
inline constexpr COREWEBVIEW2_PROCESS_FAILED_KIND kRenderProcessUnresponsive = 2;

class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
      : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return copy_out(source_, source); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return copy_out(json_, json); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (text == nullptr) return E_POINTER;
    if (!text_) {
      *text = nullptr;
      return E_INVALIDARG;
    }
    return copy_out(*text_, text);
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidWebMessageReceivedEventArgs; }
  std::wstring source_;
  std::wstring json_;
  std::optional<std::wstring> text_;
};

class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    return hand_out(kind_, kind);
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidProcessFailedEventArgs; }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class BrowserExitedArgs final : public Object<ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = 0;  // normal: the browser ended because its last view closed
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    if (id == nullptr) return E_POINTER;
    *id = GetCurrentProcessId();
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidBrowserProcessExitedEventArgs; }
};

}  // namespace fennick::wv2::engine
