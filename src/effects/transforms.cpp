#include "effects/transforms.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/parallel_rows.h"
#include "effects/effect_kernels.h"
#include "effects/effect_math.h"
#include "effects/effect_vectors.h"
#include "effects/sampling.h"
#include "graphics/bitmap_store.h"
#include "graphics/blitter.h"

namespace orv {

namespace {

bool isColour32(int32_t mode) { return mode == kModeX8R8G8B8 || mode == kModeA8R8G8B8; }

// The pixels of a chunk of rows the warp hands to one thread: small enough that two threads
// share a screen's rows evenly, large enough that taking a chunk costs nothing beside it.
constexpr int32_t kWarpChunkPixels = 16384;

// A 64-bit rectangle clipped to a view; empty when they do not meet.
Rect clipRect(int64_t x, int64_t y, int64_t width, int64_t height, const ImageView& v) {
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(x + width - 1, int64_t{v.width} - 1);
  const int64_t bottom = std::min<int64_t>(y + height - 1, int64_t{v.height} - 1);
  if (right < left || bottom < top) return Rect{};
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
          static_cast<int32_t>(bottom)};
}

#if defined(__SSE2__)
// The wipe with the weight of each mask value looked up: four 16-bit lane weights per value,
// (w, w, w, 0) for a blend and 128 in every lane for a copy, so one lerp covers all three
// cases: 0 leaves the pixel, 128 gives the source exactly ((s - d) * 128 >> 7 == s - d).
// |(s - d) * w| <= 255 * 128 fits a 16-bit lane.
void wipeWeights(uint64_t* weights, int32_t c, int64_t k) {
  for (int32_t value = 0; value < 256; ++value) {
    const int64_t v = (int64_t{value} << c) + k;
    const uint64_t w = v <= 0 ? 0 : v >= 256 ? 128 : static_cast<uint64_t>(v >> 1);
    weights[value] = w | w << 16 | w << 32 | (v >= 256 ? uint64_t{128} << 48 : 0);
  }
}

void wipeVector(const ImageView& out, const ImageView& in, const ImageView& m,
                const uint64_t* weights) {
  const __m128i zero = _mm_setzero_si128();
  constexpr uint64_t kCopy = 0x0080008000800080u;
  // The weight rises with the mask value: values up to leaveMax leave their pixel, values from
  // copyMin copy it (a run test without such values is off).
  int32_t leaveMax = -1, copyMin = 256;
  for (int32_t value = 0; value < 256; ++value) {
    if (weights[value] == 0) leaveMax = value;
    if (weights[value] == kCopy && copyMin == 256) copyMin = value;
  }
  const bool anyLeave = leaveMax >= 0, anyCopy = copyMin <= 255;
  const __m128i leaveUpTo = _mm_set1_epi8(static_cast<char>(anyLeave ? leaveMax : 0));
  const __m128i copyFrom = _mm_set1_epi8(static_cast<char>(anyCopy ? copyMin : 255));
  auto blend = [&](uint8_t* dp, const uint8_t* sp, const uint8_t* mp) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp));
    const __m128i wlo =
        _mm_set_epi64x(static_cast<int64_t>(weights[mp[1]]), static_cast<int64_t>(weights[mp[0]]));
    const __m128i whi =
        _mm_set_epi64x(static_cast<int64_t>(weights[mp[3]]), static_cast<int64_t>(weights[mp[2]]));
    const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
    const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    const __m128i rlo =
        _mm_add_epi16(dlo, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(slo, dlo), wlo), 7));
    const __m128i rhi =
        _mm_add_epi16(dhi, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(shi, dhi), whi), 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), _mm_packus_epi16(rlo, rhi));
  };
  auto copy16 = [](uint8_t* dp, const uint8_t* sp) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp)));
  };
  for (int32_t row = 0; row < out.height; ++row) {
    uint8_t* dp = out.row(row);
    const uint8_t* sp = in.row(row);
    const uint8_t* mp = m.row(row);
    int32_t col = 0;
    // Runs of 16 mask values are sorted once into values that leave and values that copy;
    // whole runs and blocks of four that do either are settled from those bits.
    for (; col + 16 <= out.width; col += 16) {
      const __m128i m16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mp + col));
      const int32_t leaves =
          anyLeave ? _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(m16, leaveUpTo), leaveUpTo)) : 0;
      if (leaves == 0xFFFF) continue;
      const int32_t copies =
          anyCopy ? _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(m16, copyFrom), copyFrom)) : 0;
      for (int32_t part = 0; part < 4; ++part) {
        const int32_t at = col + part * 4;
        if (((leaves >> (part * 4)) & 0xF) == 0xF) continue;
        if (((copies >> (part * 4)) & 0xF) == 0xF)
          copy16(dp + at * 4, sp + at * 4);
        else
          blend(dp + at * 4, sp + at * 4, mp + at);
      }
    }
    for (; col + 4 <= out.width; col += 4) blend(dp + col * 4, sp + col * 4, mp + col);
    for (; col < out.width; ++col) {
      const uint64_t w = weights[mp[col]];
      for (int lane = 0; lane < 4; ++lane) {
        const int32_t lw = static_cast<int32_t>((w >> (16 * lane)) & 0xFFFF);
        uint8_t& d = dp[col * 4 + lane];
        d = static_cast<uint8_t>(d + (((sp[col * 4 + lane] - d) * lw) >> 7));
      }
    }
  }
}

