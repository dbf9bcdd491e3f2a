#pragma once
// The parts of the runtime's objects that only the runtime's side calls: the
// test engine reads a response the shell made, and lets the request carry
// what a real one carries. Slot order as published; each extends the shell's
// declaration, which stops at the last method the shell uses.
#include "shell/webview2/com_interfaces.h"

namespace fennick::wv2::engine {

inline constexpr GUID kIidHttpResponseHeaders = {
    0x03c5ff5a, 0x9b45, 0x4a88, {0x88, 0x1c, 0x89, 0xa9, 0xf3, 0x28, 0x61, 0x9c}};
inline constexpr GUID kIidHttpHeadersCollectionIterator = {
    0x0702fc30, 0xf43b, 0x47bb, {0xab, 0x52, 0xa4, 0x2c, 0xb5, 0x52, 0xad, 0x9f}};

struct ICoreWebView2HttpHeadersCollectionIterator : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* hasCurrent) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* hasNext) = 0;
};

struct ICoreWebView2HttpResponseHeaders : IUnknown {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                                       ICoreWebView2HttpHeadersCollectionIterator** iterator) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) = 0;
};

struct FullWebResourceResponse : ICoreWebView2WebResourceResponse {
  /* 0 */ virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* statusCode) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int statusCode) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reasonPhrase) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reasonPhrase) = 0;
};

struct FullWebResourceRequest : ICoreWebView2WebResourceRequest {
  /* 1 */ virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  /* 5 */ virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  /* 6 */ virtual HRESULT STDMETHODCALLTYPE get_Headers(IUnknown** headers) = 0;
};

struct FullWebResourceRequestedEventArgs : ICoreWebView2WebResourceRequestedEventArgs {
  /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown** deferral) = 0;
  /* 4 */ virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* context) = 0;
};

}  // namespace fennick::wv2::engine
