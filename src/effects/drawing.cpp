#include "effects/drawing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/parallel_rows.h"
#include "effects/effect_kernels.h"
#include "effects/effect_math.h"
#include "effects/effect_vectors.h"
#include "effects/sampling.h"
#include "graphics/blitter.h"

namespace orv {

namespace {

bool isColour32(int32_t mode) { return mode == kModeX8R8G8B8 || mode == kModeA8R8G8B8; }

// About the pixels of a chunk of rows the mosaic hands to one thread (whole block rows).
constexpr int32_t kMosaicChunkPixels = 32768;

// The side of a mosaic block for a block number over a w x h area: a block larger than the
// area is the same as one that just covers it.
int32_t mosaicBlockSide(int32_t blocks, int32_t w, int32_t h) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t{blocks} + 1, std::max(w, h)));
}

int32_t commonWidth(const ImageView& a, const ImageView& b) { return std::min(a.width, b.width); }
int32_t commonHeight(const ImageView& a, const ImageView& b) {
  return std::min(a.height, b.height);
}

// Calls f(dstPixel, srcPixel) over the common part of two 32-bit views.
template <typename F>
void eachPair(const ImageView& dst, const ImageView& src, F f) {
  const int32_t w = commonWidth(dst, src), h = commonHeight(dst, src);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = dst.row(y);
    const uint8_t* s = src.row(y);
    for (int32_t x = 0; x < w; ++x, d += 4, s += 4) f(d, s);
  }
}

// Levels, ratios and transparencies outside 0..256 are taken as the nearest end, so the lane
// arithmetic cannot overflow whatever a caller passes.
int32_t clampLevel(int32_t v) { return std::clamp(v, 0, 256); }

uint8_t channel(uint32_t colour, int lane) { return static_cast<uint8_t>(colour >> (8 * lane)); }

// Where a sample lies in the wrapped source buffer: the byte offset from the buffer's first
// pixel moved by whole buffer sizes into 0..size-1; null for an address in row padding.
const uint8_t* wrappedSample(const ImageView& buffer, int64_t offset) {
  const int64_t size = int64_t{buffer.height} * buffer.stride;
  offset %= size;
  if (offset < 0) offset += size;
  if (offset % buffer.stride + buffer.bpp > int64_t{buffer.width} * buffer.bpp) return nullptr;
  return buffer.pixels + offset;
}

// The ripple loop: calls blend(dstPixel, sample) for every pixel of the destination.
template <typename F>
int rippleLoop(const ImageView& dst, const ImageView& src, const ImageView& buffer,
               const ImageView& map, RippleValues ripple, F blend) {
  if (map.mode != kModeVectorDistance || map.width != dst.width || map.height != dst.height)
    return kDrawMapDoesNotFit;
  const int32_t w = commonWidth(dst, src), h = commonHeight(dst, src);
  if (w <= 0 || h <= 0 || buffer.height <= 0 || buffer.stride <= 0) return kDrawDone;
  const int64_t base = src.pixels - buffer.pixels;
  const uint32_t zero = 0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = dst.row(y);
    for (int32_t x = 0; x < w; ++x, d += 4) {
      int16_t entry[3];
      std::memcpy(entry, map.at(x, y), sizeof entry);
      // A distance the caller sampled no value for moves nothing.
      int32_t wave = 0;
      if (entry[2] >= 0 && static_cast<uint32_t>(entry[2]) < ripple.count)
        wave = static_cast<int16_t>(ripple.values[entry[2]] & 0xFFFF);
      const int64_t ox = (int64_t{entry[0]} * wave) >> 16, oy = (int64_t{entry[1]} * wave) >> 16;
      const uint8_t* s = wrappedSample(
          buffer, base + int64_t{y} * src.stride + int64_t{x} * 4 + ox * 4 + oy * src.stride);
      blend(d, s ? s : reinterpret_cast<const uint8_t*>(&zero));
    }
  }
  return kDrawDone;
}

}  // namespace

