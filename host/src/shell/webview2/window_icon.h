#pragma once
// The main window's icon, made from the RGBA pixels compiled into the
// program.
#include <windows.h>

#include <span>
#include <vector>

#include "common/result.h"
#include "common/unique_handle.h"

namespace fennick::wv2 {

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

}  // namespace fennick::wv2
