#pragma once
// The vector kernels of the hot effect routines, shared by the routines (transforms.cpp,
// drawing.cpp) and their AVX2 versions (effect_avx2.cpp, compiled for AVX2 and called only when the
// processor has it). Each kernel gives the bytes of the routine's scalar reference; the caller
// checks the kernel's limits first and keeps the reference for anything outside them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/image_view.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv {

// What the blur kernels share: how a row splits into blocks of `block` pixels that read the
// source directly and the ends that read a padded copy, and that copy. Samples outside the row
// come from r + 1 end pixels (type 1) or zeros on each side; in place (or when no block fits)
// the whole row is copied, since it is written before all its samples are read.
struct BlurRowPlan {
  BlurRowPlan(const ImageView& dst, const ImageView& src, int32_t type, int32_t r, int32_t p,
              size_t block)
      : width(dst.width),
        type(type),
        r(r),
        p(p),
        span(static_cast<size_t>(2 * r + 1)),
        blocks((static_cast<size_t>(dst.width) + block - 1) / block * block),
        pad(static_cast<size_t>(r) + 1) {
    // Blocks x0 <= x < x1 read samples x - r - 1 .. x + r + block - 1, all inside the row.
    x0 = x1 = (pad + block - 1) / block * block;
    if (dst.pixels != src.pixels) {
      while (x1 + block <= blocks &&
             x1 + block + static_cast<size_t>(r) <= static_cast<size_t>(width))
        x1 += block;
    }
    if (x1 == x0) x0 = x1 = blocks;
  }

  // Bytes of one padded row.
  size_t rowBytes() const { return (blocks + span + 8) * 4; }

  // Pads and copies row s into e; gives its window sum of pixel -1 as four 16-bit lanes in
  // channel order.
  uint64_t prepare(const uint8_t* s, uint8_t* e) const {
    uint8_t* middle = e + pad * 4;
    uint32_t first = 0, last = 0;
    if (type == 1) {
      std::memcpy(&first, s, 4);
      std::memcpy(&last, s + (width - 1) * 4, 4);
    }
    for (size_t i = 0; i < pad; ++i) {
      std::memcpy(e + i * 4, &first, 4);
      std::memcpy(middle + (width + i) * 4, &last, 4);
    }
    // The copy holds the samples the end blocks read: up to x0 + r and from x1 - r - 1 on.
    if (x0 == x1) {
      std::memcpy(middle, s, static_cast<size_t>(width) * 4);
    } else {
      std::memcpy(middle, s, std::min<size_t>(width, x0 + r) * 4);
      const size_t from = x1 - pad;
      std::memcpy(middle + from * 4, s + from * 4, (width - from) * 4);
    }
    // Every window sum fits 16 bits, so 16-bit lanes hold the sums.
    uint16_t start[4] = {};
    size_t k = 0;
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    const __m128i shift = _mm_cvtsi32_si128(p), zero = _mm_setzero_si128();
    for (; k + 4 <= span; k += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + k * 4));
      sum = _mm_add_epi16(sum, _mm_srl_epi16(_mm_unpacklo_epi8(v, zero), shift));
      sum = _mm_add_epi16(sum, _mm_srl_epi16(_mm_unpackhi_epi8(v, zero), shift));
    }
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
    for (int lane = 0; lane < 4; ++lane) start[lane] = lanes[lane];
#endif
    for (; k < span; ++k)
      for (int lane = 0; lane < 4; ++lane)
        start[lane] = static_cast<uint16_t>(start[lane] + (e[k * 4 + lane] >> p));
    return start[0] | uint64_t{start[1]} << 16 | uint64_t{start[2]} << 32 |
           uint64_t{start[3]} << 48;
  }

  int32_t width, type, r, p;
  size_t span, blocks, pad, x0, x1;
};

