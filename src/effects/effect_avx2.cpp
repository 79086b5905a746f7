// The AVX2 versions of the hot effect kernels, compiled for AVX2 through a target pragma and
// called only when the processor reports AVX2. Standard and shared headers come first so that
// none of their inline functions is compiled for AVX2 here (the linker could keep that copy
// for the whole program).

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/effect_kernels.h"
#include "graphics/image_view.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace orv {

namespace {

// Eight source pixels at 32-bit pixel indices into o; lanes whose mask is clear give 0.
inline void readEight(uint8_t* o, const uint8_t* pixels, __m256i index, __m256i mask) {
  const __m256i idx = _mm256_and_si256(index, mask);
  const __m128i lo = _mm256_castsi256_si128(idx), hi = _mm256_extracti128_si256(idx, 1);
  const uint64_t pairs[4] = {static_cast<uint64_t>(_mm_cvtsi128_si64(lo)),
                             static_cast<uint64_t>(_mm_extract_epi64(lo, 1)),
                             static_cast<uint64_t>(_mm_cvtsi128_si64(hi)),
                             static_cast<uint64_t>(_mm_extract_epi64(hi, 1))};
  for (int k = 0; k < 4; ++k) {
    std::memcpy(o + 8 * k, pixels + static_cast<uint32_t>(pairs[k]) * size_t{4}, 4);
    std::memcpy(o + 8 * k + 4, pixels + (pairs[k] >> 32) * 4, 4);
  }
  // Samples outside read pixel 0; blocks that have any are masked afterwards.
  if (_mm256_movemask_epi8(mask) != -1) {
    const __m256i got = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_and_si256(got, mask));
  }
}

}  // namespace

void rotateNearestAvx2(const ImageView& dst, const ImageView& in, const RotateSteps& steps) {
  const int32_t width = dst.width;
  const __m256i limitX = _mm256_set1_epi32(in.width << 16);
  const __m256i limitY = _mm256_set1_epi32(in.height << 16);
  const __m256i below = _mm256_set1_epi32(-1);
  const __m256i highHalf = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
  const __m256i strideMul = _mm256_set1_epi32((in.stride / 4) << 16 | 1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i stepX = _mm256_set1_epi32(static_cast<int32_t>(steps.colX * 8));
  const __m256i stepY = _mm256_set1_epi32(static_cast<int32_t>(steps.colY * 8));
  const uint8_t* pixels = in.pixels;
  std::vector<uint8_t> scratch(warpScratchBytes(width));
  int64_t rx = steps.x0, ry = steps.y0;
  for (int32_t j = 0; j < dst.height; ++j, rx += steps.rowX, ry += steps.rowY) {
    uint8_t* dp = warpScratchRow(
        scratch, in.row(std::clamp<int32_t>(static_cast<int32_t>(ry >> 16), 0, in.height - 1)));
    __m256i xv = _mm256_add_epi32(
        _mm256_set1_epi32(static_cast<int32_t>(rx)),
        _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(steps.colX))));
    __m256i yv = _mm256_add_epi32(
        _mm256_set1_epi32(static_cast<int32_t>(ry)),
        _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(steps.colY))));
    int32_t i = 0;
    for (; i + 8 <= width;
         i += 8, xv = _mm256_add_epi32(xv, stepX), yv = _mm256_add_epi32(yv, stepY)) {
      const __m256i mask = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpgt_epi32(xv, below), _mm256_cmpgt_epi32(limitX, xv)),
          _mm256_and_si256(_mm256_cmpgt_epi32(yv, below), _mm256_cmpgt_epi32(limitY, yv)));
      // Inside, x >> 16 and y >> 16 are below 2^15: one multiply-add pairs them into an index.
      const __m256i pair =
          _mm256_or_si256(_mm256_srli_epi32(xv, 16), _mm256_and_si256(yv, highHalf));
      readEight(dp + i * 4, pixels, _mm256_madd_epi16(pair, strideMul), mask);
    }
    int64_t x = rx + steps.colX * i, y = ry + steps.colY * i;
    for (; i < width; ++i, x += steps.colX, y += steps.colY) {
      uint32_t pixel = 0;
      if (x >= 0 && (x >> 16) < in.width && y >= 0 && (y >> 16) < in.height)
        std::memcpy(&pixel, in.row(static_cast<int32_t>(y >> 16)) + (x >> 16) * 4, 4);
      std::memcpy(dp + i * 4, &pixel, 4);
    }
    std::memcpy(dst.row(j), dp, static_cast<size_t>(width) * 4);
  }
}

