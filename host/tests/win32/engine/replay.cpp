// Request replay: a request the scenario makes goes through the filters and
// handlers the shell registered, and the response it got is logged whole
// (status, reason, headers, body in hex) for the tests to compare.
#include <string>
#include <thread>

#include "log.h"
#include "resources.h"
#include "text.h"
#include "webview.h"

namespace fennick::wv2::engine {

void WebView::request(const std::wstring& uri) {
  bool filtered = false;
  for (const auto& filter : filters_) filtered |= wildcard_match(filter, uri);
  if (!filtered) {
    Line("unfiltered-request").str("uri", narrow(uri));
    return;
  }
  auto args = make<ResourceRequestedArgs>(uri);
  for (auto& h : resources_.handlers()) h->Invoke(this, args.get());
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (!args->response() ||
      FAILED(args->response()->QueryInterface(kIidWebResourceResponse, reinterpret_cast<void**>(response.put())))) {
    Line("no-response").str("uri", narrow(uri));
    return;
  }
  int status = 0;
  response->get_StatusCode(&status);
  CoTaskString reason;
  response->get_ReasonPhrase(reason.put());

  std::string headers = "[";
  ComPtr<ICoreWebView2HttpResponseHeaders> header_list;
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (SUCCEEDED(response->get_Headers(header_list.put())) && SUCCEEDED(header_list->GetIterator(it.put()))) {
    BOOL has = FALSE;
    for (it->get_HasCurrentHeader(&has); has; it->MoveNext(&has)) {
      CoTaskString name, value;
      it->GetCurrentHeader(name.put(), value.put());
      if (headers.size() > 1) headers += ",";
      headers += '[';
      headers += json_string(narrow(name.str()));
      headers += ',';
      headers += json_string(narrow(value.str()));
      headers += ']';
    }
  }
  headers += "]";

  // The runtime reads a response's body on a thread of its own, never on the
  // thread that made the response.
  std::string body;
  ComPtr<IStream> content;
  if (SUCCEEDED(response->get_Content(content.put())) && content) {
    std::thread reader([&body, stream = content.get()] {
      char buf[16384];
      ULONG got = 0;
      while (SUCCEEDED(stream->Read(buf, sizeof buf, &got)) && got > 0) body.append(buf, got);
    });
    reader.join();
  }
  Line("response")
      .str("uri", narrow(uri))
      .num("status", status)
      .str("reason", narrow(reason.str()))
      .raw("headers", headers)
      .str("body", hex(body));
}

}  // namespace fennick::wv2::engine