// The one-map nearest warp in 16-bit lanes: positions, offsets and sizes must stay below 2^15,
// and the source rows must be whole pixels apart.
inline bool warpLanesFit(const ImageView& dst, const ImageView& in) {
  constexpr int32_t kLimit = 30000;  // a position plus the largest offset (2048) fits 16 bits
  return in.width > 0 && in.height > 0 && dst.width <= kLimit && dst.height <= kLimit &&
         in.width <= kLimit && in.height <= kLimit && in.stride > 0 && in.stride % 4 == 0 &&
         in.stride / 4 <= kLimit;
}

// The warp kernels write each row to a scratch row first and copy it out: scattered loads
// from the source right after stores to an address 4 KiB apart (every row, with 4 KiB rows)
// are taken for reads of those stores and wait. The scratch row starts half a page away from
// the source row's page offset.
inline size_t warpScratchBytes(int32_t width) { return static_cast<size_t>(width) * 4 + 8192; }
inline uint8_t* warpScratchRow(std::vector<uint8_t>& scratch, const uint8_t* sourceRow) {
  const uintptr_t want = (reinterpret_cast<uintptr_t>(sourceRow) + 2048) & 4095;
  const uintptr_t have = reinterpret_cast<uintptr_t>(scratch.data()) & 4095;
  return scratch.data() + ((want - have) & 4095);
}

// The nearest warp (maps of the destination's size, source not sharing the destination's
// memory) through one map at a level of 1..256 or through two at any level; the bilinear warp
// through one map at 1..256 or two at 1..255. Each writes the destination rows rowBegin up to
// rowEnd only, so that row chunks can go to several threads.
void warpNearestAvx2(const ImageView& dst, const ImageView& in, const ImageView& first,
                     const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd);
void warpBilinearAvx2(const ImageView& dst, const ImageView& in, const ImageView& first,
                      const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd);
// The same on AVX-512F/BW (effect_avx512.cpp).
void warpNearestAvx512(const ImageView& dst, const ImageView& in, const ImageView& first,
                       const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd);
void warpBilinearAvx512(const ImageView& dst, const ImageView& in, const ImageView& first,
                        const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd);

// The 16.16 positions of the rotation: the first output pixel's and the steps along a row and
// from row to row.
struct RotateSteps {
  int64_t x0, y0, colX, colY, rowX, rowY;
};

// True when every position of the output (and of the vector steps past a row's end) fits
// int32 lanes and the source fits 16-bit pixel positions.
inline bool rotateLanesFit(const ImageView& dst, const ImageView& in, const RotateSteps& r) {
  constexpr int64_t kLimit = int64_t{1} << 30;
  if (in.width <= 0 || in.height <= 0 || in.width > 30000 || in.height > 30000 || in.stride <= 0 ||
      in.stride % 4 != 0 || in.stride / 4 > 30000)
    return false;
  const int64_t cols = int64_t{dst.width} + 8, rows = dst.height;
  for (int64_t c : {int64_t{0}, cols})
    for (int64_t w : {int64_t{0}, rows}) {
      const int64_t x = r.x0 + c * r.colX + w * r.rowX, y = r.y0 + c * r.colY + w * r.rowY;
      if (x <= -kLimit || x >= kLimit || y <= -kLimit || y >= kLimit) return false;
    }
  return r.colX * 8 > -kLimit && r.colX * 8 < kLimit && r.colY * 8 > -kLimit && r.colY * 8 < kLimit;
}

// Nearest rotation with zoom over the whole destination (source not sharing its memory).
void rotateNearestAvx2(const ImageView& dst, const ImageView& in, const RotateSteps& steps);

// The horizontal blur's rows with radius r, pre-shift p and reciprocal q (as the reference);
// the destination is the source or shares no memory with it.
void blurAvx2(const ImageView& dst, const ImageView& src, int32_t type, int32_t r, int32_t p,
              uint32_t q);
// The same sixteen pixels of a row at a time (effect_avx512.cpp, called only where the
// processor has AVX-512F/BW).
void blurAvx512(const ImageView& dst, const ImageView& src, int32_t type, int32_t r, int32_t p,
                uint32_t q);