// The one-map nearest warp four pixels at a time; the AVX2 kernel's lanes without a gather.
// (level * a + 2048) >> 12 is the high half of a * level * 16 rounded up by the low half's top
// bit.
void warpNearestSse2(const ImageView& dst, const ImageView& in, const ImageView& map, int32_t level,
                     int32_t rowBegin, int32_t rowEnd) {
  const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(level * 16));
  const __m128i limit = _mm_set1_epi32(in.height << 16 | in.width);
  const __m128i below = _mm_set1_epi16(-1);
  const __m128i ones = _mm_set1_epi32(-1);
  const __m128i strideMul = _mm_set1_epi32((in.stride / 4) << 16 | 1);
  const __m128i step = _mm_set1_epi32(4);
  const uint32_t* base = reinterpret_cast<const uint32_t*>(in.pixels);
  std::vector<uint8_t> scratch(warpScratchBytes(dst.width));
  for (int32_t y = rowBegin; y < rowEnd; ++y) {
    uint8_t* dp = warpScratchRow(scratch, in.row(y));
    const uint8_t* mp = map.row(y);
    __m128i pos = _mm_add_epi32(_mm_set1_epi32(y << 16), _mm_setr_epi32(0, 1, 2, 3));
    int32_t x = 0;
    for (; x + 4 <= dst.width; x += 4, pos = _mm_add_epi16(pos, step)) {
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mp + x * 4));
      const __m128i off =
          _mm_add_epi16(_mm_mulhi_epi16(m, scale), _mm_srli_epi16(_mm_mullo_epi16(m, scale), 15));
      const __m128i s = _mm_add_epi16(pos, off);
      const __m128i inside = _mm_and_si128(_mm_cmpgt_epi16(s, below), _mm_cmpgt_epi16(limit, s));
      const __m128i mask = _mm_cmpeq_epi32(inside, ones);
      // Samples outside read pixel 0 and are masked to 0. The indices leave the register as
      // two 64-bit halves: reading a stored vector back in 32-bit pieces stalls.
      const __m128i index = _mm_and_si128(_mm_madd_epi16(s, strideMul), mask);
      const uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
      const uint64_t i23 =
          static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index)));
      const __m128i p01 = _mm_unpacklo_epi32(
          _mm_cvtsi32_si128(static_cast<int32_t>(base[static_cast<uint32_t>(i01)])),
          _mm_cvtsi32_si128(static_cast<int32_t>(base[i01 >> 32])));
      const __m128i p23 = _mm_unpacklo_epi32(
          _mm_cvtsi32_si128(static_cast<int32_t>(base[static_cast<uint32_t>(i23)])),
          _mm_cvtsi32_si128(static_cast<int32_t>(base[i23 >> 32])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + x * 4),
                       _mm_and_si128(_mm_unpacklo_epi64(p01, p23), mask));
    }
    const int16_t* v = reinterpret_cast<const int16_t*>(mp);
    for (; x < dst.width; ++x) {
      const uint32_t pixel = nearestPixel(in, x + ((level * v[2 * x] + 2048) >> 12),
                                          y + ((level * v[2 * x + 1] + 2048) >> 12));
      std::memcpy(dp + x * 4, &pixel, 4);
    }
    std::memcpy(dst.row(y), dp, static_cast<size_t>(dst.width) * 4);
  }
}