namespace {

// ((b - u) * k) >> 16 in 16-bit lanes as the AVX-512 kernel's (see there); a borrow is an
// unsigned compare of the low halves.
inline __m256i blendHigh(__m256i b, __m256i u, __m256i k) {
  const __m256i d = _mm256_sub_epi16(b, u);
  const __m256i wrapped =
      _mm256_and_si256(_mm256_xor_si256(b, u), _mm256_xor_si256(b, d));  // sign bits count
  if (!(_mm256_movemask_epi8(wrapped) & 0xAAAAAAAA)) return _mm256_mulhi_epi16(d, k);
  const __m256i sign = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i borrow = _mm256_cmpgt_epi16(_mm256_xor_si256(_mm256_mullo_epi16(u, k), sign),
                                            _mm256_xor_si256(_mm256_mullo_epi16(b, k), sign));
  return _mm256_add_epi16(_mm256_sub_epi16(_mm256_mulhi_epi16(b, k), _mm256_mulhi_epi16(u, k)),
                          borrow);
}

// The two-map nearest offsets in whole pixels, both components at once in 16-bit lanes, as
// the AVX-512 kernel's (see there).
inline __m256i twoMapOffsets(__m256i a, __m256i b, __m256i k) {
  const __m256i u = _mm256_and_si256(a, _mm256_set1_epi16(-4));
  return _mm256_srai_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_srai_epi16(u, 2), blendHigh(b, u, k)),
                       _mm256_set1_epi16(2)),
      2);
}

// Eight map words from p, or the `count` there with zeros after them.
inline __m256i loadWords(const uint8_t* p, int32_t count) {
  if (count >= 8) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  alignas(32) uint32_t words[8] = {};
  std::memcpy(words, p, static_cast<size_t>(count) * 4);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
}

}  // namespace

namespace {

// The rows of the nearest warp, through one map or two (kTwo).
template <bool kTwo>
void warpRows(const ImageView& dst, const ImageView& in, const ImageView& first,
              const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd) {
  const __m256i scale = _mm256_set1_epi16(static_cast<int16_t>(kTwo ? level * 64 : level * 8));
  const __m256i limit = _mm256_set1_epi32(in.height << 16 | in.width);
  const __m256i below = _mm256_set1_epi16(-1);
  const __m256i ones = _mm256_set1_epi32(-1);
  const __m256i strideMul = _mm256_set1_epi32((in.stride / 4) << 16 | 1);
  const __m256i step = _mm256_set1_epi32(8);
  const __m256i columns = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i far = _mm256_set1_epi32(~15);
  const __m256i zero = _mm256_setzero_si256();
  const uint8_t* pixels = in.pixels;
  const int32_t width = dst.width, lastStart = in.width - 16;
  std::vector<uint8_t> scratch(warpScratchBytes(width));
  // Eight samples into o. Most often (a smooth map) all lie on the first one's row within 16
  // pixels from 4 before it (t, the index of each sample in them, is below 16 only for those):
  // two permutes fetch them. Rows where that mostly fails (a wave) skip the test, which costs
  // more in mispredictions than it saves there.
  bool tryWindow = true;
  int32_t misses = 0;
  auto block = [&](uint8_t* o, __m256i s) {
    const __m256i inside =
        _mm256_and_si256(_mm256_cmpgt_epi16(s, below), _mm256_cmpgt_epi16(limit, s));
    // A pixel is read only when both of its coordinates are inside.
    const __m256i mask = _mm256_cmpeq_epi32(inside, ones);
    if (tryWindow) {
      const uint32_t at = static_cast<uint32_t>(_mm256_cvtsi256_si32(s));
      const __m256i t = _mm256_sub_epi32(s, _mm256_set1_epi32(static_cast<int32_t>(at - 4)));
      const int32_t from = static_cast<int32_t>(at & 0xFFFF) - 4;
      const __m256i near =
          _mm256_and_si256(mask, _mm256_cmpeq_epi32(_mm256_and_si256(t, far), zero));
      if (from >= 0 && from <= lastStart && (_mm256_movemask_epi8(mask) & 15) == 15 &&
          _mm256_movemask_epi8(_mm256_xor_si256(near, mask)) == 0) {
        const uint8_t* row = pixels + static_cast<size_t>(at >> 16) * in.stride + from * 4;
        const __m256i low = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), t);
        const __m256i high = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32)), t);
        // Bit 3 of t picks the upper eight.
        const __m256i got = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(low), _mm256_castsi256_ps(high),
                             _mm256_castsi256_ps(_mm256_slli_epi32(t, 28))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_and_si256(got, mask));
        return;
      }
      ++misses;
    }
    readEight(o, pixels, _mm256_madd_epi16(s, strideMul), mask);
  };
  const int32_t blocks = (width + 7) / 8;
  for (int32_t y = rowBegin; y < rowEnd; ++y) {
    // Try the window where the last row that tried it mostly found it, and every 16th row.
    if (tryWindow) tryWindow = misses * 4 <= blocks;
    if ((y & 15) == 0) tryWindow = true;
    misses = 0;
    uint8_t* dp = warpScratchRow(scratch, in.row(y));
    const uint8_t* mp = first.row(y);
    const uint8_t* mp2 = kTwo ? second->row(y) : nullptr;
    __m256i pos = _mm256_add_epi32(_mm256_set1_epi32(y << 16), columns);
    auto offsets = [&](__m256i m, int32_t x, int32_t count) {
      if constexpr (kTwo) return twoMapOffsets(m, loadWords(mp2 + x * 4, count), scale);
      return _mm256_mulhrs_epi16(m, scale);
    };
    int32_t x = 0;
    for (; x + 8 <= width; x += 8, pos = _mm256_add_epi16(pos, step)) {
      const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mp + x * 4));
      block(dp + x * 4, _mm256_add_epi16(pos, offsets(m, x, 8)));
    }
    if (x < width) {
      // The last block of a row goes through a spare block of eight.
      alignas(32) uint8_t spare[32];
      const int32_t count = width - x;
      block(spare, _mm256_add_epi16(pos, offsets(loadWords(mp + x * 4, count), x, count)));
      std::memcpy(dp + x * 4, spare, static_cast<size_t>(count) * 4);
    }
    std::memcpy(dst.row(y), dp, static_cast<size_t>(width) * 4);
  }
}

}  // namespace

