#pragma once
// A resource request as the runtime raises it, and the response the shell
// makes for it through the environment.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "object.h"

namespace fennick::wv2::engine {

class HeaderIterator final : public Object<ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(std::vector<std::pair<std::wstring, std::wstring>> headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
    HRESULT hr = copy_out(headers_[at_].first, name);
    if (SUCCEEDED(hr)) hr = copy_out(headers_[at_].second, value);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
    if (has_next == nullptr) return E_POINTER;
    if (at_ < headers_.size()) ++at_;
    *has_next = at_ < headers_.size();
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidHttpHeadersCollectionIterator; }
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  std::size_t at_ = 0;
};

class ResponseHeaders final : public Object<ICoreWebView2HttpResponseHeaders> {
 public:
  // "Name: value" lines separated by CRLF, as the runtime takes them.
  explicit ResponseHeaders(std::wstring_view block) {
    while (!block.empty()) {
      std::size_t end = block.find(L"\r\n");
      std::wstring_view line = block.substr(0, end);
      block = end == std::wstring_view::npos ? std::wstring_view() : block.substr(end + 2);
      const std::size_t colon = line.find(L':');
      if (colon == std::wstring_view::npos) continue;
      std::wstring_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
      headers_.emplace_back(std::wstring(line.substr(0, colon)), std::wstring(value));
    }
  }
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    if (name == nullptr || value == nullptr) return E_INVALIDARG;
    headers_.emplace_back(name, value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    if (name == nullptr || contains == nullptr) return E_POINTER;
    *contains = FALSE;
    for (const auto& h : headers_) *contains |= _wcsicmp(h.first.c_str(), name) == 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    if (name == nullptr) return E_POINTER;
    for (const auto& h : headers_) {
      if (_wcsicmp(h.first.c_str(), name) == 0) return copy_out(h.second, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) override {
    if (iterator == nullptr) return E_POINTER;
    *iterator = new HeaderIterator(headers_);
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidHttpResponseHeaders; }
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

class Response final : public Object<ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers)
      : content_(ComPtr<IStream>::share(content)),
        status_(status),
        reason_(reason != nullptr ? reason : L""),
        headers_(make<ResponseHeaders>(headers != nullptr ? headers : L"")) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override { return hand_out(content_, content); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    content_ = ComPtr<IStream>::share(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    return hand_out(headers_, headers);
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override { return hand_out(status_, status); }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return copy_out(reason_, reason); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    reason_ = reason != nullptr ? reason : L"";
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidWebResourceResponse; }
  ComPtr<IStream> content_;
  int status_;
  std::wstring reason_;
  ComPtr<ResponseHeaders> headers_;
};

class Request final : public Object<ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
    uri_ = uri != nullptr ? uri : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return copy_out(L"GET", method); }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (content == nullptr) return E_POINTER;
    *content = nullptr;  // a GET has no body
    return S_OK;
  }

 private:
  bool answers(REFIID riid) const override { return riid == kIidWebResourceRequest; }
  std::wstring uri_;
};

class ResourceRequestedArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceRequestedArgs(std::wstring uri) : request_(make<Request>(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return hand_out(request_, request);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    return hand_out(response_, response);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  const ComPtr<ICoreWebView2WebResourceResponse>& response() const { return response_; }

 private:
  bool answers(REFIID riid) const override { return riid == kIidWebResourceRequestedEventArgs; }
  ComPtr<Request> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

// The runtime's filter pattern: "*" matches any run of characters.
bool wildcard_match(std::wstring_view pattern, std::wstring_view text);

}  // namespace fennick::wv2::engine