int twoPictureMix(const ImageView& dst, const ImageView& p, const ImageView& q, int32_t ratio,
                  int32_t transparency) {
  if (dst.mode != kModeX8R8G8B8) return kDrawTargetNotX8;
  if (p.mode != kModeA8R8G8B8 || q.mode != kModeA8R8G8B8) return kDrawPictureNotAlpha;
  const int32_t w = std::min(commonWidth(dst, p), q.width);
  const int32_t h = std::min(commonHeight(dst, p), q.height);
  ratio = clampLevel(ratio);
  const int32_t fade = 256 - clampLevel(transparency);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = dst.row(y);
    const uint8_t* pp = p.row(y);
    const uint8_t* qp = q.row(y);
    for (int32_t x = 0; x < w; ++x, d += 4, pp += 4, qp += 4) {
      const int32_t kp = (pp[3] * fade) >> 8, kq = (qp[3] * fade) >> 8;
      int32_t m[4];
      for (int lane = 0; lane < 4; ++lane) {
        const int32_t a = lane == 3 ? kp : (pp[lane] * kp) >> 8;
        const int32_t b = lane == 3 ? kq : (qp[lane] * kq) >> 8;
        m[lane] = a + (((b - a) * ratio) >> 8);
      }
      if (m[3] == 0) continue;
      for (int lane = 0; lane < 3; ++lane)
        d[lane] = saturate8(m[lane] + ((d[lane] * (256 - m[3])) >> 8));
      d[3] = 0;
    }
  }
  return kDrawDone;
}

int rippleDraw(const ImageView& dst, const ImageView& src, const ImageView& buffer,
               const ImageView& map, RippleValues ripple) {
  if (map.mode != kModeVectorDistance || map.width != dst.width || map.height != dst.height)
    return kDrawMapDoesNotFit;
  if (dst.mode != src.mode || !isColour32(dst.mode)) return kDrawModesDiffer;
  return rippleLoop(dst, src, buffer, map, ripple,
                    [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 4); });
}

int rippleDrawTransparent(const ImageView& dst, const ImageView& src, const ImageView& buffer,
                          const ImageView& map, RippleValues ripple, int32_t transparency) {
  if (map.mode != kModeVectorDistance || map.width != dst.width || map.height != dst.height)
    return kDrawMapDoesNotFit;
  if (dst.mode != kModeX8R8G8B8) return kDrawTargetNotOpaque;
  if (!isColour32(src.mode)) return kDrawModesDiffer;
  const int32_t t = clampLevel(transparency);
  if (src.mode == kModeX8R8G8B8)
    return rippleLoop(dst, src, buffer, map, ripple, [t](uint8_t* d, const uint8_t* s) {
      for (int lane = 0; lane < 3; ++lane)
        d[lane] = saturate8(s[lane] + (((d[lane] - s[lane]) * 16 * 16 * t) >> 16));
      d[3] = s[3];
    });
  return rippleLoop(dst, src, buffer, map, ripple, [t](uint8_t* d, const uint8_t* s) {
    if (s[3] == 0) return;
    const int32_t k = (s[3] * (256 - t)) >> 8;
    for (int lane = 0; lane < 3; ++lane)
      d[lane] = saturate8(d[lane] + (((s[lane] - d[lane]) * 16 * 16 * k) >> 16));
  });
}

namespace {

// Lays out a block row's colours: each block of n pixels of `out` takes the source row's
// pixel at the block's start.
void blockColours(uint8_t* out, const uint8_t* sourceRow, int32_t w, int32_t n) {
  if (n == 2 || n == 3) {
    int32_t x = 0;
#if defined(__SSE2__)
    auto load = [&](int32_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sourceRow + at * 4));
    };
    auto store = [&](int32_t at, __m128i v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at * 4), v);
    };
    if (n == 2) {
      for (; x + 4 <= w; x += 4) store(x, _mm_shuffle_epi32(load(x), _MM_SHUFFLE(2, 2, 0, 0)));
    } else {
      // Twelve pixels, four blocks, from the pixels 0, 3, 6 and 9.
      for (; x + 12 <= w; x += 12) {
        store(x, _mm_shuffle_epi32(load(x), _MM_SHUFFLE(3, 0, 0, 0)));
        store(x + 4, _mm_shuffle_epi32(load(x + 3), _MM_SHUFFLE(3, 3, 0, 0)));
        store(x + 8, _mm_shuffle_epi32(load(x + 6), _MM_SHUFFLE(3, 3, 3, 0)));
      }
    }
