#pragma once
// The parts of the Windows shell that need no WebView2 runtime: sizes, the
// profile folder, what a content response and a web message become on their
// way between the runtime and the program, the window icon's bitmaps.
#include <windows.h>
#include <objidl.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/unique_handle.h"
#include "shell/webview.h"
#include "shell/webview2/com_support.h"

namespace fennick::wv2 {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Logical pixels at `dpi` dots per inch (96 is one to one), rounded to the
// nearest pixel.
PixelSize scale_to_dpi(double width, double height, int dpi);

// The outer size of a window with `style` and `ex_style` (and no menu) whose
// client area has `client` size, as AdjustWindowRectEx counts the frame.
PixelSize window_size_for_client(PixelSize client, DWORD style, DWORD ex_style);

// The system's logical resolution of the screen. A program that does not
// declare itself DPI-aware is told 96 and scaled by the system as a whole.
int screen_dpi();

// `identifier` as a folder under the user's local application-data folder;
// empty when that folder is not known, so the runtime picks its own place.
std::wstring user_data_folder(std::wstring_view local_app_data, std::string_view identifier);

// FOLDERID_LocalAppData; empty when it cannot be determined.
std::wstring local_app_data_folder();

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

// Asks `handler` for `url`; when it fails, the request gets the error
// response, never none.
WebResponseParts web_response_for(const WebView::RequestHandler& handler, std::string_view url);

// The body as a stream over its own copy of the bytes (SHCreateMemStream).
Result<ComPtr<IStream>> body_stream(std::string_view body);

// What a WebMessageReceived event carries.
struct ReceivedWebMessage {
  std::optional<std::wstring> text;  // TryGetWebMessageAsString: the page posted a string
  std::wstring source;               // get_Source: the posting document's address
};

// Hands one posted message to `handler` together with its document's address.
// Only a posted string arrives, as it is: the bridge speaks in strings, and
// anything else is dropped without a reply.
void deliver_web_message(const WebView::MessageHandler& handler, const ReceivedWebMessage& message);

// The icon's pixels in the order a 32-bit Windows bitmap keeps them: blue,
// green, red, alpha.
std::vector<unsigned char> bgra_from_rgba(std::span<const unsigned char> rgba);

// The icon's AND mask: one bit a pixel, rows padded to 16 bits, a set bit for
// a fully transparent pixel. Only drawing that ignores the alpha channel uses
// it.
std::vector<unsigned char> and_mask_from_rgba(std::span<const unsigned char> rgba, int width, int height);

// An icon owned by this object, destroyed with it.
struct IconTraits {
  using type = HICON;
  static HICON empty() noexcept { return nullptr; }
  static void release(HICON icon) noexcept { DestroyIcon(icon); }
};
using Icon = UniqueHandle<IconTraits>;

// A square icon from RGBA pixels, rows top to bottom (CreateIconIndirect on a
// 32-bit top-down bitmap and the mask above).
Result<Icon> icon_from_rgba(std::span<const unsigned char> rgba, int size);

// "0x80070005 (Access is denied.)": an HRESULT as
// hexadecimal and, where the system has one, its message.
std::string hresult_text(HRESULT hr);

}  // namespace fennick::wv2