void warpNearestAvx2(const ImageView& dst, const ImageView& in, const ImageView& first,
                     const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd) {
  // Per pixel the 16-bit pair (x, y) of the map becomes the pair of offsets
  // (level * a + 2048) >> 12, which is the rounded high half mulhrs gives for level * 8 (with
  // two maps, the blend of the two).
  if (second)
    warpRows<true>(dst, in, first, second, level, rowBegin, rowEnd);
  else
    warpRows<false>(dst, in, first, nullptr, level, rowBegin, rowEnd);
}

namespace {

// Per fraction f in 0..7, the byte weights (8 - f, f) twice, and the 16-bit weight 8 - f twice.
struct FractionWeights {
  __m256i across, down;
  FractionWeights() {
    alignas(32) uint32_t a[8], d[8];
    for (uint32_t f = 0; f < 8; ++f) {
      a[f] = (f << 8 | (8 - f)) * 0x00010001u;
      d[f] = (8 - f) * 0x00010001u;
    }
    across = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
    down = _mm256_load_si256(reinterpret_cast<const __m256i*>(d));
  }
};

// Eight bilinear-8 results from the four samples around each position, with positions in
// eighths (x in the low and y in the high 16 bits of each lane; only the fractions count), as
// the AVX-512 kernel's (see there), except for the last step: bottom + (((top - bottom) (8 -
// fy)) >> 3) as the rule has it.
inline __m256i bilinearMix(__m256i p00, __m256i p10, __m256i p01, __m256i p11, __m256i pos,
                           const FractionWeights& weights) {
  // A permute reads the three low bits of each index.
  const __m256i wx = _mm256_permutevar8x32_epi32(weights.across, pos);
  const __m256i wy = _mm256_permutevar8x32_epi32(weights.down, _mm256_srli_epi32(pos, 16));
  const __m256i wxLow = _mm256_unpacklo_epi32(wx, wx), wxHigh = _mm256_unpackhi_epi32(wx, wx);
  const __m256i wyLow = _mm256_unpacklo_epi32(wy, wy), wyHigh = _mm256_unpackhi_epi32(wy, wy);
  auto across = [](__m256i left, __m256i right, __m256i wLow, __m256i wHigh, __m256i& low,
                   __m256i& high) {
    low = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(left, right), wLow), 3);
    high = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(left, right), wHigh), 3);
  };
  __m256i topLow, topHigh, bottomLow, bottomHigh;
  across(p00, p10, wxLow, wxHigh, topLow, topHigh);
  across(p01, p11, wxLow, wxHigh, bottomLow, bottomHigh);
  const __m256i low = _mm256_add_epi16(
      bottomLow,
      _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(topLow, bottomLow), wyLow), 3));
  const __m256i high = _mm256_add_epi16(
      bottomHigh,
      _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(topHigh, bottomHigh), wyHigh), 3));
  return _mm256_packus_epi16(low, high);
}

