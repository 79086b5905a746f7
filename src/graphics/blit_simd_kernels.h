#pragma once
// Vector kernels written once over a small set of lane operations `O` (O::V holds O::kPixels
// 32-bit pixels). Included only by blit_sse2.cpp and blit_avx2.cpp, which supply the operations
// and compile these templates for their instruction set; everything here has internal linkage
// so the two instantiations never meet.
//
// Pixels are widened to four 16-bit lanes (B, G, R, A). Every kernel gives results identical to
// its scalar reference; ranges noted inline show why no 16-bit lane can overflow. Columns past
// the last whole vector go to the reference kernel.

#include <cstdint>

#include "graphics/blit_kernels.h"

namespace orv {
namespace {

inline void referenceTail(Kernel k, const BlitRows& r, int32_t y, int32_t x, uint32_t level,
                          int32_t bpp = 4) {
  if (x >= r.width) return;
  const BlitRows tail{r.dst + y * r.dstStride + x * bpp,
                      r.src + y * r.srcStride + x * bpp,
                      0,
                      0,
                      r.width - x,
                      1,
                      bpp};
  referenceKernels()[k](tail, level);
}

// Per-pixel 16-bit multipliers (m, m, m, 0) from a vector holding m in the low 16 bits of each
// 32-bit pixel; lo/hi match unpacklo/unpackhi of the pixels.
template <class O>
inline void spreadColour(typename O::V m32, typename O::V& lo, typename O::V& hi) {
  const typename O::V m = O::orv(m32, O::slli32(m32, 16));
  const typename O::V colourLanes = O::set1_64(0x0000FFFFFFFFFFFFull);
  lo = O::andv(O::unpacklo32(m, m), colourLanes);
  hi = O::andv(O::unpackhi32(m, m), colourLanes);
}

// base + (((other - base) * w) >> 7), w 0..127 per lane: |difference * w| <= 255 * 127.
template <class O>
inline typename O::V lerp7(typename O::V base, typename O::V other, typename O::V w) {
  return O::add16(base, O::srai16(O::mullo16(O::sub16(other, base), w), 7));
}

// Mode 0, 2 -> 1: weight sa >> 1; sa >= 254 copies the pixel whole; sa < 2 gives weight 0 and
// so leaves the pixel as it was.
template <class O>
void normal21(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  const V b253 = O::set1_32(253);
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels) {
      const V sv = O::load(s + x * 4);
      const V alpha = O::srli32(sv, 24);
      const V opaque = O::cmpgt32(alpha, b253);
      if (O::allClear(O::cmpgt32(alpha, O::set1_32(1)))) continue;
      if (O::allSet(opaque)) {
        O::store(d + x * 4, sv);
        continue;
      }
      const V dv = O::load(d + x * 4);
      V wlo, whi;
      spreadColour<O>(O::srli32(sv, 25), wlo, whi);
      const V lo = lerp7<O>(O::unpacklo8(dv, zero), O::unpacklo8(sv, zero), wlo);
      const V hi = lerp7<O>(O::unpackhi8(dv, zero), O::unpackhi8(sv, zero), whi);
      O::store(d + x * 4, O::select(opaque, sv, O::packus16(lo, hi)));
    }
    referenceTail(Kernel::Normal21, r, y, x, level);
  }
}

// Mode 0, 2 -> 2: h := ((256 - sa) * da) >> 8, t := sa + h, ws := sa * 256 / t,
// wd := h * 256 / t. The quotients come from single-precision division, which is exact here:
// numerators are below 65536 and divisors at most 255, so a quotient that is not a whole
// number lies at least 1/255 below the next one, more than half a float step at that size.
// sa = 255 needs no case of its own (ws = 256, wd = 0); sa = 0 keeps the pixel (t may be 0).
template <class O>
void normal22(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  const V c256 = O::set1_32(256);
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels) {
      const V sv = O::load(s + x * 4);
      const V sa = O::srli32(sv, 24);
      const V clear = O::cmpeq32(sa, zero);
      if (O::allSet(clear)) continue;
      const V dv = O::load(d + x * 4);
      const V da = O::srli32(dv, 24);
      const V h = O::srli32(O::mullo16(O::sub32(c256, sa), da), 8);
      const V t = O::add32(sa, h);
      const auto tf = O::toFloat(t);
      const V ws = O::truncate(O::divide(O::toFloat(O::slli32(sa, 8)), tf));
      const V wd = O::truncate(O::divide(O::toFloat(O::slli32(h, 8)), tf));
      V wslo, wshi, wdlo, wdhi;
      spreadColour<O>(ws, wslo, wshi);
      spreadColour<O>(wd, wdlo, wdhi);
      const V lo = O::srli16(O::add16(O::mullo16(O::unpacklo8(sv, zero), wslo),
                                      O::mullo16(O::unpacklo8(dv, zero), wdlo)),
                             8);
      const V hi = O::srli16(O::add16(O::mullo16(O::unpackhi8(sv, zero), wshi),
                                      O::mullo16(O::unpackhi8(dv, zero), wdhi)),
                             8);
      const V blended = O::orv(O::packus16(lo, hi), O::slli32(t, 24));
      O::store(d + x * 4, O::select(clear, dv, blended));
    }
    referenceTail(Kernel::Normal22, r, y, x, level);
  }
}