// The blur's sliding sums, two rows at once in the halves of one register. Every sum fits a
// 16-bit lane (at most 511 samples of 63, 127 of 127 or 63 of 255), and q <= 21846, so the
// unsigned high half of the 16-bit product is the reference's (sum * q) >> 16; packing with
// saturation is its cap at 255.
void blurVector(const ImageView& dst, const ImageView& src, int32_t type, int32_t r, int32_t p,
                uint32_t q) {
  const int32_t width = dst.width;
  const size_t pad = static_cast<size_t>(r) + 1;
  const size_t len = (static_cast<size_t>(width) + 2 * pad) * 4;
  std::vector<uint16_t> ext(2 * len);
  auto extend = [&](uint16_t* e, const uint8_t* s) {
    for (int lane = 0; lane < 4; ++lane) {
      const uint16_t first = type == 1 ? static_cast<uint16_t>(s[lane] >> p) : 0;
      const uint16_t last = type == 1 ? static_cast<uint16_t>(s[(width - 1) * 4 + lane] >> p) : 0;
      for (size_t i = 0; i < pad; ++i) {
        e[i * 4 + lane] = first;
        e[(pad + width + i) * 4 + lane] = last;
      }
    }
    for (size_t i = 0; i < static_cast<size_t>(width) * 4; ++i)
      e[pad * 4 + i] = static_cast<uint16_t>(s[i] >> p);
  };
  auto pair = [](const uint16_t* a, const uint16_t* b) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
  };
  const __m128i qv = _mm_set1_epi16(static_cast<int16_t>(q));
  const __m128i shift = _mm_cvtsi32_si128(p);
  uint16_t* const e0 = ext.data();
  uint16_t* const e1 = ext.data() + len;
  for (int32_t y = 0; y < dst.height; y += 2) {
    const bool two = y + 1 < dst.height;
    extend(e0, src.row(y));
    if (two) extend(e1, src.row(y + 1));
    const uint16_t* other = two ? e1 : e0;
    __m128i sum = _mm_setzero_si128();
    for (size_t i = 1; i <= 2 * static_cast<size_t>(r) + 1; ++i)
      sum = _mm_add_epi16(sum, pair(e0 + i * 4, other + i * 4));
    uint8_t* d0 = dst.row(y);
    uint8_t* d1 = two ? dst.row(y + 1) : nullptr;
    size_t leave = 4, enter = (2 * static_cast<size_t>(r) + 2) * 4;
    for (int32_t x = 0; x < width; ++x, leave += 4, enter += 4) {
      const __m128i v = _mm_sll_epi16(_mm_mulhi_epu16(sum, qv), shift);
      const __m128i packed = _mm_packus_epi16(v, v);
      const int32_t first = _mm_cvtsi128_si32(packed);
      std::memcpy(d0 + x * 4, &first, 4);
      if (d1) {
        const int32_t second = _mm_cvtsi128_si32(_mm_srli_si128(packed, 4));
        std::memcpy(d1 + x * 4, &second, 4);
      }
      // The difference first, so the chain from one sum to the next is a single add.
      sum = _mm_add_epi16(
          sum, _mm_sub_epi16(pair(e0 + enter, other + enter), pair(e0 + leave, other + leave)));
    }
  }
}

// bilinear128 on two pixels at once, lanes as the reference: near + (((far' - near') * w) >> 7)
// with |difference * w| <= 255 * 128, so 16-bit lanes hold every step.
inline __m128i lerp128(__m128i a, __m128i b, __m128i w) {
  return _mm_add_epi16(b, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(a, b), w), 7));
}

inline __m128i widenPair(const uint8_t* a, const uint8_t* b) {
  uint32_t pa, pb;
  std::memcpy(&pa, a, 4);
  std::memcpy(&pb, b, 4);
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(pa)),
                                              _mm_cvtsi32_si128(static_cast<int32_t>(pb))),
                           _mm_setzero_si128());
}

void stretchRowSse2(uint8_t* out, const uint8_t* padded, const StretchColumns& cols) {
  const int32_t width = static_cast<int32_t>(cols.nearIndex.size());
  const uint32_t* n = cols.nearIndex.data();
  const uint32_t* f = cols.farIndex.data();
  int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    const __m128i w =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols.weightBytes.data() + i));
    const __m128i zero = _mm_setzero_si128();
    const __m128i a =
        lerp128(widenPair(padded + n[i] * 4, padded + n[i + 1] * 4),
                widenPair(padded + f[i] * 4, padded + f[i + 1] * 4), _mm_unpacklo_epi8(w, zero));
    const __m128i b = lerp128(widenPair(padded + n[i + 2] * 4, padded + n[i + 3] * 4),
                              widenPair(padded + f[i + 2] * 4, padded + f[i + 3] * 4),
                              _mm_unpackhi_epi8(w, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(a, b));
  }
  stretchRowTail(out, padded, cols, i);
}

void stretchBlendSse2(uint8_t* out, const uint8_t* nearRow, const uint8_t* farRow, int32_t width,
                      int32_t weight) {
  const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nearRow + i * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(farRow + i * 4));
    const __m128i lo = lerp128(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w);
    const __m128i hi = lerp128(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(lo, hi));
  }
  stretchBlendTail(out, nearRow, farRow, width, weight, i);
}