// Eight of the sixteen pixels at p picked by t (0..15).
inline __m256i pickEight(const uint8_t* p, __m256i t) {
  const __m256i low =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), t);
  const __m256i high =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), t);
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(low), _mm256_castsi256_ps(high),
                                              _mm256_castsi256_ps(_mm256_slli_epi32(t, 28))));
}

}  // namespace

void warpBilinearAvx2(const ImageView& dst, const ImageView& in, const ImageView& first,
                      const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd) {
  // As the AVX-512 kernel, with eight positions per block, a window of 16 pixels from 4 before
  // the first one, and no two-row path.
  constexpr int32_t kBias = 2048;  // in whole pixels
  const int32_t width = dst.width;
  const FractionWeights weights;
  const __m256i columns = _mm256_add_epi16(_mm256_setr_epi32(0, 8, 16, 24, 32, 40, 48, 56),
                                           _mm256_set1_epi16(kBias * 8));
  const __m256i k = _mm256_set1_epi16(static_cast<int16_t>(level < 256 ? level * 128 : 0));
  const __m256i one = _mm256_set1_epi32(1), low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i fifteen = _mm256_set1_epi32(15), below = _mm256_set1_epi32(-1);
  const __m256i inW = _mm256_set1_epi32(in.width), inH = _mm256_set1_epi32(in.height);
  const __m256i stride4 = _mm256_set1_epi32(in.stride / 4);
  const __m256i zero = _mm256_setzero_si256();
  const int* base = reinterpret_cast<const int*>(in.pixels);
  // 0 <= v < limit as a lane mask.
  auto within = [&](__m256i v, __m256i limit) {
    return _mm256_and_si256(_mm256_cmpgt_epi32(v, below), _mm256_cmpgt_epi32(limit, v));
  };
  for (int32_t y = rowBegin; y < rowEnd; ++y) {
    uint8_t* dp = dst.row(y);
    const uint8_t* mp = first.row(y);
    const uint8_t* mp2 = second ? second->row(y) : nullptr;
    for (int32_t x = 0; x < width; x += 8) {
      const int32_t count = width - x;
      const __m256i a = loadWords(mp + x * 4, count);
      __m256i offset;
      if (!mp2) {
        offset = level == 256 ? _mm256_srai_epi16(a, 1) : _mm256_mulhi_epi16(a, k);
      } else {
        const __m256i u = _mm256_and_si256(a, _mm256_set1_epi16(-2));
        offset = _mm256_add_epi16(_mm256_srai_epi16(u, 1),
                                  blendHigh(loadWords(mp2 + x * 4, count), u, k));
      }
      const __m256i pos = _mm256_add_epi16(columns, offset);
      const __m256i s = _mm256_srli_epi16(pos, 3);  // whole pixels, (y << 16 | x), biased
      const uint32_t firstS = static_cast<uint32_t>(_mm256_cvtsi256_si32(s));
      const int32_t from = x + static_cast<int32_t>(firstS & 0xFFFF) - kBias - 4;
      const int32_t row = y + static_cast<int32_t>(firstS >> 16) - kBias;
      // Below 15 only in the lanes on the first sample's row within the window.
      const __m256i t = _mm256_sub_epi32(s, _mm256_set1_epi32(static_cast<int32_t>(firstS - 4)));
      __m256i p00, p10, p01, p11;
      if (from >= 0 && from <= in.width - 16 && row >= 0 && row < in.height - 1 &&
          _mm256_movemask_epi8(within(t, fifteen)) == -1) {
        const uint8_t* r0 = in.pixels + static_cast<size_t>(row) * in.stride + from * 4;
        const uint8_t* r1 = r0 + in.stride;
        const __m256i t1 = _mm256_add_epi32(t, one);
        p00 = pickEight(r0, t);
        p10 = pickEight(r0, t1);
        p01 = pickEight(r1, t);
        p11 = pickEight(r1, t1);
      } else {
        const __m256i x0 =
            _mm256_add_epi32(_mm256_and_si256(s, low16), _mm256_set1_epi32(x - kBias));
        const __m256i y0 = _mm256_add_epi32(_mm256_srli_epi32(s, 16), _mm256_set1_epi32(y - kBias));
        const __m256i x1 = _mm256_add_epi32(x0, one), y1 = _mm256_add_epi32(y0, one);
        const __m256i c0 = within(x0, inW), c1 = within(x1, inW);
        const __m256i r0 = within(y0, inH), r1 = within(y1, inH);
        const __m256i i00 = _mm256_add_epi32(_mm256_mullo_epi32(y0, stride4), x0);
        const __m256i i01 = _mm256_add_epi32(i00, stride4);
        p00 = _mm256_mask_i32gather_epi32(zero, base, i00, _mm256_and_si256(c0, r0), 4);
        p10 = _mm256_mask_i32gather_epi32(zero, base, _mm256_add_epi32(i00, one),
                                          _mm256_and_si256(c1, r0), 4);
        p01 = _mm256_mask_i32gather_epi32(zero, base, i01, _mm256_and_si256(c0, r1), 4);
        p11 = _mm256_mask_i32gather_epi32(zero, base, _mm256_add_epi32(i01, one),
                                          _mm256_and_si256(c1, r1), 4);
      }
      const __m256i out = bilinearMix(p00, p10, p01, p11, pos, weights);
      if (count >= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + x * 4), out);
      } else {
        alignas(32) uint8_t spare[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(spare), out);
        std::memcpy(dp + x * 4, spare, static_cast<size_t>(count) * 4);
      }
    }
  }
}