// Mode 0, 16-bit: every source pixel but 0 is copied.
template <class O>
void normal00(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  constexpr int32_t kWords = O::kPixels * 2;
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + kWords <= r.width; x += kWords) {
      const V sv = O::load(s + x * 2);
      const V empty = O::cmpeq16(sv, zero);
      if (O::allSet(empty)) continue;
      O::store(d + x * 2, O::allClear(empty) ? sv : O::select(empty, O::load(d + x * 2), sv));
    }
    referenceTail(Kernel::Normal00, r, y, x, level, 2);
  }
}

// Mode 0 and copy, 1 -> 2: alpha forced to 255.
template <class O>
void normal12(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V alphaBits = O::set1_32(static_cast<int32_t>(0xFF000000u));
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels)
      O::store(d + x * 4, O::orv(O::load(s + x * 4), alphaBits));
    referenceTail(Kernel::Normal12, r, y, x, level);
  }
}

// Transparency 1 -> 1 and cross-fade: s + (((d - s) * (L >> 1)) >> 7), A from the source.
template <class O>
void transp11(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  const int64_t l = level >> 1;
  const V w = O::set1_64(l | (l << 16) | (l << 32));
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels) {
      const V sv = O::load(s + x * 4), dv = O::load(d + x * 4);
      const V lo = lerp7<O>(O::unpacklo8(sv, zero), O::unpacklo8(dv, zero), w);
      const V hi = lerp7<O>(O::unpackhi8(sv, zero), O::unpackhi8(dv, zero), w);
      O::store(d + x * 4, O::packus16(lo, hi));
    }
    referenceTail(Kernel::Transp11, r, y, x, level);
  }
}

// Transparency 2 -> 1: weight ((sa >> 1) * (256 - L)) >> 8 (product <= 127 * 255).
template <class O>
void transp21(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  const V inv = O::set1_32(static_cast<int32_t>(256 - level));
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels) {
      const V sv = O::load(s + x * 4);
      const V w32 = O::srli32(O::mullo16(O::srli32(sv, 25), inv), 8);
      if (O::allClear(O::cmpgt32(w32, zero))) continue;
      const V dv = O::load(d + x * 4);
      V wlo, whi;
      spreadColour<O>(w32, wlo, whi);
      const V lo = lerp7<O>(O::unpacklo8(dv, zero), O::unpacklo8(sv, zero), wlo);
      const V hi = lerp7<O>(O::unpackhi8(dv, zero), O::unpackhi8(sv, zero), whi);
      O::store(d + x * 4, O::packus16(lo, hi));
    }
    referenceTail(Kernel::Transp21, r, y, x, level);
  }
}

// Fade to black 2 -> 1: t := (s * (256 - L)) >> 8 (<= 255 * 255), then lerp towards t by sa >> 1.
template <class O>
void black21(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  const V inv = O::set1_16(static_cast<int16_t>(256 - level));
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels) {
      const V sv = O::load(s + x * 4);
      const V a32 = O::srli32(sv, 25);
      if (O::allClear(O::cmpgt32(a32, zero))) continue;
      const V dv = O::load(d + x * 4);
      V wlo, whi;
      spreadColour<O>(a32, wlo, whi);
      const V tlo = O::srli16(O::mullo16(O::unpacklo8(sv, zero), inv), 8);
      const V thi = O::srli16(O::mullo16(O::unpackhi8(sv, zero), inv), 8);
      const V lo = lerp7<O>(O::unpacklo8(dv, zero), tlo, wlo);
      const V hi = lerp7<O>(O::unpackhi8(dv, zero), thi, whi);
      O::store(d + x * 4, O::packus16(lo, hi));
    }
    referenceTail(Kernel::Black21, r, y, x, level);
  }
}