// The bilinear stretch in two passes. The reference blends each pair of source rows across
// first and the two results down after, every step within 0..255; so each source row is
// blended across once into a row of the output's width (kept while the next output rows use
// it) and output rows blend two such rows down. Samples outside the source read 0 as there.
void stretchBilinearVector(const ImageView& target, const ImageView& in, int64_t x0, int64_t sx,
                           int64_t y0, int64_t sy, bool avx2) {
  const int32_t width = target.width;
  StretchColumns cols;
  cols.nearIndex.resize(width);
  cols.farIndex.resize(width);
  cols.weightBytes.resize(width);
  for (int32_t i = 0; i < width; ++i) {
    const int64_t pos = x0 + sx * i, x = pos >> 16;
    const uint32_t f = static_cast<uint32_t>((pos >> 9) & 127);
    const bool nearInside = x >= 0 && x < in.width;
    const bool farInside = f != 0 && x + 1 >= 0 && x + 1 < in.width;
    cols.nearIndex[i] = nearInside ? static_cast<uint32_t>(x + 1) : 0;
    cols.farIndex[i] = farInside ? static_cast<uint32_t>(x + 2) : 0;
    cols.weightBytes[i] = (128 - f) * 0x01010101u;
  }
  // The source row between two zero pixels, which every sample outside the row reads.
  std::vector<uint8_t> padded((static_cast<size_t>(in.width) + 2) * 4, 0);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> rows(2 * rowBytes + 32);
  int64_t cached[2] = {INT64_MIN, INT64_MIN};
  int next = 0;
  auto across = [&](int64_t y) -> const uint8_t* {
    if (y < 0 || y >= in.height) y = -1;  // every row outside is zeros
    for (int k = 0; k < 2; ++k)
      if (cached[k] == y) return rows.data() + k * rowBytes;
    // The slot not used by the row just asked for.
    const int slot = next;
    next ^= 1;
    uint8_t* out = rows.data() + slot * rowBytes;
    cached[slot] = y;
    if (y < 0) {
      std::memset(out, 0, rowBytes);
      return out;
    }
    std::memcpy(padded.data() + 4, in.row(static_cast<int32_t>(y)),
                static_cast<size_t>(in.width) * 4);
    if (avx2)
      stretchRowAvx2(out, padded.data(), cols);
    else
      stretchRowSse2(out, padded.data(), cols);
    return out;
  };
  int64_t y16 = y0;
  for (int32_t j = 0; j < target.height; ++j, y16 += sy) {
    const int64_t y = y16 >> 16;
    const int32_t f = static_cast<int32_t>((y16 >> 9) & 127);
    const uint8_t* nearRow = across(y);
    if (f == 0) {
      // A far row of weight 0 leaves the near row as it is.
      std::memcpy(target.row(j), nearRow, rowBytes);
      continue;
    }
    // Ask for the far row so that it does not push out the near one.
    next = nearRow == rows.data() ? 1 : 0;
    const uint8_t* farRow = across(y + 1);
    if (avx2)
      stretchBlendAvx2(target.row(j), nearRow, farRow, width, 128 - f);
    else
      stretchBlendSse2(target.row(j), nearRow, farRow, width, 128 - f);
  }
}
#endif

}  // namespace

int maskedWipe(const ImageView& dst, int32_t x, int32_t y, const ImageView& src,
               const ImageView& mask, int32_t softness, int32_t level) {
  if (mask.mode != kModeGray || mask.width != src.width || mask.height != src.height ||
      !isValidEffectLevel(level))
    return kTransformBadOperand;
  Rect d, s;
  if (!placeOnto(dst, x, y, src.width, src.height, d, s)) return kTransformNoOverlap;
  if (!modesCompatible(src.mode, dst.mode)) return kTransformIncompatible;
  if (src.mode != kModeX8R8G8B8 || dst.mode != kModeX8R8G8B8) return kTransformDone;

  SourceSnapshot snap(dst.sub(d), src.sub(s));
  const ImageView out = dst.sub(d), in = snap.view(), m = mask.sub(s);
  // In 64 bits the rule is exact for every softness 0..31.
  const int32_t c = softness & 31;
  const int64_t k = 256 - ((int64_t{1} << c) + 1) * level;
#if defined(__SSE2__)
  if (effectVectorsEnabled()) {
    if (effectVectors() >= EffectVectors::Avx512 && c <= 8) {
      wipeAvx512(out, out, in, m, c, k);
      return kTransformDone;
    }
    if (effectVectors() >= EffectVectors::Avx2 && c <= 8) {
      wipeAvx2(out, in, m, c, k);
      return kTransformDone;
    }
    uint64_t weights[256];
    wipeWeights(weights, c, k);
    wipeVector(out, in, m, weights);
    return kTransformDone;
  }
#endif
  for (int32_t row = 0; row < out.height; ++row) {
    uint8_t* dp = out.row(row);
    const uint8_t* sp = in.row(row);
    const uint8_t* mp = m.row(row);
    for (int32_t col = 0; col < out.width; ++col, dp += 4, sp += 4) {
      const int64_t v = (int64_t{mp[col]} << c) + k;
      if (v <= 0) continue;
      if (v >= 256) {
        std::memcpy(dp, sp, 4);
        continue;
      }
      const int32_t w = static_cast<int32_t>(v >> 1);
      for (int ch = 0; ch < 3; ++ch) dp[ch] = saturate8(dp[ch] + (((sp[ch] - dp[ch]) * w) >> 7));
    }
  }
  return kTransformDone;
}

