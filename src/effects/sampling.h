#pragma once
// Sampling of 32-bit source views at integer, eighth-pixel and 16.16 positions, and the
// snapshot that lets a routine read a source that shares memory with its destination.
//
// Positions are 64-bit so that stepped positions far outside the source stay comparable;
// every read outside the source gives 0 (all four bytes).

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/image_view.h"

namespace orv {

inline uint32_t pixelAt(const ImageView& v, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= v.width || y >= v.height) return 0;
  uint32_t p;
  std::memcpy(&p, v.row(static_cast<int32_t>(y)) + x * 4, 4);
  return p;
}

inline uint32_t nearestPixel(const ImageView& v, int64_t x, int64_t y) { return pixelAt(v, x, y); }

// The interpolation of both bilinear rules on one byte lane, with weights (1 << shift) - f.
inline int32_t lerpLane(int32_t p00, int32_t p10, int32_t p01, int32_t p11, int32_t fx, int32_t fy,
                        int shift) {
  const int32_t one = 1 << shift;
  const int32_t bottom = p11 + (((p01 - p11) * (one - fx)) >> shift);
  const int32_t top = p10 + (((p00 - p10) * (one - fx)) >> shift);
  const int32_t r = bottom + (((top - bottom) * (one - fy)) >> shift);
  return r < 0 ? 0 : r > 255 ? 255 : r;
}

inline uint32_t lerpPixel(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int32_t fx,
                          int32_t fy, int shift) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8)
    out |= static_cast<uint32_t>(lerpLane((p00 >> s) & 255, (p10 >> s) & 255, (p01 >> s) & 255,
                                          (p11 >> s) & 255, fx, fy, shift))
           << s;
  return out;
}

// Bilinear-8: a position in eighths of a pixel; the lower row is read only when it weighs.
inline uint32_t bilinear8(const ImageView& v, int64_t x8, int64_t y8) {
  const int64_t x0 = x8 >> 3, y0 = y8 >> 3;
  const int32_t fx = static_cast<int32_t>(x8 & 7), fy = static_cast<int32_t>(y8 & 7);
  const uint32_t p00 = pixelAt(v, x0, y0), p10 = pixelAt(v, x0 + 1, y0);
  const uint32_t p01 = fy ? pixelAt(v, x0, y0 + 1) : 0, p11 = fy ? pixelAt(v, x0 + 1, y0 + 1) : 0;
  return lerpPixel(p00, p10, p01, p11, fx, fy, 3);
}

// Bilinear-128: a 16.16 position, the top seven fraction bits as weights; the right-hand and
// lower samples are read only when they weigh.
inline uint32_t bilinear128(const ImageView& v, int64_t x16, int64_t y16) {
  const int64_t x0 = x16 >> 16, y0 = y16 >> 16;
  const int32_t fx = static_cast<int32_t>((x16 >> 9) & 127);
  const int32_t fy = static_cast<int32_t>((y16 >> 9) & 127);
  const uint32_t p00 = pixelAt(v, x0, y0);
  const uint32_t p10 = fx ? pixelAt(v, x0 + 1, y0) : 0;
  const uint32_t p01 = fy ? pixelAt(v, x0, y0 + 1) : 0;
  const uint32_t p11 = fx && fy ? pixelAt(v, x0 + 1, y0 + 1) : 0;
  return lerpPixel(p00, p10, p01, p11, fx, fy, 7);
}

inline bool viewsShareMemory(const ImageView& a, const ImageView& b) {
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
  auto end = [](const ImageView& v) {
    return v.pixels + static_cast<intptr_t>(v.height - 1) * v.stride +
           static_cast<intptr_t>(v.width) * v.bpp;
  };
  return a.pixels < end(b) && b.pixels < end(a);
}

// The source as it was before the routine started writing: the view itself, or a private copy
// when it shares memory with the destination.
class SourceSnapshot {
 public:
  SourceSnapshot(const ImageView& dst, const ImageView& src) : view_(src) {
    if (!viewsShareMemory(dst, src)) return;
    const size_t rowBytes = static_cast<size_t>(src.width) * src.bpp;
    copy_.resize(rowBytes * src.height);
    for (int32_t y = 0; y < src.height; ++y)
      std::memcpy(copy_.data() + y * rowBytes, src.row(y), rowBytes);
    view_.pixels = copy_.data();
    view_.stride = static_cast<int32_t>(rowBytes);
  }
  const ImageView& view() const { return view_; }

 private:
  ImageView view_;
  std::vector<uint8_t> copy_;
};

}  // namespace orv