namespace {

inline int32_t loadPixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// d + (((s - d) * w) >> 7) in 16-bit lanes.
inline __m256i lerp7(__m256i d, __m256i s, __m256i w) {
  return _mm256_add_epi16(d, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(s, d), w), 7));
}

}  // namespace

namespace {

inline __m256i load(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Rows of the blur; the shifts by p are left out where p is 0 (every radius below 32).
template <bool kShifted>
void blurRows(const ImageView& dst, const ImageView& src, int32_t type, int32_t r, int32_t p,
              uint32_t q) {
  // As the AVX-512 kernel (see there), eight pixels of a row per step: the differences of the
  // entering and leaving samples by multiply-adds of their interleaved bytes, the running total
  // across the two pixels of a 64-bit lane pair, the four of a 128-bit half and the two halves,
  // and a carry that grows by the block's own total.
  constexpr size_t kBlock = 8;
  const BlurRowPlan plan(dst, src, type, r, p, kBlock);
  const int32_t width = plan.width;
  const size_t span = plan.span, blocks = plan.blocks, pad = plan.pad, x0 = plan.x0, x1 = plan.x1;
  std::vector<uint8_t> padded(plan.rowBytes(), 0);
  const uint8_t* e = padded.data();
  const __m256i qv = _mm256_set1_epi16(static_cast<int16_t>(q));
  // Per byte pair: the entering sample times 1 plus the leaving one times -1.
  const __m256i plusMinus = _mm256_set1_epi16(static_cast<int16_t>(0xFF01));
  const __m256i keptBits = _mm256_set1_epi8(static_cast<char>(0xFF >> p));
  const __m128i shift = _mm_cvtsi32_si128(p);
  // The lanes of the last block that lie inside the row.
  const size_t inLast = static_cast<size_t>(width) - (blocks - kBlock);
  const __m256i last = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(inLast)),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (int32_t y = 0; y < dst.height; ++y) {
    const uint8_t* s = src.row(y);
    uint8_t* d = dst.row(y);
    // The window sum of pixel -1, one channel per 16-bit lane.
    __m256i carry = _mm256_set1_epi64x(static_cast<int64_t>(plan.prepare(s, padded.data())));
    auto block = [&](size_t x, __m256i en, __m256i lv) {
      if constexpr (kShifted) {
        en = _mm256_and_si256(_mm256_srl_epi16(en, shift), keptBits);
        lv = _mm256_and_si256(_mm256_srl_epi16(lv, shift), keptBits);
      }
      // Differences of pixels 0 and 1 (low) and 2 and 3 (high) of each half.
      __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(en, lv), plusMinus);
      __m256i high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(en, lv), plusMinus);
      low = _mm256_add_epi16(low, _mm256_slli_si256(low, 8));
      high = _mm256_add_epi16(high, _mm256_slli_si256(high, 8));
      high = _mm256_add_epi16(high, _mm256_unpackhi_epi64(low, low));
      // The low half's total into the high half.
      const __m256i half = _mm256_unpackhi_epi64(high, high);
      const __m256i before = _mm256_permute2x128_si256(half, half, 0x08);
      low = _mm256_add_epi16(low, before);
      high = _mm256_add_epi16(high, before);
      const __m256i total = _mm256_add_epi16(half, before);
      const __m256i sumLow = _mm256_add_epi16(low, carry), sumHigh = _mm256_add_epi16(high, carry);
      carry = _mm256_add_epi16(carry, _mm256_permute2x128_si256(total, total, 0x11));
      // Each average is at most 255 >> p before the shift back, so it fits its byte.
      __m256i avgLow = _mm256_mulhi_epu16(sumLow, qv), avgHigh = _mm256_mulhi_epu16(sumHigh, qv);
      if constexpr (kShifted) {
        avgLow = _mm256_sll_epi16(avgLow, shift);
        avgHigh = _mm256_sll_epi16(avgHigh, shift);
      }
      const __m256i bytes = _mm256_packus_epi16(avgLow, avgHigh);
      // In place the row was copied whole before, so writing over the source is fine; the
      // last block, which may pass the row's end, writes only the pixels inside it.
      if (x + kBlock <= static_cast<size_t>(width))
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4), bytes);
      else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(d + x * 4), last, bytes);
    };
    for (size_t x = 0; x < x0; x += kBlock) block(x, load(e + (x + span) * 4), load(e + x * 4));
    for (size_t x = x0; x < x1; x += kBlock)
      block(x, load(s + (x + static_cast<size_t>(r)) * 4), load(s + (x - pad) * 4));
    for (size_t x = x1; x < blocks; x += kBlock)
      block(x, load(e + (x + span) * 4), load(e + x * 4));
  }
}

}  // namespace