int vectorWarp(const ImageView& dst, const ImageView& src, const ImageView& first,
               const ImageView* second, int32_t level, bool bilinear) {
  if (!isValidEffectLevel(level)) return kTransformBadOperand;
  auto fits = [&](const ImageView& map) {
    return map.mode == kModeVectorMap && map.width == dst.width && map.height == dst.height;
  };
  if (!fits(first) || (second && !fits(*second))) return kTransformBadOperand;
  if (src.mode != dst.mode) return kTransformIncompatible;
  if (!isColour32(dst.mode) || dst.width <= 0 || dst.height <= 0) return kTransformDone;

  SourceSnapshot snap(dst, src);
  const ImageView in = snap.view();
  const int64_t L = level;
  if (!second && level == 0) {
    const int32_t w = std::min(dst.width, in.width), h = std::min(dst.height, in.height);
    for (int32_t row = 0; row < h; ++row)
      std::memcpy(dst.row(row), in.row(row), static_cast<size_t>(w) * 4);
    return kTransformDone;
  }
  // With two maps at the ends of the level range the bilinear warp uses one map whole.
  const ImageView* only = second ? nullptr : &first;
  if (second && bilinear && level == 0) only = &first;
  if (second && bilinear && level == 256) only = second;
  const bool oneMap = only != nullptr;
  const int64_t oneLevel = second ? 256 : L;

  // The vector paths take the rows in chunks, spread over the row workers; the plain
  // reference below keeps to one thread.
  const int32_t chunkRows = rowsForPixels(dst.width, kWarpChunkPixels);
#if defined(__SSE2__)
  if (effectVectorsEnabled() && effectVectors() >= EffectVectors::Avx2 && warpLanesFit(dst, in)) {
    const ImageView& map = oneMap ? *only : first;
    const ImageView* blendTo = oneMap ? nullptr : second;
    const int32_t lv = static_cast<int32_t>(oneMap ? oneLevel : L);
    const bool wide = effectVectors() == EffectVectors::Avx512;
    const auto kernel = bilinear ? (wide ? warpBilinearAvx512 : warpBilinearAvx2)
                                 : (wide ? warpNearestAvx512 : warpNearestAvx2);
    parallelRows(dst.height, chunkRows, [&](int32_t begin, int32_t end) {
      kernel(dst, in, map, blendTo, lv, begin, end);
    });
    return kTransformDone;
  }
  if (oneMap && !bilinear && effectVectorsEnabled() && warpLanesFit(dst, in)) {
    parallelRows(dst.height, chunkRows, [&](int32_t begin, int32_t end) {
      warpNearestSse2(dst, in, *only, static_cast<int32_t>(oneLevel), begin, end);
    });
    return kTransformDone;
  }
#endif
  if (oneMap && !bilinear && in.width > 0 && in.height > 0 && effectVectorsEnabled()) {
    // One map, nearest: the offsets fit 32 bits (|level * a| <= 256 * 32768) and one unsigned
    // compare per axis finds samples outside the source.
    const int32_t lv = static_cast<int32_t>(oneLevel);
    const uint32_t inW = static_cast<uint32_t>(in.width), inH = static_cast<uint32_t>(in.height);
    parallelRows(dst.height, chunkRows, [&](int32_t begin, int32_t end) {
      for (int32_t y = begin; y < end; ++y) {
        uint8_t* dp = dst.row(y);
        const int16_t* v1 = reinterpret_cast<const int16_t*>(only->row(y));
        for (int32_t x = 0, width = dst.width; x < width; ++x) {
          const int32_t sx = x + ((lv * v1[2 * x] + 2048) >> 12);
          const int32_t sy = y + ((lv * v1[2 * x + 1] + 2048) >> 12);
          // Without a branch: a sample outside reads a pixel inside and is masked to 0, which
          // keeps scattered offsets from stalling on mispredictions.
          const uint32_t keep = 0u - static_cast<uint32_t>((static_cast<uint32_t>(sx) < inW) &
                                                           (static_cast<uint32_t>(sy) < inH));
          const intptr_t cx = static_cast<int32_t>(static_cast<uint32_t>(sx) & keep);
          const intptr_t cy = static_cast<int32_t>(static_cast<uint32_t>(sy) & keep);
          uint32_t pixel;
          std::memcpy(&pixel, in.pixels + cy * in.stride + cx * 4, 4);
          pixel &= keep;
          std::memcpy(dp + x * 4, &pixel, 4);
        }
      }
    });
    return kTransformDone;
  }
  for (int32_t y = 0; y < dst.height; ++y) {
    uint8_t* dp = dst.row(y);
    const int16_t* v1 = reinterpret_cast<const int16_t*>((oneMap ? *only : first).row(y));
    const int16_t* v2 = second ? reinterpret_cast<const int16_t*>(second->row(y)) : nullptr;
    for (int32_t x = 0; x < dst.width; ++x, dp += 4) {
      const int64_t ax = v1[2 * x], ay = v1[2 * x + 1];
      uint32_t pixel;
      if (oneMap && !bilinear) {
        pixel = nearestPixel(in, x + ((oneLevel * ax + 2048) >> 12),
                             y + ((oneLevel * ay + 2048) >> 12));
      } else if (oneMap) {
        const int64_t ex = oneLevel == 256 ? ax >> 1 : (ax * oneLevel * 128) >> 16;
        const int64_t ey = oneLevel == 256 ? ay >> 1 : (ay * oneLevel * 128) >> 16;
        pixel = bilinear8(in, int64_t{x} * 8 + ex, int64_t{y} * 8 + ey);
      } else if (!bilinear) {
        const int64_t ux = static_cast<int16_t>(ax & 0xFFFC),
                      uy = static_cast<int16_t>(ay & 0xFFFC);
        const int64_t ox = ((ux >> 2) + (((v2[2 * x] - ux) * L * 64) >> 16) + 2) >> 2;
        const int64_t oy = ((uy >> 2) + (((v2[2 * x + 1] - uy) * L * 64) >> 16) + 2) >> 2;
        pixel = nearestPixel(in, x + ox, y + oy);
      } else {
        const int64_t ux = static_cast<int16_t>(ax & 0xFFFE),
                      uy = static_cast<int16_t>(ay & 0xFFFE);
        const int64_t ex = (ux >> 1) + (((v2[2 * x] - ux) * L * 128) >> 16);
        const int64_t ey = (uy >> 1) + (((v2[2 * x + 1] - uy) * L * 128) >> 16);
        pixel = bilinear8(in, int64_t{x} * 8 + ex, int64_t{y} * 8 + ey);
      }
      std::memcpy(dp, &pixel, 4);
    }
  }
  return kTransformDone;
}

