// The AVX-512 versions of the hot effect kernels, compiled for AVX-512F/BW through a target
// pragma and called only when the processor reports both. Standard and shared headers come
// first so that none of their inline functions is compiled for AVX-512 here (the linker could
// keep that copy for the whole program).

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/effect_kernels.h"
#include "graphics/image_view.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
// GCC 12 takes the deliberately undefined registers inside its own AVX-512 intrinsics (the
// unused source of an unmasked operation) for uninitialised reads of ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace orv {

namespace {

// Rows of the blur; the shifts by p are left out where p is 0 (every radius below 32).
template <bool kShifted>
void blurRows(const ImageView& dst, const ImageView& src, int32_t type, int32_t r, int32_t p,
              uint32_t q) {
  // Sixteen pixels of a row per step. The window sum of x is the one of x - 1 plus sample
  // x + r less sample x - r - 1, so the sums are a running total of those differences, kept in
  // wrapping 16-bit lanes, one per channel (every window sum fits 16 bits, so they end exact).
  // Interleaving the entering and leaving bytes lets one multiply-add per two pixels take their
  // differences; the running total then goes across the two pixels of a 64-bit lane pair, the
  // four of a quarter and the four quarters. A block's carry grows by the block's own total,
  // so the next block does not wait for this one's sums.
  //
  // Samples outside the row come from a padded copy of it (r + 1 end pixels or zeros on each
  // side). When the destination is another picture, the blocks whose samples all lie inside
  // the row read the source directly and the copy is needed only near the ends; in place the
  // row is copied whole before it is written.
  constexpr size_t kBlock = 16;
  const BlurRowPlan plan(dst, src, type, r, p, kBlock);
  const int32_t width = plan.width;
  const size_t span = plan.span, blocks = plan.blocks, pad = plan.pad, x0 = plan.x0, x1 = plan.x1;
  std::vector<uint8_t> padded(plan.rowBytes(), 0);
  const uint8_t* e = padded.data();
  const __m512i qv = _mm512_set1_epi16(static_cast<int16_t>(q));
  // Per byte pair: the entering sample times 1 plus the leaving one times -1.
  const __m512i plusMinus = _mm512_set1_epi16(static_cast<int16_t>(0xFF01));
  const __m512i keptBits = _mm512_set1_epi8(static_cast<char>(0xFF >> p));
  const __m128i shift = _mm_cvtsi32_si128(p);
  // The lanes of the last block that lie inside the row.
  const __mmask16 last = static_cast<__mmask16>(0xFFFFu >> (blocks - width));
  for (int32_t y = 0; y < dst.height; ++y) {
    const uint8_t* s = src.row(y);
    uint8_t* d = dst.row(y);
    // The window sum of pixel -1, one channel per 16-bit lane.
    __m512i carry = _mm512_set1_epi64(static_cast<int64_t>(plan.prepare(s, padded.data())));
    // Sixteen pixels from the samples entering and leaving.
    auto block = [&](size_t x, __m512i en, __m512i lv) {
      if constexpr (kShifted) {
        en = _mm512_and_si512(_mm512_srl_epi16(en, shift), keptBits);
        lv = _mm512_and_si512(_mm512_srl_epi16(lv, shift), keptBits);
      }
      // Differences of pixels 0 and 1 (low) and 2 and 3 (high) of each quarter.
      __m512i low = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(en, lv), plusMinus);
      __m512i high = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(en, lv), plusMinus);
      low = _mm512_add_epi16(low, _mm512_bslli_epi128(low, 8));
      high = _mm512_add_epi16(high, _mm512_bslli_epi128(high, 8));
      high = _mm512_add_epi16(high, _mm512_unpackhi_epi64(low, low));
      // The totals of the quarters before into each quarter.
      const __m512i quarter = _mm512_unpackhi_epi64(high, high);
      const __m512i before = _mm512_add_epi16(
          _mm512_maskz_shuffle_i64x2(0xFC, quarter, quarter, _MM_SHUFFLE(2, 1, 0, 0)),
          _mm512_add_epi16(
              _mm512_maskz_shuffle_i64x2(0xF0, quarter, quarter, _MM_SHUFFLE(1, 0, 0, 0)),
              _mm512_maskz_shuffle_i64x2(0xC0, quarter, quarter, _MM_SHUFFLE(0, 0, 0, 0))));
      low = _mm512_add_epi16(low, before);
      high = _mm512_add_epi16(high, before);
      // The running total at each quarter's end, in both its 64-bit lanes.
      const __m512i total = _mm512_add_epi16(quarter, before);
      const __m512i sumLow = _mm512_add_epi16(low, carry), sumHigh = _mm512_add_epi16(high, carry);
      carry = _mm512_add_epi16(carry, _mm512_shuffle_i64x2(total, total, _MM_SHUFFLE(3, 3, 3, 3)));
      // Each average is at most 255 >> p before the shift back, so it fits its byte.
      __m512i avgLow = _mm512_mulhi_epu16(sumLow, qv), avgHigh = _mm512_mulhi_epu16(sumHigh, qv);
      if constexpr (kShifted) {
        avgLow = _mm512_sll_epi16(avgLow, shift);
        avgHigh = _mm512_sll_epi16(avgHigh, shift);
      }
      const __m512i bytes = _mm512_packus_epi16(avgLow, avgHigh);
      // In place the row was copied whole before, so writing over the source is fine; the
      // last block, which may pass the row's end, writes only the pixels inside it.
      if (x + kBlock <= static_cast<size_t>(width))
        _mm512_storeu_si512(d + x * 4, bytes);
      else
        _mm512_mask_storeu_epi32(d + x * 4, last, bytes);
    };
    for (size_t x = 0; x < x0; x += kBlock)
      block(x, _mm512_loadu_si512(e + (x + span) * 4), _mm512_loadu_si512(e + x * 4));
    for (size_t x = x0; x < x1; x += kBlock)
      block(x, _mm512_loadu_si512(s + (x + static_cast<size_t>(r)) * 4),
            _mm512_loadu_si512(s + (x - pad) * 4));
    for (size_t x = x1; x < blocks; x += kBlock)
      block(x, _mm512_loadu_si512(e + (x + span) * 4), _mm512_loadu_si512(e + x * 4));
  }
}

}  // namespace