// Fade 1 -> 1 towards black (White = false) or white: ((s * (256 - L)) >> 8) + ((C * L) >> 8),
// A := 0.
template <class O, bool White>
void fade11(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  const int64_t k = 256 - level;
  const int64_t c = White ? (255 * level) >> 8 : 0;
  const V mul = O::set1_64(k | (k << 16) | (k << 32));
  const V add = O::set1_64(c | (c << 16) | (c << 32));
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels) {
      const V sv = O::load(s + x * 4);
      const V lo = O::add16(O::srli16(O::mullo16(O::unpacklo8(sv, zero), mul), 8), add);
      const V hi = O::add16(O::srli16(O::mullo16(O::unpackhi8(sv, zero), mul), 8), add);
      O::store(d + x * 4, O::packus16(lo, hi));
    }
    referenceTail(White ? Kernel::White11 : Kernel::Black11, r, y, x, level);
  }
}

// Addition 1 -> 1: min(255, ((s * L) >> 8) + d) (s * L <= 255 * 256); black pixels add 0.
template <class O>
void add11(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  const int64_t l = level;
  const V mul = O::set1_64(l | (l << 16) | (l << 32));
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels) {
      const V sv = O::load(s + x * 4);
      const V lo = O::srli16(O::mullo16(O::unpacklo8(sv, zero), mul), 8);
      const V hi = O::srli16(O::mullo16(O::unpackhi8(sv, zero), mul), 8);
      O::store(d + x * 4, O::addsu8(O::load(d + x * 4), O::packus16(lo, hi)));
    }
    referenceTail(Kernel::Add11, r, y, x, level);
  }
}

// Addition or subtraction 2 -> 1 with k := (sa * L) >> 8 (<= 255 * 256), term (s * k) >> 8.
template <class O, bool Subtract>
void addSub21(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  const V l32 = O::set1_32(static_cast<int32_t>(level));
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels) {
      const V sv = O::load(s + x * 4);
      const V k32 = O::srli32(O::mullo16(O::srli32(sv, 24), l32), 8);
      if (O::allClear(O::cmpgt32(k32, zero))) continue;
      V klo, khi;
      spreadColour<O>(k32, klo, khi);
      const V lo = O::srli16(O::mullo16(O::unpacklo8(sv, zero), klo), 8);
      const V hi = O::srli16(O::mullo16(O::unpackhi8(sv, zero), khi), 8);
      const V dv = O::load(d + x * 4);
      const V term = O::packus16(lo, hi);
      O::store(d + x * 4, Subtract ? O::subsu8(dv, term) : O::addsu8(dv, term));
    }
    referenceTail(Subtract ? Kernel::Sub21 : Kernel::Add21, r, y, x, level);
  }
}

// Copy 2 -> 1: (s * (sa >> 1)) >> 7, A := 0.
template <class O>
void copy21(const BlitRows& r, uint32_t level) {
  using V = typename O::V;
  const V zero = O::zero();
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    int32_t x = 0;
    for (; x + O::kPixels <= r.width; x += O::kPixels) {
      const V sv = O::load(s + x * 4);
      V alo, ahi;
      spreadColour<O>(O::srli32(sv, 25), alo, ahi);
      const V lo = O::srli16(O::mullo16(O::unpacklo8(sv, zero), alo), 7);
      const V hi = O::srli16(O::mullo16(O::unpackhi8(sv, zero), ahi), 7);
      O::store(d + x * 4, O::packus16(lo, hi));
    }
    referenceTail(Kernel::Copy21, r, y, x, level);
  }
}

template <class O>
KernelTable vectorKernels() {
  KernelTable t = referenceKernels();
  t[Kernel::Normal21] = normal21<O>;
  t[Kernel::Normal12] = normal12<O>;
  t[Kernel::Normal22] = normal22<O>;
  t[Kernel::Normal00] = normal00<O>;
  t[Kernel::Transp11] = transp11<O>;
  t[Kernel::Transp21] = transp21<O>;
  t[Kernel::Black21] = black21<O>;
  t[Kernel::Black11] = fade11<O, false>;
  t[Kernel::White11] = fade11<O, true>;
  t[Kernel::Add11] = add11<O>;
  t[Kernel::Add21] = addSub21<O, false>;
  t[Kernel::Sub21] = addSub21<O, true>;
  t[Kernel::Copy21] = copy21<O>;
  return t;
}

}  // namespace
}  // namespace orv