int horizontalGradation(const ImageView& dst, const ImageView& src, int32_t type, int32_t radius) {
  if ((type != 0 && type != 1) || !isValidEffectLevel(radius)) return kTransformBadOperand;
  if (src.mode != dst.mode || src.width != dst.width || src.height != dst.height)
    return kTransformIncompatible;
  if (!isColour32(dst.mode) || dst.width <= 0 || dst.height <= 0) return kTransformDone;
  if (radius == 0) {
    applyEffect(dst, src, 128, 0);
    return kTransformDone;
  }
  const int32_t r = std::min(radius, 255);
  const int32_t n = 2 * r + 1;
  const int32_t p = n < 64 ? 0 : n < 128 ? 1 : 2;
  const uint32_t q = (65539u / static_cast<uint32_t>(n)) & 0xFFFF;
  const int32_t width = dst.width;
  std::vector<uint8_t> scratch(static_cast<size_t>(width) * 4);
  // The row's pre-shifted samples with r + 1 padding samples on each side (0, or the end
  // pixels for type 1), so the sliding sum needs no bounds checks.
  const size_t pad = static_cast<size_t>(r) + 1;
#if defined(__SSE2__)
  // Rows are read before they are written, so a destination that is the source itself is
  // fine; any other overlap keeps the reference's row order.
  const bool sameRows = dst.pixels == src.pixels && dst.stride == src.stride;
  if (effectVectorsEnabled() && (sameRows || !viewsShareMemory(dst, src))) {
    if (effectVectors() == EffectVectors::Avx512)
      blurAvx512(dst, src, type, r, p, q);
    else if (effectVectors() == EffectVectors::Avx2)
      blurAvx2(dst, src, type, r, p, q);
    else
      blurVector(dst, src, type, r, p, q);
    return kTransformDone;
  }
#endif
  std::vector<uint16_t> ext((static_cast<size_t>(width) + 2 * pad) * 4);
  for (int32_t y = 0; y < dst.height; ++y) {
    const uint8_t* s = src.row(y);
    for (int lane = 0; lane < 4; ++lane) {
      const uint16_t first = type == 1 ? static_cast<uint16_t>(s[lane] >> p) : 0;
      const uint16_t last = type == 1 ? static_cast<uint16_t>(s[(width - 1) * 4 + lane] >> p) : 0;
      for (size_t i = 0; i < pad; ++i) {
        ext[i * 4 + lane] = first;
        ext[(pad + width + i) * 4 + lane] = last;
      }
    }
    for (size_t i = 0; i < static_cast<size_t>(width) * 4; ++i)
      ext[pad * 4 + i] = static_cast<uint16_t>(s[i] >> p);
    // ext index pad + x holds sample x: the window of x is pad + x - r .. pad + x + r.
    uint32_t sum[4] = {};
    for (size_t i = 1; i <= 2 * static_cast<size_t>(r) + 1; ++i)
      for (int lane = 0; lane < 4; ++lane) sum[lane] += ext[i * 4 + lane];
    const uint16_t* leave = ext.data() + 4;
    const uint16_t* enter = ext.data() + (2 * static_cast<size_t>(r) + 2) * 4;
    uint8_t* out = scratch.data();
    for (int32_t x = 0; x < width; ++x, leave += 4, enter += 4, out += 4)
      for (int lane = 0; lane < 4; ++lane) {
        out[lane] = static_cast<uint8_t>(std::min((((sum[lane] * q) >> 16) << p), 255u));
        sum[lane] = sum[lane] - leave[lane] + enter[lane];
      }
    std::memcpy(dst.row(y), scratch.data(), scratch.size());
  }
  return kTransformDone;
}