void blurAvx512(const ImageView& dst, const ImageView& src, int32_t type, int32_t r, int32_t p,
                uint32_t q) {
  if (p == 0)
    blurRows<false>(dst, src, type, r, p, q);
  else
    blurRows<true>(dst, src, type, r, p, q);
}

namespace {

// One block of the warp into o: the samples of the positions s (y << 16 | x in 16-bit halves)
// for the given lanes; lanes outside the source are 0, lanes not given are left alone. Unlike
// the AVX2 kernel, no spare row: here the gather and the permute do not stall on the stores.
// The source as the warp reads it, in locals (stores through byte pointers would otherwise
// make the compiler read a view's fields again after each one).
struct WarpSource {
  const uint8_t* pixels;
  size_t stride;
  uint32_t height;
  int32_t lastStart;  // the last column 32 pixels can start from (negative: none)
};

template <bool kWhole>
inline void warpBlock(uint8_t* o, __m512i s, __mmask16 lanes, const WarpSource& in, __m512i limit,
                      __m512i strideMul) {
  // Lane t of the 32 pixels from 8 before the first sample; t is below 32 only for samples on
  // its row within them (whatever the other halves hold, a 32-bit difference below 32 needs
  // equal rows, as no column difference comes near 2^16 - 32).
  const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(s)));
  const __m512i t = _mm512_sub_epi32(s, _mm512_set1_epi32(static_cast<int32_t>(first - 8)));
  const int32_t from = static_cast<int32_t>(first & 0xFFFF) - 8;
  const bool windowInside = (first >> 16) < in.height && from >= 0 && from <= in.lastStart;
  const __m512i window = _mm512_set1_epi32(32);
  if constexpr (kWhole) {
    // All sixteen in a window inside the source: all inside, nothing to mask.
    if (windowInside && _mm512_cmplt_epu32_mask(t, window) == 0xFFFF) {
      const uint8_t* row = in.pixels + (first >> 16) * in.stride + static_cast<uint32_t>(from) * 4;
      _mm512_storeu_si512(
          o, _mm512_permutex2var_epi32(_mm512_loadu_si512(row), t, _mm512_loadu_si512(row + 64)));
      return;
    }
    // Else, with a gentle slope, often on the rows of the first and of the last sample.
    const uint32_t last =
        static_cast<uint32_t>(_mm_extract_epi32(_mm512_extracti32x4_epi32(s, 3), 3));
    const __m512i u = _mm512_sub_epi32(s, _mm512_set1_epi32(static_cast<int32_t>(last - 24)));
    const int32_t to = static_cast<int32_t>(last & 0xFFFF) - 24;
    if (windowInside && (last >> 16) < in.height && to >= 0 && to <= in.lastStart) {
      const __mmask16 onLast = _mm512_cmplt_epu32_mask(u, window);
      if ((_mm512_cmplt_epu32_mask(t, window) | onLast) == 0xFFFF) {
        const uint8_t* row =
            in.pixels + (first >> 16) * in.stride + static_cast<uint32_t>(from) * 4;
        const uint8_t* other = in.pixels + (last >> 16) * in.stride + static_cast<uint32_t>(to) * 4;
        const __m512i near =
            _mm512_permutex2var_epi32(_mm512_loadu_si512(row), t, _mm512_loadu_si512(row + 64));
        const __m512i far =
            _mm512_permutex2var_epi32(_mm512_loadu_si512(other), u, _mm512_loadu_si512(other + 64));
        _mm512_storeu_si512(o, _mm512_mask_mov_epi32(near, onLast, far));
        return;
      }
    }
  }
  // Both halves below their limits as unsigned values: inside the source.
  const __m512i halves = _mm512_movm_epi16(_mm512_cmplt_epu16_mask(s, limit));
  const __m512i ones = _mm512_set1_epi32(-1);
  const __mmask16 inside = kWhole ? _mm512_cmpeq_epi32_mask(halves, ones)
                                  : _mm512_mask_cmpeq_epi32_mask(lanes, halves, ones);
  __m512i out;
  if (windowInside && _mm512_mask_cmplt_epu32_mask(inside, t, window) == inside) {
    const uint8_t* row = in.pixels + (first >> 16) * in.stride + static_cast<uint32_t>(from) * 4;
    out = _mm512_maskz_permutex2var_epi32(inside, _mm512_loadu_si512(row), t,
                                          _mm512_loadu_si512(row + 64));
  } else {
    out = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), inside,
                                      _mm512_madd_epi16(s, strideMul), in.pixels, 4);
  }
  if constexpr (kWhole)
    _mm512_storeu_si512(o, out);
  else
    _mm512_mask_storeu_epi32(o, lanes, out);
}

}  // namespace

