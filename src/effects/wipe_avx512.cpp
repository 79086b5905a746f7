// The masked wipe with AVX-512F/BW, compiled through a target pragma and called only where the
// processor has both. Standard and shared headers come first so that none of their inline
// functions is compiled for AVX-512 here (the linker could keep that copy for the whole
// program).

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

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

void wipeAvx512(const ImageView& out, const ImageView& under, const ImageView& in,
                const ImageView& mask, int32_t c, int64_t k) {
  // v = (m << c) + k in one 32-bit lane per pixel (with c <= 8 both terms fit). v < 2 gives a
  // colour weight of 0: the pixel under stays whole. v >= 256 takes the source pixel whole.
  // In between the colours blend with w = v >> 1 (1..127) and alpha stays: d + floor((s - d)
  // * w / 128) is floor((d * (128 - w) + s * w) / 128) since d * 128 is a multiple of 128, one
  // multiply-add of the byte pairs (d, s) by (128 - w, w), at most 255 * 128 per lane.
  const __m512i kv = _mm512_set1_epi32(static_cast<int32_t>(k));
  const __m128i shift = _mm_cvtsi32_si128(c);
  const __m512i two = _mm512_set1_epi32(2), full = _mm512_set1_epi32(256);
  const __m512i one = _mm512_set1_epi32(1), most = _mm512_set1_epi32(127);
  const __m512i half = _mm512_set1_epi32(128);
  // The pixel's (128 - w, w) pair spread over its four channels, for the unpacked low and high
  // halves of each 128-bit lane.
  const __m512i spreadLow =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5));
  const __m512i spreadHigh =
      _mm512_broadcast_i32x4(_mm_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
  const __mmask64 alphaBytes = 0x8888888888888888ull;
  const auto blend = [&](const __m512i u, const __m512i s, const __m512i v, const __mmask16 stays,
                         const __mmask16 takes) {
    const __m512i w = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(v, 1), one), most);
    // (128 - w) in the low byte, w in the next: w * 256 + 128 - w.
    const __m512i pair = _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(w, 8), w), half);
    const __m512i lo =
        _mm512_maddubs_epi16(_mm512_unpacklo_epi8(u, s), _mm512_shuffle_epi8(pair, spreadLow));
    const __m512i hi =
        _mm512_maddubs_epi16(_mm512_unpackhi_epi8(u, s), _mm512_shuffle_epi8(pair, spreadHigh));
    __m512i r = _mm512_packus_epi16(_mm512_srli_epi16(lo, 7), _mm512_srli_epi16(hi, 7));
    r = _mm512_mask_mov_epi8(r, alphaBytes, u);
    r = _mm512_mask_mov_epi32(r, takes, s);
    return _mm512_mask_mov_epi32(r, stays, u);
  };
  const bool inPlace = out.pixels == under.pixels && out.stride == under.stride;
  // Fewer than 16 pixels through lane masks, which keep every access inside the row.
  const auto some = [&](uint8_t* d, const uint8_t* u4, const uint8_t* s4, const uint8_t* m,
                        int32_t n) {
    const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
    const __m128i m8 = _mm512_castsi512_si128(_mm512_maskz_loadu_epi8(lanes, m));
    const __m512i v = _mm512_add_epi32(_mm512_sll_epi32(_mm512_cvtepu8_epi32(m8), shift), kv);
    const __m512i u = _mm512_maskz_loadu_epi32(lanes, u4), s = _mm512_maskz_loadu_epi32(lanes, s4);
    _mm512_mask_storeu_epi32(
        d, lanes,
        blend(u, s, v, _mm512_cmplt_epi32_mask(v, two), _mm512_cmpge_epi32_mask(v, full)));
  };
  for (int32_t row = 0; row < out.height; ++row) {
    uint8_t* dp = out.row(row);
    const uint8_t* up = under.row(row);
    const uint8_t* sp = in.row(row);
    const uint8_t* mp = mask.row(row);
    // The first pixels up to a cache line of the output: the pictures are often placed alike,
    // so that no access of the loop then spans two lines.
    int32_t col =
        std::min(out.width, static_cast<int32_t>((-reinterpret_cast<uintptr_t>(dp) & 63) >> 2));
    if (col > 0) some(dp, up, sp, mp, col);
    for (; col + 16 <= out.width; col += 16) {
      const __m128i m8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mp + col));
      const __m512i v = _mm512_add_epi32(_mm512_sll_epi32(_mm512_cvtepu8_epi32(m8), shift), kv);
      const __mmask16 stays = _mm512_cmplt_epi32_mask(v, two);
      const __mmask16 takes = _mm512_cmpge_epi32_mask(v, full);
      uint8_t* d = dp + col * 4;
      const uint8_t *u4 = up + col * 4, *s4 = sp + col * 4;
      if (stays == 0xFFFF) {
        if (!inPlace) _mm512_storeu_si512(d, _mm512_loadu_si512(u4));
        continue;
      }
      if (takes == 0xFFFF) {
        _mm512_storeu_si512(d, _mm512_loadu_si512(s4));
        continue;
      }
      _mm512_storeu_si512(d,
                          blend(_mm512_loadu_si512(u4), _mm512_loadu_si512(s4), v, stays, takes));
    }
    if (col < out.width) some(dp + col * 4, up + col * 4, sp + col * 4, mp + col, out.width - col);
  }
}

}  // namespace orv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