int stretchRectangle(const ImageView& dst, StretchRect out, const ImageView& src,
                     StretchRect reference, Filter filter) {
  if (out.width < 2 || out.height < 2 || reference.width < 2 || reference.height < 2)
    return kTransformBadOperand;
  if (src.mode != dst.mode) return kTransformIncompatible;
  if (!isColour32(dst.mode)) return kTransformDone;
  // The constant is 65540, not 65536: positions stay a hair inside the reference rectangle.
  const int32_t kx = truncToInt32(out.width * 65540.0 / reference.width);
  const int32_t ky = truncToInt32(out.height * 65540.0 / reference.height);
  if (kx <= 0 || ky <= 0) return kTransformDone;
  const Rect area = clipRect(out.x, out.y, out.width, out.height, dst);
  if (area.empty()) return kTransformNoOverlap;
  const int32_t wd = area.right - area.left + 1, hd = area.bottom - area.top + 1;

  auto axis = [](int32_t origin, int32_t refSize, int32_t outSize, int32_t k, int64_t& start,
                 int64_t& step) {
    const double stepPx = 65536.0 / k;
    const double centre = k < 65536 ? (stepPx - 1) / 2 : 0.0;
    const double first = origin + refSize / 2.0 - outSize / 2.0 * stepPx + centre;
    start = truncToInt32(first * 65536.0);
    step = truncToInt32(stepPx * 65536.0);
  };
  int64_t x0, sx, y0, sy;
  axis(reference.x, reference.width, wd, kx, x0, sx);
  axis(reference.y, reference.height, hd, ky, y0, sy);

  SourceSnapshot snap(dst, src);
  const ImageView in = snap.view();
  const ImageView target = dst.sub(area);
#if defined(__SSE2__)
  if (filter == Filter::Bilinear128 && effectVectorsEnabled()) {
    stretchBilinearVector(target, in, x0, sx, y0, sy, effectVectors() >= EffectVectors::Avx2);
    return kTransformDone;
  }
#endif
  int64_t y16 = y0;
  for (int32_t j = 0; j < hd; ++j, y16 += sy) {
    uint8_t* dp = target.row(j);
    int64_t x16 = x0;
    for (int32_t i = 0; i < wd; ++i, x16 += sx, dp += 4) {
      const uint32_t pixel = filter == Filter::Nearest ? nearestPixel(in, x16 >> 16, y16 >> 16)
                                                       : bilinear128(in, x16, y16);
      std::memcpy(dp, &pixel, 4);
    }
  }
  return kTransformDone;
}

int rotateZoom(const ImageView& dst, const ImageView& src, int32_t scale, int32_t angle,
               Filter filter) {
  return rotateZoomAbout(dst, src, scale, angle, src.width / 2.0, src.height / 2.0, filter);
}

