#include "shell/webview2/webview2_support.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "system/win32/wide.h"
#include "system/win32/win32_util.h"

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

int round_to_int(double v) {
  const double r = std::lround(v);
  if (!(r >= INT_MIN && r <= INT_MAX)) return 0;
  return static_cast<int>(r);
}

}  // namespace

PixelSize scale_to_dpi(double width, double height, int dpi) {
  const double scale = static_cast<double>(dpi) / 96.0;
  return {round_to_int(width * scale), round_to_int(height * scale)};
}

PixelSize window_size_for_client(PixelSize client, DWORD style, DWORD ex_style) {
  RECT r{0, 0, client.width, client.height};
  if (!AdjustWindowRectEx(&r, style, FALSE, ex_style)) return client;
  return {static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
}

int screen_dpi() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

std::wstring user_data_folder(std::wstring_view local_app_data, std::string_view identifier) {
  if (local_app_data.empty() || identifier.empty()) return {};
  std::wstring folder(local_app_data);
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + widen(identifier);
}

std::wstring local_app_data_folder() {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  std::wstring folder;
  if (SUCCEEDED(hr) && path != nullptr) folder = path;
  CoTaskMemFree(path);  // also when the call failed, as documented
  return folder;
}

std::wstring header_block(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    if (!block.empty()) block += "\r\n";
    block += without_line_breaks(name) + ": " + without_line_breaks(value);
  }
  return widen(block);
}

WebResponseParts web_response_for(const WebView::RequestHandler& handler, std::string_view url) {
  Result<ContentResponse> response = handler ? handler(url) : Result<ContentResponse>(Failure{"no handler"});
  return web_response_parts(response ? response.value() : WebView::unanswered_response());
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

void deliver_web_message(const WebView::MessageHandler& handler, const ReceivedWebMessage& message) {
  if (!handler || !message.text) return;
  handler(narrow(*message.text), narrow(message.source));
}

std::vector<unsigned char> bgra_from_rgba(std::span<const unsigned char> rgba) {
  std::vector<unsigned char> bgra(rgba.begin(), rgba.end());
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return bgra;
}

std::vector<unsigned char> and_mask_from_rgba(std::span<const unsigned char> rgba, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>((width + 15) / 16) * 2;
  std::vector<unsigned char> mask(stride * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t pixel = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
      if (pixel + 3 < rgba.size() && rgba[pixel + 3] == 0) {
        mask[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] |=
            static_cast<unsigned char>(0x80u >> (x % 8));
      }
    }
  }
  return mask;
}

Result<Icon> icon_from_rgba(std::span<const unsigned char> rgba, int size) {
  if (size <= 0 || rgba.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4) {
    return Failure{"icon pixels do not match the icon size"};
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = size;
  header.bV5Height = -size;  // rows top to bottom, as the pixels come
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;

  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color =
      CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (color == nullptr || bits == nullptr) {
    if (color != nullptr) DeleteObject(color);
    return Failure{"CreateDIBSection failed for the window icon"};
  }
  const std::vector<unsigned char> bgra = bgra_from_rgba(rgba);
  std::copy(bgra.begin(), bgra.end(), static_cast<unsigned char*>(bits));
  GdiFlush();

  const std::vector<unsigned char> and_mask = and_mask_from_rgba(rgba, size, size);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, and_mask.data());
  if (mask == nullptr) {
    DeleteObject(color);
    return Failure{"CreateBitmap failed for the window icon's mask"};
  }

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = color;
  HICON icon = CreateIconIndirect(&info);
  // The icon keeps copies of both bitmaps.
  DeleteObject(mask);
  DeleteObject(color);
  if (icon == nullptr) return Failure{"CreateIconIndirect failed for the window icon"};
  return Icon(icon);
}

std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  std::string text = code;
  if (const auto message = system_message(static_cast<std::uint32_t>(hr))) text += " (" + *message + ")";
  return text;
}

}  // namespace fennick::wv2