#endif
    for (; x < w; ++x) std::memcpy(out + x * 4, sourceRow + (x - x % n) * 4, 4);
    return;
  }
  for (int32_t bx = 0; bx < w; bx += n) {
    const int32_t end = std::min(w - bx, n);
    uint8_t* o = out + static_cast<size_t>(bx) * 4;
    uint32_t value;
    std::memcpy(&value, sourceRow + static_cast<size_t>(bx) * 4, 4);
    int32_t i = 0;
#if defined(__SSE2__)
    if (end >= 4) {
      const __m128i v = _mm_set1_epi32(static_cast<int32_t>(value));
      for (; i + 4 <= end; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i * 4), v);
      // The last few by one store that overlaps the ones before.
      if (i < end) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (end - 4) * 4), v);
      continue;
    }
#endif
    for (; i < end; ++i) std::memcpy(o + i * 4, &value, 4);
  }
}

// A block row's colours c weighed for a blend with transparency t (1..255): m = c (256 - t) per
// byte. The AVX2 and AVX-512 kernels lay out and read their steps alike; the rest of the row is
// in byte order.
void weighColours(uint16_t* m, const uint8_t* c, int32_t w, int32_t t, EffectVectors set) {
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  size_t b = 0;
#if defined(__SSE2__)
  if (set == EffectVectors::Avx512)
    b = static_cast<size_t>(mosaicWeighAvx512(m, c, w, t)) * 4;
  else if (set == EffectVectors::Avx2)
    b = static_cast<size_t>(mosaicWeighAvx2(m, c, w, t)) * 4;
  const __m128i zero = _mm_setzero_si128();
  const __m128i uv = _mm_set1_epi16(static_cast<int16_t>(256 - t));
  for (; b + 16 <= rowBytes; b += 16) {
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m + b),
                     _mm_mullo_epi16(_mm_unpacklo_epi8(cv, zero), uv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m + b + 8),
                     _mm_mullo_epi16(_mm_unpackhi_epi8(cv, zero), uv));
  }
#else
  (void)set;
#endif
  for (; b < rowBytes; ++b) m[b] = static_cast<uint16_t>(c[b] * (256 - t));
}

// A row s blended towards its weighed block colours into d: d = (m + s t) >> 8 per byte (s may
// be d itself).
void blendWeighedRow(uint8_t* d, const uint8_t* s, const uint16_t* m, int32_t w, int32_t t,
                     EffectVectors set) {
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  size_t i = 0;
#if defined(__SSE2__)
  if (set == EffectVectors::Avx512)
    i = static_cast<size_t>(mosaicRowBlendAvx512(d, s, m, w, t)) * 4;
  else if (set == EffectVectors::Avx2)
    i = static_cast<size_t>(mosaicRowBlendAvx2(d, s, m, w, t)) * 4;
  const __m128i zero = _mm_setzero_si128();
  const __m128i tv = _mm_set1_epi16(static_cast<int16_t>(t));
  for (; i + 16 <= rowBytes; i += 16) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lo = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), tv));
    const __m128i hi = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i + 8)),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), tv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
#else
  (void)set;
#endif
  for (; i < rowBytes; ++i) d[i] = static_cast<uint8_t>((m[i] + s[i] * t) >> 8);
}

// The mosaic of small blocks, where the work per block would outweigh the work per pixel: each
// block row's colours are laid out once as a row (every pixel the first pixel of its block), and
// for a blend weighed once, so that the rows are copied or blended whole.
void mosaicSmallBlocks(const ImageView& dst, const ImageView& src, int32_t w, int32_t h, int32_t n,
                       int32_t t, int32_t rowBegin) {
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  const EffectVectors set = effectVectors();
  std::vector<uint8_t> colours(t > 0 ? rowBytes : 0);
  std::vector<uint16_t> weighed(t > 0 ? rowBytes : 0);
  for (int32_t top = rowBegin; top < h; top += n) {
    const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{top} + n, h));
    // Without blending the colours are the block row's first row.
    uint8_t* c = t > 0 ? colours.data() : dst.row(top);
    blockColours(c, src.row(top), w, n);
    if (t <= 0) {
      for (int32_t y = top + 1; y < bottom; ++y) std::memcpy(dst.row(y), c, rowBytes);
      continue;
    }
    weighColours(weighed.data(), c, w, t, set);
    for (int32_t y = top; y < bottom; ++y)
      blendWeighedRow(dst.row(y), dst.row(y), weighed.data(), w, t, set);
  }
}