int rotateZoomAbout(const ImageView& dst, const ImageView& src, int32_t scale, int32_t angle,
                    double cx, double cy, Filter filter) {
  if (scale == 0) return kTransformBadOperand;
  if (src.mode != dst.mode) return kTransformIncompatible;
  if (!isColour32(dst.mode) || dst.width <= 0 || dst.height <= 0) return kTransformDone;
  // Whole turns come off in integers so that large angles keep their precision.
  const double theta = (angle % (360 * 65536)) / 65536.0 * std::numbers::pi / 180.0;
  const double s = scale / 65536.0;
  const double c = std::cos(theta), n = std::sin(theta);
  const double hx = (dst.width - 1) / 2.0, hy = (dst.height - 1) / 2.0;
  const int64_t x0 = truncToInt32((cx + (c * -hx - n * -hy) / s) * 65536.0);
  const int64_t y0 = truncToInt32((cy + (n * -hx + c * -hy) / s) * 65536.0);
  const int64_t colX = truncToInt32(c / s * 65536.0), colY = truncToInt32(n / s * 65536.0);
  const int64_t rowX = truncToInt32(-n / s * 65536.0), rowY = truncToInt32(c / s * 65536.0);
  const int64_t limitX = int64_t{src.width} * 65536 - 1, limitY = int64_t{src.height} * 65536 - 1;

  SourceSnapshot snap(dst, src);
  const ImageView in = snap.view();
#if defined(__SSE2__)
  const RotateSteps steps{x0, y0, colX, colY, rowX, rowY};
  if (filter == Filter::Nearest && effectVectors() >= EffectVectors::Avx2 &&
      rotateLanesFit(dst, in, steps)) {
    rotateNearestAvx2(dst, in, steps);
    return kTransformDone;
  }
#endif
  int64_t rx = x0, ry = y0;
  for (int32_t j = 0; j < dst.height; ++j, rx += rowX, ry += rowY) {
    uint8_t* dp = dst.row(j);
    int64_t x = rx, y = ry;
    for (int32_t i = 0; i < dst.width; ++i, x += colX, y += colY, dp += 4) {
      uint32_t pixel = 0;
      if (x >= 0 && x <= limitX && y >= 0 && y <= limitY)
        pixel =
            filter == Filter::Nearest ? nearestPixel(in, x >> 16, y >> 16) : bilinear128(in, x, y);
      std::memcpy(dp, &pixel, 4);
    }
  }
  return kTransformDone;
}

int transferRectangle(const ImageView& dst, int32_t x, int32_t y, const ImageView& src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return kTransformDone;
  const Rect r = clipRect(sx, sy, width, height, src);
  if (r.empty()) return kTransformNoOverlap;
  const int result = blit(dst, x, y, src.sub(r), 128, 0);
  return result == kBlitDone ? kTransformDone : kTransformNoOverlap;
}

void grayscaleInto(const ImageView& dst, const ImageView& src) {
  if (dst.mode != kModeGray || !isColour32(src.mode)) return;
  const int32_t w = std::min(dst.width, src.width), h = std::min(dst.height, src.height);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* sp = src.row(y);
    uint8_t* dp = dst.row(y);
    for (int32_t x = 0; x < w; ++x) dp[x] = grayLevel(sp + 4 * x, src.mode);
  }
}

void invertGray(const ImageView& gray) {
  if (gray.mode != kModeGray) return;
  for (int32_t y = 0; y < gray.height; ++y) {
    uint8_t* p = gray.row(y);
    for (int32_t x = 0; x < gray.width; ++x) p[x] = static_cast<uint8_t>(255 - p[x]);
  }
}

void alphaFromGray(const ImageView& target, const ImageView& mask, int32_t dx, int32_t dy) {
  if (target.mode != kModeA8R8G8B8 || mask.mode != kModeGray) return;
  const int64_t left = std::max<int64_t>(0, -int64_t{dx});
  const int64_t top = std::max<int64_t>(0, -int64_t{dy});
  const int64_t right = std::min<int64_t>(target.width, int64_t{mask.width} - dx);
  const int64_t bottom = std::min<int64_t>(target.height, int64_t{mask.height} - dy);
  for (int64_t y = top; y < bottom; ++y) {
    uint8_t* tp = target.row(static_cast<int32_t>(y));
    const uint8_t* mp = mask.row(static_cast<int32_t>(y + dy));
    for (int64_t x = left; x < right; ++x)
      tp[x * 4 + 3] = static_cast<uint8_t>((tp[x * 4 + 3] * mp[x + dx]) >> 8);
  }
}

}  // namespace orv
