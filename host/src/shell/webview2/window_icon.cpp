#include "shell/webview2/window_icon.h"

#include <algorithm>

namespace fennick::wv2 {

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

}  // namespace fennick::wv2