// The mosaic without per-lane work, for a source apart from the destination (in place, the
// reference reads block pixels it has already blended). With k = 256 t the blend m + (((d - m) k)
// >> 16) is m + floor((d - m) t / 256) = (m (256 - t) + d t) >> 8, whose terms are all unsigned and
// at most 255 * 256, so a 16-bit lane holds it. Without blending, the rows of a block row after its
// first are copies of the first. Draws the rows from rowBegin, the first of a block row, up to h.
void mosaicFast(const ImageView& dst, const ImageView& src, int32_t w, int32_t h, int32_t n,
                int32_t t, int32_t rowBegin) {
  if (n < 64) {
    mosaicSmallBlocks(dst, src, w, h, n, t, rowBegin);
    return;
  }
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  const bool avx2 = effectVectors() >= EffectVectors::Avx2;
  for (int32_t y = rowBegin; y < h; ++y) {
    uint8_t* d = dst.row(y);
    if (t <= 0 && y % n != 0) {
      std::memcpy(d, dst.row(y - y % n), rowBytes);
      continue;
    }
    const uint8_t* blockRow = src.row(y - y % n);
    for (int32_t bx = 0; bx < w; bx += n) {
      const uint8_t* m = blockRow + static_cast<intptr_t>(bx) * 4;
      const int32_t end = std::min(w - bx, n);
      uint32_t value;
      std::memcpy(&value, m, 4);
      if (t <= 0) {
        for (int32_t i = 0; i < end; ++i, d += 4) std::memcpy(d, &value, 4);
        continue;
      }
      int32_t i = 0;
#if defined(__SSE2__)
      if (avx2) {
        i = mosaicBlendAvx2(d, value, end, t);
        d += i * 4;
      }
      const __m128i zero = _mm_setzero_si128();
      const __m128i tv = _mm_set1_epi16(static_cast<int16_t>(t));
      const __m128i base =
          _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(value)), zero),
                          _mm_set1_epi16(static_cast<int16_t>(256 - t)));
      for (; i + 4 <= end; i += 4, d += 16) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(base, _mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), tv)), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(base, _mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), tv)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
      }
#endif
      for (; i < end; ++i, d += 4)
        for (int lane = 0; lane < 4; ++lane)
          d[lane] = static_cast<uint8_t>((m[lane] * (256 - t) + d[lane] * t) >> 8);
    }
  }
}

}  // namespace

int mosaic(const ImageView& dst, const ImageView& src, int32_t blocks, int32_t transparency) {
  if (dst.mode != src.mode || !isColour32(dst.mode)) return kDrawModesDiffer;
  const int32_t t = transparency;
  if (t >= 256) return kDrawDone;
  if (blocks <= 0) {
    applyEffect(dst, src, 1, std::max(t, 0));
    return kDrawDone;
  }
  const int32_t w = commonWidth(dst, src), h = commonHeight(dst, src);
  if (w <= 0 || h <= 0) return kDrawDone;
  const int32_t n = mosaicBlockSide(blocks, w, h);
  // Below zero is the same as zero: the mosaic replaces the destination.
  const int32_t k = 16 * 16 * std::max(t, 0);
  if (effectVectorsEnabled() && !viewsShareMemory(dst, src)) {
    // Chunks of whole block rows to the row workers: each block row reads its own source row
    // and writes its own rows only.
    const int32_t chunk = static_cast<int32_t>(
        std::min<int64_t>((int64_t{rowsForPixels(w, kMosaicChunkPixels)} + n - 1) / n * n, h));
    parallelRows(h, chunk,
                 [&](int32_t begin, int32_t end) { mosaicFast(dst, src, w, end, n, t, begin); });
    return kDrawDone;
  }
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = dst.row(y);
    const uint8_t* blockRow = src.row(y - y % n);
    for (int32_t bx = 0; bx < w; bx += n) {
      const uint8_t* m = blockRow + static_cast<intptr_t>(bx) * 4;
      const int32_t end = std::min(w - bx, n);
      if (t <= 0) {
        uint32_t value;
        std::memcpy(&value, m, 4);
        for (int32_t i = 0; i < end; ++i, d += 4) std::memcpy(d, &value, 4);
        continue;
      }
      for (int32_t i = 0; i < end; ++i, d += 4)
        for (int lane = 0; lane < 4; ++lane)
          d[lane] = saturate8(m[lane] + (((d[lane] - m[lane]) * k) >> 16));
    }
  }
  return kDrawDone;
}