void blurAvx2(const ImageView& dst, const ImageView& src, int32_t type, int32_t r, int32_t p,
              uint32_t q) {
  if (p == 0)
    blurRows<false>(dst, src, type, r, p, q);
  else
    blurRows<true>(dst, src, type, r, p, q);
}

void wipeAvx2(const ImageView& out, const ImageView& in, const ImageView& mask, int32_t c,
              int64_t k) {
  // v = (m << c) + k in 32-bit lanes, one per pixel: with c <= 8 the shifted mask and k
  // (at least 256 - 257 * 256) fit. The colour weight is min(v, 256) >> 1; alpha weighs 128
  // only for a copy. Pixels are taken apart with a mask and a shift into their channels 0 and 2
  // and their channels 1 and 3, which keeps the weights' lanes where the pixels are.
  const __m256i kv = _mm256_set1_epi32(static_cast<int32_t>(k));
  const __m256i full = _mm256_set1_epi32(256);
  const __m256i copyAlpha = _mm256_set1_epi32(128 << 16);
  const __m256i lowBytes = _mm256_set1_epi16(0xFF);
  const __m256i zero = _mm256_setzero_si256();
  const __m128i shift = _mm_cvtsi32_si128(c);
  const int32_t width = out.width;
  // The largest mask value that leaves its pixel and the smallest that copies one (v rises
  // with m); without such a value the matching run test is off.
  int32_t leaveMax = -1, copyMin = 256;
  for (int32_t m = 0; m < 256; ++m) {
    const int64_t v = (int64_t{m} << c) + k;
    if (v <= 0) leaveMax = m;
    if (v >= 256 && copyMin == 256) copyMin = m;
  }
  const bool anyLeave = leaveMax >= 0, anyCopy = copyMin <= 255;
  const __m256i leaveUpTo = _mm256_set1_epi8(static_cast<char>(anyLeave ? leaveMax : 0));
  const __m256i copyFrom = _mm256_set1_epi8(static_cast<char>(anyCopy ? copyMin : 255));
  // The same weights for 16 pixels in saturating 16-bit lanes: with k clamped to
  // -65535..256 every v stays in its class (at most 0, between, at least 256).
  const __m256i kUp =
      _mm256_set1_epi16(static_cast<int16_t>(k > 0 ? std::min<int64_t>(k, 256) : 0));
  const __m256i kDown =
      _mm256_set1_epi16(static_cast<int16_t>(k < 0 ? std::min<int64_t>(-k, 65535) : 0));
  const __m256i full16 = _mm256_set1_epi16(256);
  const __m256i copyAlpha16 = _mm256_set1_epi16(128);
  auto copy32 = [](uint8_t* d, const uint8_t* s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
  };
  // Blends eight pixels with their colour and alpha weights in 32-bit pixel lanes.
  auto blend8 = [&](uint8_t* dp, const uint8_t* sp, __m256i wa, __m256i wb) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
    // Each blend stays between its two bytes, so the halves go back together by an or.
    const __m256i a = lerp7(_mm256_and_si256(d, lowBytes), _mm256_and_si256(s, lowBytes), wa);
    const __m256i b = lerp7(_mm256_srli_epi16(d, 8), _mm256_srli_epi16(s, 8), wb);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp),
                        _mm256_or_si256(a, _mm256_slli_epi16(b, 8)));
  };
  // Eight pixels past the runs of 32, whole blocks left or copied first.
  auto block8 = [&](uint8_t* dp, const uint8_t* sp, const uint8_t* mp) {
    const __m256i m = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mp)));
    const __m256i vc = _mm256_min_epi32(
        _mm256_max_epi32(_mm256_add_epi32(_mm256_sll_epi32(m, shift), kv), zero), full);
    const __m256i copies = _mm256_cmpeq_epi32(vc, full);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(vc, zero)) == -1) return;
    if (_mm256_movemask_epi8(copies) == -1) {
      copy32(dp, sp);
      return;
    }
    const __m256i w = _mm256_srli_epi32(vc, 1);
    blend8(dp, sp, _mm256_or_si256(w, _mm256_slli_epi32(w, 16)),
           _mm256_or_si256(w, _mm256_and_si256(copies, copyAlpha)));
  };
  // Sixteen pixels of any kind: a weight of 0 (and alpha 0) leaves a pixel, 128 copies it.
  auto block16 = [&](uint8_t* dp, const uint8_t* sp, const uint8_t* mp) {
    // The mask values' quarters reordered so that the unpacks give pixels 0..7 and 8..15.
    const __m256i m = _mm256_permute4x64_epi64(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mp))), 0xD8);
    const __m256i v = _mm256_subs_epu16(_mm256_adds_epu16(_mm256_sll_epi16(m, shift), kUp), kDown);
    const __m256i vc = _mm256_min_epu16(v, full16);
    const __m256i w = _mm256_srli_epi16(vc, 1);
    const __m256i a = _mm256_and_si256(_mm256_cmpeq_epi16(vc, full16), copyAlpha16);
    blend8(dp, sp, _mm256_unpacklo_epi16(w, w), _mm256_unpacklo_epi16(w, a));
    blend8(dp + 32, sp + 32, _mm256_unpackhi_epi16(w, w), _mm256_unpackhi_epi16(w, a));
  };
  for (int32_t row = 0; row < out.height; ++row) {
    uint8_t* dp = out.row(row);
    const uint8_t* sp = in.row(row);
    const uint8_t* mp = mask.row(row);
    int32_t col = 0;
    // Runs of 32 mask values are sorted once into values that leave and values that copy;
    // whole runs and blocks of eight that do either are settled from those bits.
    for (; col + 32 <= width; col += 32) {
      const __m256i m32 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mp + col));
      const uint32_t leaves = anyLeave
                                  ? static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                                        _mm256_max_epu8(m32, leaveUpTo), leaveUpTo)))
                                  : 0u;
      if (leaves == ~0u) continue;
      const uint32_t copies = anyCopy
                                  ? static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                                        _mm256_min_epu8(m32, copyFrom), copyFrom)))
                                  : 0u;
      if (copies == ~0u) {
        for (int32_t i = 0; i < 128; i += 32) copy32(dp + col * 4 + i, sp + col * 4 + i);
        continue;
      }
      for (int32_t half = 0; half < 2; ++half) {
        const int32_t at = col + half * 16;
        if (((leaves >> (half * 16)) & 0xFFFF) == 0xFFFF) continue;
        if (((copies >> (half * 16)) & 0xFFFF) == 0xFFFF) {
          copy32(dp + at * 4, sp + at * 4);
          copy32(dp + at * 4 + 32, sp + at * 4 + 32);
          continue;
        }
        block16(dp + at * 4, sp + at * 4, mp + at);
      }
    }
    for (; col + 8 <= width; col += 8) block8(dp + col * 4, sp + col * 4, mp + col);
    for (; col < width; ++col) {
      const int64_t v = (int64_t{mp[col]} << c) + k;
      if (v <= 0) continue;
      if (v >= 256) {
        std::memcpy(dp + col * 4, sp + col * 4, 4);
        continue;
      }
      const int32_t w = static_cast<int32_t>(v >> 1);
      for (int lane = 0; lane < 3; ++lane) {
        uint8_t& d = dp[col * 4 + lane];
        d = static_cast<uint8_t>(d + (((sp[col * 4 + lane] - d) * w) >> 7));
      }
    }
  }
}