namespace {

// ((b - u) * k) >> 16 in 16-bit lanes, for map words b and u and a k below 2^15. Where b - u
// fits 16 bits, in every lane unless vectors are over a thousand pixels long, one multiply
// gives it; the difference wraps only where b and u differ in sign and it differs from b in
// sign. Otherwise the product needs 32 bits: the difference of the high halves of b * k and
// u * k, less one where the low halves borrow.
inline __m512i blendHigh(__m512i b, __m512i u, __m512i k) {
  const __m512i d = _mm512_sub_epi16(b, u);
  const __m512i wrapped = _mm512_ternarylogic_epi32(b, u, d, 0x18);  // (b ^ u) & (b ^ d)
  if (!_mm512_test_epi16_mask(wrapped, _mm512_set1_epi16(static_cast<int16_t>(0x8000))))
    return _mm512_mulhi_epi16(d, k);
  const __m512i blend = _mm512_sub_epi16(_mm512_mulhi_epi16(b, k), _mm512_mulhi_epi16(u, k));
  const __mmask32 borrow =
      _mm512_cmplt_epu16_mask(_mm512_mullo_epi16(b, k), _mm512_mullo_epi16(u, k));
  return _mm512_mask_sub_epi16(blend, borrow, blend, _mm512_set1_epi16(1));
}

// The two-map nearest offsets in whole pixels, both components of 16 map word pairs at once in
// 16-bit lanes: u := a with the two low bits cleared, (u / 4 + (((b - u) * level * 64) >> 16)
// + 2) >> 2. Every sum fits 16 bits.
inline __m512i twoMapOffsets(__m512i a, __m512i b, __m512i k) {
  const __m512i u = _mm512_and_si512(a, _mm512_set1_epi16(-4));
  return _mm512_srai_epi16(
      _mm512_add_epi16(_mm512_add_epi16(_mm512_srai_epi16(u, 2), blendHigh(b, u, k)),
                       _mm512_set1_epi16(2)),
      2);
}

}  // namespace

