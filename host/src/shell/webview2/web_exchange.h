#pragma once
// What a content response and a posted message become on their way between
// the runtime and the program.
#include <windows.h>
#include <objidl.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "content/handler.h"
#include "shell/webview2/com_support.h"

namespace fennick::wv2 {

// The header block of a web resource response: "Name: value" lines joined by
// CR LF. Line breaks inside a name or value are dropped, so no header can
// smuggle in another.
std::wstring header_block(const std::vector<std::pair<std::string, std::string>>& headers);

// What the runtime is given for one intercepted request.
struct WebResponseParts {
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};

// The parts of a content response in the runtime's terms.
WebResponseParts web_response_parts(const ContentResponse& response);

// The body as a stream over its own copy of the bytes (SHCreateMemStream).
Result<ComPtr<IStream>> body_stream(std::string_view body);

// What a WebMessageReceived event carries.
struct ReceivedWebMessage {
  std::optional<std::wstring> text;  // TryGetWebMessageAsString: the page posted a string
  std::wstring source;               // get_Source: the posting document's address
};

struct PostedMessage {
  std::string text;
  std::string source_url;
};

// The posted string with its document's address, in UTF-8. Only a posted
// string arrives, as it is: the bridge speaks in strings, and anything else
// is dropped without a reply.
std::optional<PostedMessage> posted_message(const ReceivedWebMessage& message);

}  // namespace fennick::wv2
