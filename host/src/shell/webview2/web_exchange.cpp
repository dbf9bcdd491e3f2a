#include "shell/webview2/web_exchange.h"

#include <shlwapi.h>

#include <climits>

#include "platform/win32/wide.h"

namespace fennick::wv2 {
namespace {

std::string without_line_breaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace

std::wstring header_block(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    if (!block.empty()) block += "\r\n";
    block += without_line_breaks(name) + ": " + without_line_breaks(value);
  }
  return widen(block);
}

WebResponseParts web_response_parts(const ContentResponse& response) {
  return WebResponseParts{response.status, widen(response.reason), header_block(response.headers), response.body};
}

Result<ComPtr<IStream>> body_stream(std::string_view body) {
  if (body.size() > UINT_MAX) return Failure{"response body too large for a memory stream"};
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  if (stream == nullptr) return Failure{"SHCreateMemStream failed"};
  return ComPtr<IStream>::adopt(stream);
}

std::optional<PostedMessage> posted_message(const ReceivedWebMessage& message) {
  if (!message.text) return std::nullopt;
  return PostedMessage{narrow(*message.text), narrow(message.source)};
}

}  // namespace fennick::wv2