namespace {

// The rows of the nearest warp, through one map or two (kTwo).
template <bool kTwo>
void warpRows(const ImageView& dst, const ImageView& in, const ImageView& first,
              const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd) {
  const __m512i scale = _mm512_set1_epi16(static_cast<int16_t>(kTwo ? level * 64 : level * 8));
  const __m512i limit = _mm512_set1_epi32(in.height << 16 | in.width);
  const __m512i strideMul = _mm512_set1_epi32((in.stride / 4) << 16 | 1);
  const __m512i step = _mm512_set1_epi32(16);
  const __m512i columns = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const WarpSource source{in.pixels, static_cast<size_t>(in.stride),
                          static_cast<uint32_t>(in.height), in.width - 32};
  const int32_t width = dst.width, whole = width & ~15;
  const __mmask16 tail = static_cast<__mmask16>((1u << (width & 15)) - 1);
  // The offsets of 16 pixels as 16-bit pairs from their map words.
  auto offsets = [&](__m512i a, const uint8_t* m2, int32_t x, __mmask16 lanes) {
    if constexpr (kTwo) return twoMapOffsets(a, _mm512_maskz_loadu_epi32(lanes, m2 + x * 4), scale);
    return _mm512_mulhrs_epi16(a, scale);
  };
  for (int32_t y = rowBegin; y < rowEnd; ++y) {
    uint8_t* dp = dst.row(y);
    const uint8_t* mp = first.row(y);
    const uint8_t* mp2 = kTwo ? second->row(y) : nullptr;
    __m512i pos = _mm512_add_epi32(_mm512_set1_epi32(y << 16), columns);
    int32_t x = 0;
    for (; x < whole; x += 16, pos = _mm512_add_epi16(pos, step)) {
      const __m512i a = _mm512_loadu_si512(mp + x * 4);
      const __m512i s = _mm512_add_epi16(pos, offsets(a, mp2, x, 0xFFFF));
      warpBlock<true>(dp + x * 4, s, 0xFFFF, source, limit, strideMul);
    }
    if (tail) {
      const __m512i a = _mm512_maskz_loadu_epi32(tail, mp + x * 4);
      const __m512i s = _mm512_add_epi16(pos, offsets(a, mp2, x, tail));
      warpBlock<false>(dp + x * 4, s, tail, source, limit, strideMul);
    }
  }
}

}  // namespace

void warpNearestAvx512(const ImageView& dst, const ImageView& in, const ImageView& first,
                       const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd) {
  // As the AVX2 kernel, each 32-bit lane holds a position as (y << 16 | x) in 16-bit halves,
  // offset by the rounded high half of the map word times level * 8 (with two maps, by the
  // blend of the two). Where the sixteen samples of a block all lie on the row of the first
  // one, within 32 pixels from 8 before it, two loads and a two-register permute fetch them:
  // any map that moves the picture smoothly (no map, a zoom, a lens) is mostly such blocks. A
  // gentle wave often spreads a block over the rows of its first and last samples, which two
  // such permutes fetch. The rest are gathered.
  if (second)
    warpRows<true>(dst, in, first, second, level, rowBegin, rowEnd);
  else
    warpRows<false>(dst, in, first, nullptr, level, rowBegin, rowEnd);
}