// The masked wipe over views of one size with softness shift c <= 8 and offset k (as the
// reference's v = (m << c) + k).
void wipeAvx2(const ImageView& out, const ImageView& in, const ImageView& mask, int32_t c,
              int64_t k);
// The same with AVX-512F/BW (wipe_avx512.cpp), drawing over `under` (the output itself, or a
// picture of its size sharing no memory with it, whose pixels the wipe leaves).
void wipeAvx512(const ImageView& out, const ImageView& under, const ImageView& in,
                const ImageView& mask, int32_t c, int64_t k);

// The columns of the bilinear stretch: per output column the near and far source pixel as
// indices into the source row placed between two zero pixels (index 0 for samples outside or of
// weight 0), and the near weight 128 - f in every byte.
struct StretchColumns {
  std::vector<uint32_t> nearIndex, farIndex, weightBytes;
};

// One source row blended across into an output row, from column `first` on, as the reference.
inline void stretchRowTail(uint8_t* out, const uint8_t* padded, const StretchColumns& cols,
                           int32_t first) {
  for (size_t i = static_cast<size_t>(first); i < cols.nearIndex.size(); ++i) {
    const int32_t w = static_cast<int32_t>(cols.weightBytes[i] & 0xFF);
    const uint8_t* a = padded + cols.nearIndex[i] * 4;
    const uint8_t* b = padded + cols.farIndex[i] * 4;
    for (int lane = 0; lane < 4; ++lane)
      out[i * 4 + lane] = static_cast<uint8_t>(b[lane] + (((a[lane] - b[lane]) * w) >> 7));
  }
}

// Two blended rows blended down with the near weight, from column `first` on.
inline void stretchBlendTail(uint8_t* out, const uint8_t* nearRow, const uint8_t* farRow,
                             int32_t width, int32_t weight, int32_t first) {
  for (size_t i = static_cast<size_t>(first) * 4; i < static_cast<size_t>(width) * 4; ++i)
    out[i] = static_cast<uint8_t>(farRow[i] + (((nearRow[i] - farRow[i]) * weight) >> 7));
}

// Blends `count` pixels of a mosaic block row towards the block's colour with transparency t
// (1..255): d = (colour * (256 - t) + d * t) >> 8 per byte; returns the pixels done (whole
// steps of eight), the rest left to the caller.
int32_t mosaicBlendAvx2(uint8_t* d, uint32_t colour, int32_t count, int32_t t);
// A mosaic row's block colours c weighed for a blend with transparency t (1..255): m = c *
// (256 - t) per byte, for whole steps of eight pixels, each step's 32 values in the order the
// 256-bit byte unpacks give them (bytes 0-7, 16-23, then 8-15, 24-31); returns the pixels done.
int32_t mosaicWeighAvx2(uint16_t* m, const uint8_t* c, int32_t count, int32_t t);
// Blends `count` pixels of a mosaic row s towards their block colours so weighed into d: d = (m
// + s * t) >> 8 per byte (s may be d); returns the pixels done (whole steps of eight), the rest
// left to the caller.
int32_t mosaicRowBlendAvx2(uint8_t* d, const uint8_t* s, const uint16_t* m, int32_t count,
                           int32_t t);
// The same sixteen pixels at a time, in the order of the 512-bit unpacks (effect_avx512.cpp).
int32_t mosaicWeighAvx512(uint16_t* m, const uint8_t* c, int32_t count, int32_t t);
int32_t mosaicRowBlendAvx512(uint8_t* d, const uint8_t* s, const uint16_t* m, int32_t count,
                             int32_t t);

void stretchRowAvx2(uint8_t* out, const uint8_t* padded, const StretchColumns& cols);
void stretchBlendAvx2(uint8_t* out, const uint8_t* nearRow, const uint8_t* farRow, int32_t width,
                      int32_t weight);

}  // namespace orv
