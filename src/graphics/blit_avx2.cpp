// The AVX2 kernel set, compiled for AVX2 through a target pragma and used only when the
// processor reports AVX2. The standard headers come first so that no code outside this file's
// own kernels is compiled for AVX2. (A per-file -mavx2 would not do: inline functions from
// shared headers compiled here could then be the copy the linker keeps for the whole program.)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "graphics/blit_kernels.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace orv {
namespace {

struct Avx2 {
  using V = __m256i;
  static constexpr int kPixels = 8;
  static V load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V zero() { return _mm256_setzero_si256(); }
  static V set1_16(int16_t v) { return _mm256_set1_epi16(v); }
  static V set1_32(int32_t v) { return _mm256_set1_epi32(v); }
  static V set1_64(int64_t v) { return _mm256_set1_epi64x(v); }
  static V unpacklo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V unpackhi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V unpacklo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V unpackhi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
  static V mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V srai16(V a, int n) { return _mm256_srai_epi16(a, n); }
  static V srli16(V a, int n) { return _mm256_srli_epi16(a, n); }
  static V srli32(V a, int n) { return _mm256_srli_epi32(a, n); }
  static V slli32(V a, int n) { return _mm256_slli_epi32(a, n); }
  static V andv(V a, V b) { return _mm256_and_si256(a, b); }
  static V orv(V a, V b) { return _mm256_or_si256(a, b); }
  static V cmpgt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  static V cmpeq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  static V cmpeq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
  static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
  static __m256 toFloat(V a) { return _mm256_cvtepi32_ps(a); }
  static __m256 divide(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
  static V truncate(__m256 a) { return _mm256_cvttps_epi32(a); }
  static V addsu8(V a, V b) { return _mm256_adds_epu8(a, b); }
  static V subsu8(V a, V b) { return _mm256_subs_epu8(a, b); }
  static V select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
  static bool allSet(V mask) { return _mm256_movemask_epi8(mask) == -1; }
  static bool allClear(V mask) { return _mm256_testz_si256(mask, mask) != 0; }
};

}  // namespace
}  // namespace orv

#include "graphics/blit_simd_kernels.h"

namespace orv {
namespace {

// Transparency 1 -> 1 and cross-fade over d, the destination or the picture under it, with
// one multiply-add of byte pairs (s, d) by (128 - w, w), w = L >> 1 in 1..127, as the AVX-512
// kernel's (see there); A stays the source's.
void fadeRows(const FadeRows& r, uint32_t level) {
  const int32_t w = static_cast<int32_t>(level >> 1);
  const __m256i weights = _mm256_set1_epi16(static_cast<int16_t>((w << 8) | (128 - w)));
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* u = r.under + y * r.underStride;
    const uint8_t* s = r.over + y * r.overStride;
    int32_t x = 0;
    // w = 0 is a copy of the source (its weight 128 would not fit a signed byte).
    for (; w == 0 && x + 8 <= r.width; x += 8) Avx2::store(d + x * 4, Avx2::load(s + x * 4));
    for (; x + 8 <= r.width; x += 8) {
      const __m256i sv = Avx2::load(s + x * 4), dv = Avx2::load(u + x * 4);
      const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(sv, dv), weights);
      const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(sv, dv), weights);
      const __m256i mixed = _mm256_packus_epi16(_mm256_srli_epi16(lo, 7), _mm256_srli_epi16(hi, 7));
      Avx2::store(d + x * 4, _mm256_blendv_epi8(mixed, sv, alphaBytes));
    }
    if (x < r.width) {
      if (u != d) std::memcpy(d + x * 4, u + x * 4, static_cast<size_t>(r.width - x) * 4);
      referenceTail(Kernel::Transp11, {d, s, 0, 0, r.width, 1, 4}, 0, x, level);
    }
  }
}

void transp11(const BlitRows& r, uint32_t level) {
  fadeRows({r.dst, r.dst, r.src, r.dstStride, r.dstStride, r.srcStride, r.width, r.height}, level);
}

KernelTable buildAvx2() {
  KernelTable t = vectorKernels<Avx2>();
  t[Kernel::Transp11] = transp11;
  return t;
}

}  // namespace
}  // namespace orv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace orv {

KernelTable avx2Kernels() { return cpuHasAvx2() ? buildAvx2() : sse2Kernels(); }

FadeFn avx2FadeOver() { return cpuHasAvx2() ? fadeRows : nullptr; }

}  // namespace orv