namespace {

// The byte weights (8 - f, f) of a fraction f in 0..7, in the four 16-bit lanes of 64-bit
// element f: a multiply-add of interleaved bytes (a, b) by them gives a (8 - f) + b f.
inline __m512i fractionWeights() {
  alignas(64) uint64_t table[8];
  for (uint64_t f = 0; f < 8; ++f) table[f] = ((f << 8) | (8 - f)) * 0x0001000100010001u;
  return _mm512_load_si512(table);
}

// Sixteen bilinear-8 results from the four samples around each position; each 32-bit lane of
// pos holds a position in eighths of a pixel, x in its low and y in its high 16 bits, of which
// only the fraction bits count. The rule's rows, top := p10 + (((p00 - p10) (8 - fx)) >> 3) and
// bottom likewise, are (p00 (8 - fx) + p10 fx) >> 3 as no step goes below 0; its column, bottom
// + (((top - bottom) (8 - fy)) >> 3), is (top (8 - fy) + bottom fy) >> 3 for the same reason.
// All three are then multiply-adds of interleaved bytes by the weights of the fractions.
inline __m512i bilinearMix(__m512i p00, __m512i p10, __m512i p01, __m512i p11, __m512i pos,
                           __m512i weights) {
  // Each pixel's 64-bit element holds its position in the low half, so its three low bits
  // are fx; moved down by 16, fy. The unpacks give the pixel order of the byte unpacks.
  const __m512i posLow = _mm512_unpacklo_epi32(pos, pos), posHigh = _mm512_unpackhi_epi32(pos, pos);
  const __m512i wxLow = _mm512_permutexvar_epi64(posLow, weights);
  const __m512i wxHigh = _mm512_permutexvar_epi64(posHigh, weights);
  const __m512i wyLow = _mm512_permutexvar_epi64(_mm512_srli_epi64(posLow, 16), weights);
  const __m512i wyHigh = _mm512_permutexvar_epi64(_mm512_srli_epi64(posHigh, 16), weights);
  const __m512i highBytes = _mm512_set1_epi16(static_cast<int16_t>(0xFF00));
  // From the row sums t and b (each at most 8 * 255), top = t >> 3 in the low byte and bottom
  // = b >> 3 in the high byte of each 16-bit lane: (t >> 3) | ((b << 5) & 0xFF00), the OR and
  // AND in one ternary logic operation.
  auto rows = [&](__m512i top, __m512i bottom) {
    return _mm512_ternarylogic_epi32(_mm512_srli_epi16(top, 3), _mm512_slli_epi16(bottom, 5),
                                     highBytes, 0xF8);
  };
  const __m512i low = rows(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(p00, p10), wxLow),
                           _mm512_maddubs_epi16(_mm512_unpacklo_epi8(p01, p11), wxLow));
  const __m512i high = rows(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(p00, p10), wxHigh),
                            _mm512_maddubs_epi16(_mm512_unpackhi_epi8(p01, p11), wxHigh));
  return _mm512_packus_epi16(_mm512_srli_epi16(_mm512_maddubs_epi16(low, wyLow), 3),
                             _mm512_srli_epi16(_mm512_maddubs_epi16(high, wyHigh), 3));
}

}  // namespace