void mosaicOver(const ImageView& dst, const ImageView& back, int32_t backBlocks,
                const ImageView& front, int32_t frontBlocks, int32_t transparency) {
  const int32_t t = transparency, w = dst.width, h = dst.height;
  auto alike = [&](const ImageView& v) {
    return v.mode == dst.mode && v.width == w && v.height == h && !viewsShareMemory(v, dst);
  };
  if (!effectVectorsEnabled() || !isColour32(dst.mode) || !alike(back) || !alike(front) ||
      backBlocks <= 0 || frontBlocks <= 0 || t <= 0 || t >= 256 || w <= 0 || h <= 0) {
    mosaic(dst, back, backBlocks, 0);
    mosaic(dst, front, frontBlocks, t);
    return;
  }
  // Each row is the back mosaic's colours blended towards the front mosaic's, written once.
  const int32_t nb = mosaicBlockSide(backBlocks, w, h), nf = mosaicBlockSide(frontBlocks, w, h);
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  const EffectVectors set = effectVectors();
  parallelRows(h, rowsForPixels(w, kMosaicChunkPixels), [&](int32_t begin, int32_t end) {
    std::vector<uint8_t> backColours(rowBytes), frontColours(rowBytes);
    std::vector<uint16_t> weighed(rowBytes);
    int32_t backTop = -1, frontTop = -1;
    for (int32_t y = begin; y < end; ++y) {
      if (y - y % nb != backTop) {
        backTop = y - y % nb;
        blockColours(backColours.data(), back.row(backTop), w, nb);
      }
      if (y - y % nf != frontTop) {
        frontTop = y - y % nf;
        blockColours(frontColours.data(), front.row(frontTop), w, nf);
        weighColours(weighed.data(), frontColours.data(), w, t, set);
      }
      blendWeighedRow(dst.row(y), backColours.data(), weighed.data(), w, t, set);
    }
  });
}

void darkenFilter(const ImageView& dst, const ImageView& src, int32_t level) {
  level = clampLevel(level);
  if (dst.mode != kModeX8R8G8B8 || src.mode != kModeX8R8G8B8) return;
  eachPair(dst, src, [level](uint8_t* d, const uint8_t* s) {
    for (int lane = 0; lane < 3; ++lane) d[lane] = saturate8((s[lane] * (256 - level)) >> 8);
    d[3] = 0;
  });
}

void colourBlendFilter(const ImageView& dst, const ImageView& src, uint32_t colour, int32_t level) {
  const int32_t L = clampLevel(level);
  if (dst.mode == kModeX8R8G8B8 && src.mode == kModeX8R8G8B8) {
    if ((colour & 0xFFFFFF) == 0) return darkenFilter(dst, src, level);
    eachPair(dst, src, [&](uint8_t* d, const uint8_t* s) {
      for (int lane = 0; lane < 3; ++lane)
        d[lane] = saturate8(((s[lane] * (256 - L)) >> 8) + ((channel(colour, lane) * L) >> 8));
      d[3] = 0;
    });
    return;
  }
  if (dst.mode != kModeX1R5G5B5 || src.mode != kModeX1R5G5B5) return;
  const int32_t fields[3] = {static_cast<int32_t>((colour >> 3) & 0x1F),
                             static_cast<int32_t>((colour >> 6) & 0x3E0),
                             static_cast<int32_t>((colour >> 9) & 0x7C00)};
  const int32_t masks[3] = {0x1F, 0x3E0, 0x7C00};
  const int32_t w = commonWidth(dst, src), h = commonHeight(dst, src);
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* d = reinterpret_cast<uint16_t*>(dst.row(y));
    const uint16_t* s = reinterpret_cast<const uint16_t*>(src.row(y));
    for (int32_t x = 0; x < w; ++x) {
      int32_t out = 0;
      for (int f = 0; f < 3; ++f)
        out |= (((s[x] & masks[f]) * (256 - L) + fields[f] * L) >> 8) & masks[f];
      d[x] = static_cast<uint16_t>(out);
    }
  }
}

