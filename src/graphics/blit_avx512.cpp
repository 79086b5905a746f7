// The AVX-512 kernel set: the AVX2 set with the kernels that gain from 512-bit registers and
// byte-wise masks replaced, compiled for AVX-512F/BW through a target pragma and used only when
// the processor reports both. The standard headers come first so that no code outside this
// file's own kernels is compiled for AVX-512.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "graphics/blit_kernels.h"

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

// Transparency 1 -> 1 and cross-fade: s + (((d - s) * w) >> 7) with w = L >> 1, A from the
// source s, over d (the destination, or the picture under it). As s * 128 is a multiple of 128
// the floor of the sum is s * (128 - w) + d * w, all >> 7, which is one multiply-add of byte
// pairs (s, d) by (128 - w, w); both weights fit a signed byte for w in 1..127 and the sum (at
// most 255 * 128) fits the 16-bit lane unsaturated. w = 0 is a copy of the source. The last
// columns go through a lane mask, which keeps every access inside the row.
void fadeRows(const FadeRows& r, uint32_t level) {
  const int32_t w = static_cast<int32_t>(level >> 1);
  const __m512i weights = _mm512_set1_epi16(static_cast<int16_t>((w << 8) | (128 - w)));
  const __mmask64 alphaBytes = 0x8888888888888888ull;
  const auto blend = [&](const __m512i s, const __m512i d) {
    if (w == 0) return s;
    const __m512i lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(s, d), weights);
    const __m512i hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(s, d), weights);
    const __m512i mixed = _mm512_packus_epi16(_mm512_srli_epi16(lo, 7), _mm512_srli_epi16(hi, 7));
    return _mm512_mask_mov_epi8(mixed, alphaBytes, s);
  };
  const auto some = [&](uint8_t* d, const uint8_t* u, const uint8_t* s, int32_t n) {
    const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
    const __m512i sv = _mm512_maskz_loadu_epi32(lanes, s), dv = _mm512_maskz_loadu_epi32(lanes, u);
    _mm512_mask_storeu_epi32(d, lanes, blend(sv, dv));
  };
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* u = r.under + y * r.underStride;
    const uint8_t* s = r.over + y * r.overStride;
    // The first pixels up to a cache line of the destination; the sources are often placed
    // alike, so that no access of the loop then spans two lines.
    int32_t x =
        std::min(r.width, static_cast<int32_t>((-reinterpret_cast<uintptr_t>(d) & 63) >> 2));
    if (x > 0) some(d, u, s, x);
    for (; x + 16 <= r.width; x += 16) {
      const __m512i sv = _mm512_loadu_si512(s + x * 4), dv = _mm512_loadu_si512(u + x * 4);
      _mm512_storeu_si512(d + x * 4, blend(sv, dv));
    }
    if (x < r.width) some(d + x * 4, u + x * 4, s + x * 4, r.width - x);
  }
}

void transp11(const BlitRows& r, uint32_t level) {
  fadeRows({r.dst, r.dst, r.src, r.dstStride, r.dstStride, r.srcStride, r.width, r.height}, level);
}

KernelTable buildAvx512() {
  KernelTable t = avx2Kernels();
  t[Kernel::Transp11] = transp11;
  return t;
}

}  // namespace
}  // namespace orv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

namespace orv {

bool cpuHasAvx512Bw() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
  }();
  return has;
}

FadeFn fadeOverKernel() { return cpuHasAvx512Bw() ? fadeRows : avx2FadeOver(); }

KernelTable avx512Kernels() { return cpuHasAvx512Bw() ? buildAvx512() : avx2Kernels(); }

}  // namespace orv
