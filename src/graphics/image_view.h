#pragma once
// Pixel modes and the image description shared by all graphics code.
//
// An ImageView never owns its pixels: many views may describe parts of one image. Pixel (x, y)
// lies at pixels + y * stride + x * bytesPerPixel; rows run top to bottom.

#include <algorithm>
#include <cstdint>

#include "base/rect.h"

namespace orv {

enum PixelMode : int32_t {
  kModeX1R5G5B5 = 0,
  kModeX8R8G8B8 = 1,
  kModeA8R8G8B8 = 2,
  kModeGray = 3,
  kModeVectorMap = 4,
  kModeScalarGrid = 5,
  kModeVectorDistance = 6,
};
constexpr int32_t kPixelModeCount = 7;

constexpr int32_t kBytesPerPixel[kPixelModeCount] = {2, 4, 4, 1, 4, 4, 6};

constexpr bool isValidPixelMode(int32_t mode) { return mode >= 0 && mode < kPixelModeCount; }
constexpr int32_t bytesPerPixel(int32_t mode) { return kBytesPerPixel[mode]; }

// Equal modes, or the two 32-bit colour modes in either order.
constexpr bool modesCompatible(int32_t a, int32_t b) {
  return a == b || (a == kModeX8R8G8B8 && b == kModeA8R8G8B8) ||
         (a == kModeA8R8G8B8 && b == kModeX8R8G8B8);
}

// 0x00RRGGBB to the X1R5G5B5 word.
constexpr uint16_t toRgb555(uint32_t colour) {
  return static_cast<uint16_t>((((colour >> 19) & 0x1F) << 10) | (((colour >> 11) & 0x1F) << 5) |
                               ((colour >> 3) & 0x1F));
}

// The X1R5G5B5 word to 0x00RRGGBB, each 5-bit channel widened by repeating its top bits.
constexpr uint32_t fromRgb555(uint16_t word) {
  const uint32_t r = (word >> 10) & 0x1F, g = (word >> 5) & 0x1F, b = word & 0x1F;
  return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}

struct ImageView {
  uint8_t* pixels = nullptr;
  int32_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t mode = kModeX8R8G8B8;
  int32_t bpp = 4;

  Rect fullRect() const { return {0, 0, width - 1, height - 1}; }
  uint8_t* row(int32_t y) const { return pixels + static_cast<intptr_t>(y) * stride; }
  uint8_t* at(int32_t x, int32_t y) const { return row(y) + static_cast<intptr_t>(x) * bpp; }
  // The part of this view inside r (clipped to the view first); empty when they do not meet.
  ImageView sub(Rect r) const {
    ImageView v = *this;
    if (!r.intersect(fullRect())) {
      v.width = v.height = 0;
      return v;
    }
    v.pixels = at(r.left, r.top);
    v.width = r.right - r.left + 1;
    v.height = r.bottom - r.top + 1;
    return v;
  }
};

}  // namespace orv