int32_t mosaicBlendAvx2(uint8_t* d, uint32_t colour, int32_t count, int32_t t) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tv = _mm256_set1_epi16(static_cast<int16_t>(t));
  const __m256i base = _mm256_mullo_epi16(
      _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int32_t>(colour)), zero),
      _mm256_set1_epi16(static_cast<int16_t>(256 - t)));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8, d += 32) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(base, _mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), tv)), 8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(base, _mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), tv)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
  }
  return i;
}

int32_t mosaicWeighAvx2(uint16_t* m, const uint8_t* c, int32_t count, int32_t t) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i uv = _mm256_set1_epi16(static_cast<int16_t>(256 - t));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + i * 4),
                        _mm256_mullo_epi16(_mm256_unpacklo_epi8(cv, zero), uv));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + i * 4 + 16),
                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(cv, zero), uv));
  }
  return i;
}

int32_t mosaicRowBlendAvx2(uint8_t* d, const uint8_t* s, const uint16_t* m, int32_t count,
                           int32_t t) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tv = _mm256_set1_epi16(static_cast<int16_t>(t));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * 4));
    const __m256i lo =
        _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i * 4)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), tv));
    const __m256i hi =
        _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i * 4 + 16)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), tv));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4),
                        _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
  }
  return i;
}