void warpBilinearAvx512(const ImageView& dst, const ImageView& in, const ImageView& first,
                        const ImageView* second, int32_t level, int32_t rowBegin, int32_t rowEnd) {
  // The offsets in eighths of a pixel, both components at once in 16-bit lanes; at most 2^14
  // either way. A block's positions are kept relative to its first pixel and raised by 2^14 in
  // both halves, so that both halves are non-negative and their whole-pixel parts (below 4112)
  // pack into one 32-bit lane as (y << 16 | x). Where the sixteen positions of a block lie on
  // one row, within 31 pixels from 8 before the first one, and that row and the next are inside
  // the source, four permutes of two loads from each row give the four samples; where they lie
  // on two neighbouring rows, six permutes of three rows do; else four gathers do, each lane
  // masked to the samples inside the source.
  constexpr int32_t kBias = 2048;  // in whole pixels
  const int32_t width = dst.width, whole = width & ~15;
  const __mmask16 tail = static_cast<__mmask16>((1u << (width & 15)) - 1);
  const __m512i weights = fractionWeights();
  // Lane i: x = 8 i, both halves raised by the bias.
  const __m512i columns = _mm512_add_epi16(
      _mm512_setr_epi32(0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120),
      _mm512_set1_epi16(kBias * 8));
  const __m512i one = _mm512_set1_epi32(1), window = _mm512_set1_epi32(31);
  const __m512i inW = _mm512_set1_epi32(in.width), inH = _mm512_set1_epi32(in.height);
  const __m512i stride4 = _mm512_set1_epi32(in.stride / 4);
  // One map: a / 2 at level 256, else (a * level * 128) >> 16, the high half of a times
  // level * 128 (which fits 16 bits below 256). Two maps (levels 1..255): u / 2 + (((b - u) *
  // level * 128) >> 16) with u := a with its low bit cleared.
  const __m512i k = _mm512_set1_epi16(static_cast<int16_t>(level < 256 ? level * 128 : 0));
  auto offsets = [&](__m512i a, const uint8_t* m2, __mmask16 lanes) {
    if (!m2) return level == 256 ? _mm512_srai_epi16(a, 1) : _mm512_mulhi_epi16(a, k);
    const __m512i b = _mm512_maskz_loadu_epi32(lanes, m2);
    const __m512i u = _mm512_and_si512(a, _mm512_set1_epi16(-2));
    return _mm512_add_epi16(_mm512_srai_epi16(u, 1), blendHigh(b, u, k));
  };
  auto block = [&](uint8_t* o, const uint8_t* m1, const uint8_t* m2, int32_t x, int32_t y,
                   __mmask16 lanes) {
    const __m512i pos =
        _mm512_add_epi16(columns, offsets(_mm512_maskz_loadu_epi32(lanes, m1), m2, lanes));
    const __m512i s = _mm512_srli_epi16(pos, 3);  // whole pixels, (y << 16 | x), biased
    const uint32_t firstS = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(s)));
    const int32_t from = x + static_cast<int32_t>(firstS & 0xFFFF) - kBias - 8;
    const int32_t row = y + static_cast<int32_t>(firstS >> 16) - kBias;
    const __m512i t = _mm512_sub_epi32(s, _mm512_set1_epi32(static_cast<int32_t>(firstS - 8)));
    __m512i p00, p10, p01, p11;
    // t is below 31 in the lanes on the first sample's row within the window (as the halves
    // are below 4112, lanes on other rows are at least 2^16 - 4112 away), and t - 2^16 or
    // t + 2^16 is in those on the row below or above; a permute reads only t's low five bits.
    const bool columnsInside = lanes == 0xFFFF && from >= 0 && from <= in.width - 32;
    const __mmask16 onFirst = _mm512_cmplt_epu32_mask(t, window);
    int32_t top = -1;       // the upper row of a block on two rows
    __mmask16 onLower = 0;  // its lanes on the lower row
    if (columnsInside && onFirst != 0xFFFF) {
      const __m512i rowStep = _mm512_set1_epi32(65536);
      const __mmask16 below = _mm512_cmplt_epu32_mask(_mm512_sub_epi32(t, rowStep), window);
      const __mmask16 above = _mm512_cmplt_epu32_mask(_mm512_add_epi32(t, rowStep), window);
      if ((onFirst | below) == 0xFFFF)
        top = row, onLower = below;
      else if ((onFirst | above) == 0xFFFF)
        top = row - 1, onLower = onFirst;
    }
    const __m512i t1 = _mm512_add_epi32(t, one);
    if (columnsInside && onFirst == 0xFFFF && row >= 0 && row < in.height - 1) {
      const uint8_t* r0 = in.pixels + static_cast<size_t>(row) * in.stride + from * 4;
      const uint8_t* r1 = r0 + in.stride;
      const __m512i a0 = _mm512_loadu_si512(r0), a1 = _mm512_loadu_si512(r0 + 64);
      const __m512i b0 = _mm512_loadu_si512(r1), b1 = _mm512_loadu_si512(r1 + 64);
      p00 = _mm512_permutex2var_epi32(a0, t, a1);
      p10 = _mm512_permutex2var_epi32(a0, t1, a1);
      p01 = _mm512_permutex2var_epi32(b0, t, b1);
      p11 = _mm512_permutex2var_epi32(b0, t1, b1);
    } else if (top >= 0 && top < in.height - 2) {
      // Three rows: the upper samples of the lanes on the lower row are the lower samples of
      // those on the upper row.
      const uint8_t* r0 = in.pixels + static_cast<size_t>(top) * in.stride + from * 4;
      const uint8_t* r1 = r0 + in.stride;
      const uint8_t* r2 = r1 + in.stride;
      const __m512i a0 = _mm512_loadu_si512(r0), a1 = _mm512_loadu_si512(r0 + 64);
      const __m512i b0 = _mm512_loadu_si512(r1), b1 = _mm512_loadu_si512(r1 + 64);
      const __m512i c0 = _mm512_loadu_si512(r2), c1 = _mm512_loadu_si512(r2 + 64);
      const __m512i mid0 = _mm512_permutex2var_epi32(b0, t, b1);
      const __m512i mid1 = _mm512_permutex2var_epi32(b0, t1, b1);
      p00 = _mm512_mask_blend_epi32(onLower, _mm512_permutex2var_epi32(a0, t, a1), mid0);
      p10 = _mm512_mask_blend_epi32(onLower, _mm512_permutex2var_epi32(a0, t1, a1), mid1);
      p01 = _mm512_mask_blend_epi32(onLower, mid0, _mm512_permutex2var_epi32(c0, t, c1));
      p11 = _mm512_mask_blend_epi32(onLower, mid1, _mm512_permutex2var_epi32(c0, t1, c1));
    } else {
      const __m512i x0 = _mm512_add_epi32(_mm512_and_si512(s, _mm512_set1_epi32(0xFFFF)),
                                          _mm512_set1_epi32(x - kBias));
      const __m512i y0 = _mm512_add_epi32(_mm512_srli_epi32(s, 16), _mm512_set1_epi32(y - kBias));
      const __m512i x1 = _mm512_add_epi32(x0, one), y1 = _mm512_add_epi32(y0, one);
      const __mmask16 c0 = _mm512_mask_cmplt_epu32_mask(lanes, x0, inW);
      const __mmask16 c1 = _mm512_mask_cmplt_epu32_mask(lanes, x1, inW);
      const __mmask16 r0 = _mm512_cmplt_epu32_mask(y0, inH);
      const __mmask16 r1 = _mm512_cmplt_epu32_mask(y1, inH);
      const __m512i i00 = _mm512_add_epi32(_mm512_mullo_epi32(y0, stride4), x0);
      const __m512i i01 = _mm512_add_epi32(i00, stride4);
      const __m512i zero = _mm512_setzero_si512();
      p00 = _mm512_mask_i32gather_epi32(zero, c0 & r0, i00, in.pixels, 4);
      p10 = _mm512_mask_i32gather_epi32(zero, c1 & r0, _mm512_add_epi32(i00, one), in.pixels, 4);
      p01 = _mm512_mask_i32gather_epi32(zero, c0 & r1, i01, in.pixels, 4);
      p11 = _mm512_mask_i32gather_epi32(zero, c1 & r1, _mm512_add_epi32(i01, one), in.pixels, 4);
    }
    _mm512_mask_storeu_epi32(o, lanes, bilinearMix(p00, p10, p01, p11, pos, weights));
  };
  for (int32_t y = rowBegin; y < rowEnd; ++y) {
    uint8_t* dp = dst.row(y);
    const uint8_t* mp = first.row(y);
    const uint8_t* mp2 = second ? second->row(y) : nullptr;
    int32_t x = 0;
    for (; x < whole; x += 16)
      block(dp + x * 4, mp + x * 4, mp2 ? mp2 + x * 4 : nullptr, x, y, 0xFFFF);
    if (tail) block(dp + x * 4, mp + x * 4, mp2 ? mp2 + x * 4 : nullptr, x, y, tail);
  }
}

