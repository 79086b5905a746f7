// The SSE2 kernel set (the x86-64 baseline) and the choice of the set the blitter uses.

#include <emmintrin.h>

#include "graphics/blit_kernels.h"

namespace orv {
namespace {

struct Sse2 {
  using V = __m128i;
  static constexpr int kPixels = 4;
  static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V zero() { return _mm_setzero_si128(); }
  static V set1_16(int16_t v) { return _mm_set1_epi16(v); }
  static V set1_32(int32_t v) { return _mm_set1_epi32(v); }
  static V set1_64(int64_t v) { return _mm_set1_epi64x(v); }
  static V unpacklo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V unpackhi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V unpacklo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V unpackhi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  static V packus16(V a, V b) { return _mm_packus_epi16(a, b); }
  static V mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V srai16(V a, int n) { return _mm_srai_epi16(a, n); }
  static V srli16(V a, int n) { return _mm_srli_epi16(a, n); }
  static V srli32(V a, int n) { return _mm_srli_epi32(a, n); }
  static V slli32(V a, int n) { return _mm_slli_epi32(a, n); }
  static V andv(V a, V b) { return _mm_and_si128(a, b); }
  static V orv(V a, V b) { return _mm_or_si128(a, b); }
  static V cmpgt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
  static V cmpeq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  static V cmpeq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
  static V add32(V a, V b) { return _mm_add_epi32(a, b); }
  static V sub32(V a, V b) { return _mm_sub_epi32(a, b); }
  static __m128 toFloat(V a) { return _mm_cvtepi32_ps(a); }
  static __m128 divide(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
  static V truncate(__m128 a) { return _mm_cvttps_epi32(a); }
  static V addsu8(V a, V b) { return _mm_adds_epu8(a, b); }
  static V subsu8(V a, V b) { return _mm_subs_epu8(a, b); }
  static V select(V mask, V a, V b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
  static bool allSet(V mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
  static bool allClear(V mask) { return _mm_movemask_epi8(mask) == 0; }
};

}  // namespace
}  // namespace orv

#include "graphics/blit_simd_kernels.h"

namespace orv {

KernelTable sse2Kernels() { return vectorKernels<Sse2>(); }

bool cpuHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

const KernelTable& activeKernels() {
  static const KernelTable table = cpuHasAvx512Bw() ? avx512Kernels()
                                   : cpuHasAvx2() ? avx2Kernels()
                                                  : sse2Kernels();
  return table;
}

}  // namespace orv