void stretchRowAvx2(uint8_t* out, const uint8_t* padded, const StretchColumns& cols) {
  const int32_t width = static_cast<int32_t>(cols.nearIndex.size());
  const uint32_t* n = cols.nearIndex.data();
  const uint32_t* f = cols.farIndex.data();
  const __m256i zero = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m256i a =
        _mm256_setr_epi32(loadPixel(padded + n[i] * 4), loadPixel(padded + n[i + 1] * 4),
                          loadPixel(padded + n[i + 2] * 4), loadPixel(padded + n[i + 3] * 4),
                          loadPixel(padded + n[i + 4] * 4), loadPixel(padded + n[i + 5] * 4),
                          loadPixel(padded + n[i + 6] * 4), loadPixel(padded + n[i + 7] * 4));
    const __m256i b =
        _mm256_setr_epi32(loadPixel(padded + f[i] * 4), loadPixel(padded + f[i + 1] * 4),
                          loadPixel(padded + f[i + 2] * 4), loadPixel(padded + f[i + 3] * 4),
                          loadPixel(padded + f[i + 4] * 4), loadPixel(padded + f[i + 5] * 4),
                          loadPixel(padded + f[i + 6] * 4), loadPixel(padded + f[i + 7] * 4));
    const __m256i w =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols.weightBytes.data() + i));
    // lerp7(far, near, w) is far + (((near - far) * w) >> 7), the reference's order.
    const __m256i lo = lerp7(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(a, zero),
                             _mm256_unpacklo_epi8(w, zero));
    const __m256i hi = lerp7(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(a, zero),
                             _mm256_unpackhi_epi8(w, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), _mm256_packus_epi16(lo, hi));
  }
  stretchRowTail(out, padded, cols, i);
}

void stretchBlendAvx2(uint8_t* out, const uint8_t* nearRow, const uint8_t* farRow, int32_t width,
                      int32_t weight) {
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(weight));
  const __m256i zero = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nearRow + i * 4));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(farRow + i * 4));
    const __m256i lo = lerp7(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(a, zero), w);
    const __m256i hi = lerp7(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(a, zero), w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), _mm256_packus_epi16(lo, hi));
  }
  stretchBlendTail(out, nearRow, farRow, width, weight, i);
}

}  // namespace orv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