int32_t mosaicWeighAvx512(uint16_t* m, const uint8_t* c, int32_t count, int32_t t) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i uv = _mm512_set1_epi16(static_cast<int16_t>(256 - t));
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i cv = _mm512_loadu_si512(c + i * 4);
    _mm512_storeu_si512(m + i * 4, _mm512_mullo_epi16(_mm512_unpacklo_epi8(cv, zero), uv));
    _mm512_storeu_si512(m + i * 4 + 32, _mm512_mullo_epi16(_mm512_unpackhi_epi8(cv, zero), uv));
  }
  return i;
}

int32_t mosaicRowBlendAvx512(uint8_t* d, const uint8_t* s, const uint16_t* m, int32_t count,
                             int32_t t) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i tv = _mm512_set1_epi16(static_cast<int16_t>(t));
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i dv = _mm512_loadu_si512(s + i * 4);
    const __m512i lo = _mm512_add_epi16(_mm512_loadu_si512(m + i * 4),
                                        _mm512_mullo_epi16(_mm512_unpacklo_epi8(dv, zero), tv));
    const __m512i hi = _mm512_add_epi16(_mm512_loadu_si512(m + i * 4 + 32),
                                        _mm512_mullo_epi16(_mm512_unpackhi_epi8(dv, zero), tv));
    _mm512_storeu_si512(d + i * 4,
                        _mm512_packus_epi16(_mm512_srli_epi16(lo, 8), _mm512_srli_epi16(hi, 8)));
  }
  return i;
}

}  // namespace orv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