void addColourFilter(const ImageView& dst, const ImageView& src, uint32_t colour, int32_t level) {
  level = clampLevel(level);
  if (dst.mode != kModeX8R8G8B8 || src.mode != kModeX8R8G8B8) return;
  if ((colour & 0xFFFFFF) == 0) return darkenFilter(dst, src, level);
  eachPair(dst, src, [&](uint8_t* d, const uint8_t* s) {
    for (int lane = 0; lane < 3; ++lane)
      d[lane] = saturate8(s[lane] + ((channel(colour, lane) * level) >> 8));
    d[3] = s[3];
  });
}

void xorColourFilter(const ImageView& dst, const ImageView& src, uint32_t colour, int32_t level) {
  level = clampLevel(level);
  if (dst.mode != src.mode || !isColour32(dst.mode)) return;
  const int32_t half = level >> 1;
  eachPair(dst, src, [&](uint8_t* d, const uint8_t* s) {
    for (int lane = 0; lane < 3; ++lane) {
      const int32_t x = s[lane] ^ channel(colour, lane);
      d[lane] = saturate8(s[lane] + (((x - s[lane]) * half) >> 7));
    }
    d[3] = s[3];
  });
}

void monotoneFilter(const ImageView& dst, const ImageView& src, uint32_t colour, int32_t level) {
  level = clampLevel(level);
  if (dst.mode != src.mode || !isColour32(dst.mode)) return;
  int32_t tone[128][3];
  for (int32_t g = 0; g < 128; ++g) {
    int32_t e = static_cast<int16_t>(static_cast<uint16_t>(level * (g + 1)));
    if (level * (g + 1) == 32768) e = 32767;
    for (int lane = 0; lane < 3; ++lane) tone[g][lane] = ((e * channel(colour, lane)) >> 16) << 1;
  }
  eachPair(dst, src, [&](uint8_t* d, const uint8_t* s) {
    const int32_t g = (28 * s[0] + 151 * s[1] + 77 * s[2]) >> 9;
    for (int lane = 0; lane < 3; ++lane)
      d[lane] = saturate8(((s[lane] * (256 - level)) >> 8) + tone[g][lane]);
    d[3] = 0;
  });
}

void maskedColourFilter(const ImageView& dst, const ImageView& mask, uint32_t colour,
                        int32_t softness, int32_t level) {
  if (dst.mode != kModeX8R8G8B8 || mask.mode != kModeGray) return;
  // In 64 bits the rule is exact over the whole softness range.
  const int32_t c = std::clamp(softness, 0, 31);
  const int64_t k = 256 - int64_t{level} * ((int64_t{1} << c) + 1);
  const int32_t w = commonWidth(dst, mask), h = commonHeight(dst, mask);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = dst.row(y);
    const uint8_t* m = mask.row(y);
    for (int32_t x = 0; x < w; ++x, d += 4) {
      const int64_t u = (int64_t{m[x]} << c) + k;
      if (u >= 256) continue;
      if (u <= 0) {
        std::memcpy(d, &colour, 4);
        continue;
      }
      const int32_t half = static_cast<int32_t>(u >> 1);
      for (int lane = 0; lane < 3; ++lane) {
        const int32_t cc = channel(colour, lane);
        d[lane] = saturate8(cc + (((d[lane] - cc) * half) >> 7));
      }
      d[3] = 0;
    }
  }
}

int grayscaleCombine(const ImageView& target, const ImageView& picture, const ImageView& mask) {
  if (mask.mode != kModeGray) return kDrawMaskNotGray;
  if (target.mode != kModeA8R8G8B8 || !isColour32(picture.mode)) return kDrawDone;
  const int32_t w = std::min(commonWidth(target, picture), mask.width);
  const int32_t h = std::min(commonHeight(target, picture), mask.height);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* t = target.row(y);
    const uint8_t* p = picture.row(y);
    const uint8_t* m = mask.row(y);
    for (int32_t x = 0; x < w; ++x, t += 4, p += 4) {
      const uint8_t alpha =
          picture.mode == kModeA8R8G8B8 ? static_cast<uint8_t>((p[3] * m[x]) >> 8) : m[x];
      t[0] = p[0];
      t[1] = p[1];
      t[2] = p[2];
      t[3] = alpha;
    }
  }
  return kDrawDone;
}

}  // namespace orv
