// Scalar reference kernels: each follows its effect formula literally, one pixel at a time.
// Shifts of possibly negative values are arithmetic (they round towards minus infinity).

#include <algorithm>
#include <cstring>

#include "graphics/blit_kernels.h"

namespace orv {

namespace {

// Reads through memcpy so that a pixel at any address is read without an unaligned or type-punned
// access; the value comes out in the host's byte order.
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
// Only the low 16 bits of v are kept, so callers may pass a 32-bit sum straight in.
inline void store16(uint8_t* p, uint32_t v) {
  uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}

// Calls f(d, s) for every pixel pair; Bd and Bs are the byte steps.
template <int Bd, int Bs, typename F>
inline void eachPixel(const BlitRows& r, F f) {
  // Each row start is recomputed from its stride, so bytes between rows are never touched; a width
  // or height of 0 never calls f.
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + y * r.dstStride;
    const uint8_t* s = r.src + y * r.srcStride;
    for (int32_t x = 0; x < r.width; ++x, d += Bd, s += Bs) f(d, s);
  }
}

// Blue is bits 0..4, green 5..9 and red 10..14. Bit 15 is in no mask, so every kernel that builds
// a pixel from these masks writes it as 0.
constexpr uint32_t kB5 = 0x1F, kG5 = 0x3E0, kR5 = 0x7C00;

// Field-masked weighted sum of 16-bit pixels: each field ((a * wa + b * wb) >> 8) masked.
inline uint32_t mix555(uint32_t a, uint32_t wa, uint32_t b, uint32_t wb) {
  uint32_t out = 0;
  // Fields are weighted in place without shifting down, and the mask after >> 8 drops bits that
  // slid into the field below. Example: blue a = 31, b = 0, wa = wb = 128 gives (31 * 128) >> 8 =
  // 15.
  for (uint32_t m : {kB5, kG5, kR5}) out += (((a & m) * wa + (b & m) * wb) >> 8) & m;
  return out;
}

// c := base + (((other - base) * w) >> 7) for the three colour channels.
inline void lerp7(uint8_t* d, const uint8_t* base, const uint8_t* other, int32_t w) {
  // The shift of a negative difference rounds towards minus infinity. Example: base 200, other
  // 100, w 64 gives 200 + (-6400 >> 7) = 150. The fourth byte of d is left as it was.
  for (int c = 0; c < 3; ++c)
    d[c] = static_cast<uint8_t>(base[c] + (((other[c] - base[c]) * w) >> 7));
}

void kCopy(const BlitRows& r, uint32_t) {
  // memmove keeps an overlapping source and destination (the same bitmap) correct. When both
  // strides equal the row bytes, the rows are contiguous and one move covers all of them.
  const size_t bytes = static_cast<size_t>(r.width) * r.bpp;
  if (r.dstStride == static_cast<intptr_t>(bytes) && r.srcStride == r.dstStride) {
    std::memmove(r.dst, r.src, bytes * r.height);
    return;
  }
  for (int32_t y = 0; y < r.height; ++y)
    std::memmove(r.dst + y * r.dstStride, r.src + y * r.srcStride, bytes);
}

void kClear(const BlitRows& r, uint32_t) {
  const size_t bytes = static_cast<size_t>(r.width) * r.bpp;
  // As in kCopy, rows without padding between them are cleared in one call.
  if (r.dstStride == static_cast<intptr_t>(bytes)) {
    std::memset(r.dst, 0, bytes * r.height);
    return;
  }
  for (int32_t y = 0; y < r.height; ++y) std::memset(r.dst + y * r.dstStride, 0, bytes);
}

// ---- mode 0, normal

void kNormal00(const BlitRows& r, uint32_t) {
  eachPixel<2, 2>(r, [](uint8_t* d, const uint8_t* s) {
    // A 16-bit value of 0 counts as transparent and leaves the destination unchanged.
    uint16_t v = load16(s);
    if (v != 0) store16(d, v);
  });
}

void kNormal12(const BlitRows& r, uint32_t) {
  // The source's fourth byte is ignored, and the destination becomes opaque.
  eachPixel<4, 4>(r, [](uint8_t* d, const uint8_t* s) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  });
}

void kNormal21(const BlitRows& r, uint32_t) {
  eachPixel<4, 4>(r, [](uint8_t* d, const uint8_t* s) {
    // The alpha is halved to 0..127. Alpha 0 or 1 halves to 0 and is skipped. Alpha 254 or 255
    // gives 127 and copies all four bytes, including the source's alpha byte.
    const int32_t sa = s[3];
    if (sa < 2) return;
    const int32_t a = sa >> 1;
    if (a == 127) {
      std::memcpy(d, s, 4);
      return;
    }
    lerp7(d, d, s, a);
  });
}

void kNormal22(const BlitRows& r, uint32_t) {
  eachPixel<4, 4>(r, [](uint8_t* d, const uint8_t* s) {
    const uint32_t sa = s[3];
    if (sa == 0) return;
    if (sa == 255) {
      std::memcpy(d, s, 4);
      return;
    }
    // h is the part of the destination's alpha still visible under the source, and t is the
    // combined alpha. t is at least sa (at least 1), so the divisions are defined. Example: sa
    // 128, d[3] 255 gives h 127, t 255, ws 128, wd 127.
    const uint32_t h = ((256 - sa) * d[3]) >> 8;
    const uint32_t t = sa + h;
    const uint32_t ws = (sa * 256) / t;
    const uint32_t wd = (h * 256) / t;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * ws + d[c] * wd) >> 8);
    d[3] = static_cast<uint8_t>(t);
  });
}

// ---- modes 1 and 32, transparency (level 1..255)

void kTransp00(const BlitRows& r, uint32_t L) {
  eachPixel<2, 2>(r, [L](uint8_t* d, const uint8_t* s) {
    // A zero source pixel is skipped. Otherwise the source is weighted by 256 - L and the
    // destination by L.
    uint32_t sv = load16(s);
    if (sv == 0) return;
    store16(d, mix555(sv, 256 - L, load16(d), L));
  });
}

void kTransp11(const BlitRows& r, uint32_t L) {
  // The source keeps the weight 128 - l. At L = 1, l is 0 and the colour is copied from the
  // source. The alpha byte always comes from the source.
  const int32_t l = static_cast<int32_t>(L >> 1);
  eachPixel<4, 4>(r, [l](uint8_t* d, const uint8_t* s) {
    lerp7(d, s, d, l);
    d[3] = s[3];
  });
}

void kTransp12(const BlitRows& r, uint32_t L) {
  // S is the source's coverage on a 65535 scale. It is at least 255 for L up to 255, so t is never
  // 0. e is the destination's coverage left under the source.
  const uint64_t S = (256 - uint64_t{L}) * 255;
  eachPixel<4, 4>(r, [S](uint8_t* d, const uint8_t* s) {
    const uint64_t e = ((65536 - S) * d[3]) >> 8;
    const uint64_t t = e + S;
    const uint64_t ws = (S * 65536) / t;
    const uint64_t wd = (e * 65536) / t;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * ws + d[c] * wd) >> 16);
    d[3] = static_cast<uint8_t>(t >> 8);
  });
}

void kTransp21(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    const uint32_t sa = s[3];
    if (sa < 2) return;
    // The half alpha is scaled by (256 - L) / 256. Example: sa 255, L 128 gives (127 * 128) >> 8 =
    // 63.
    const int32_t w = static_cast<int32_t>(((sa >> 1) * (256 - L)) >> 8);
    lerp7(d, d, s, w);
  });
}

void kTransp22(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    if (s[3] == 0) return;
    uint32_t sv;
    std::memcpy(&sv, s, 4);
    // With s[3] as the high byte of sv, as on a little-endian host, E is the source alpha scaled
    // by (256 - L) / 256. The colour bytes below the alpha add their fraction before the floor.
    const uint32_t E = static_cast<uint32_t>((uint64_t{sv} * (256 - L)) >> 32);
    const uint32_t h = ((256 - E) * d[3]) >> 8;
    uint32_t t = h + E;
    // When neither pixel has coverage, t is raised to 1 so the divisions stay defined. Both
    // weights are then 0.
    if (t == 0) t = 1;
    const uint32_t ws = (E * 256) / t;
    const uint32_t wd = (h * 256) / t;
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (s[c] * ws + d[c] * wd) >> 8));
    d[3] = static_cast<uint8_t>(t);
  });
}

// ---- modes 2 and 33, addition (level 1..256)

void kAdd00(const BlitRows& r, uint32_t L) {
  // Green and red are tested against the bit just above their field (0x400, 0x8000). Example: red
  // 0x7C00 plus 0x0400 reaches 0x8000 and saturates to 0x7C00.
  eachPixel<2, 2>(r, [L](uint8_t* d, const uint8_t* s) {
    const uint32_t sv = load16(s);
    if (sv == 0) return;
    const uint32_t dv = load16(d);
    uint32_t b = (((sv & kB5) * L) >> 8) + (dv & kB5);
    if (b >= 32) b = 31;
    uint32_t g = (((sv & kG5) * L) >> 8) + (dv & kG5);
    g = g >= 0x400 ? kG5 : g & kG5;
    uint32_t rr = (((sv & kR5) * L) >> 8) + (dv & kR5);
    rr = rr >= 0x8000 ? kR5 : rr & kR5;
    store16(d, b | g | rr);
  });
}

void kAdd11(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    // A black source adds nothing and is skipped. The destination's fourth byte is kept.
    if (s[0] + s[1] + s[2] == 0) return;
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, ((s[c] * L) >> 8) + d[c]));
  });
}

void kAdd12(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    if (s[0] + s[1] + s[2] == 0) return;
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, ((s[c] * L) >> 8) + d[c]));
    // The alpha grows by the level itself, not by anything from the source.
    d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, d[3] + L));
  });
}

void kAdd21(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    const uint32_t sa = s[3];
    if (sa == 0) return;
    // k is the source alpha scaled by the level. Example: sa 255, L 256 gives k 255.
    const uint32_t k = (sa * L) >> 8;
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, d[c] + ((s[c] * k) >> 8)));
  });
}

void kAdd22(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    const uint32_t sa = s[3];
    if (sa == 0) return;
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, d[c] + ((s[c] * sa * L) >> 16)));
    d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, d[3] + ((sa * L) >> 8)));
  });
}

// ---- modes 3 and 34, subtraction

void kSub21(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    const uint32_t sa = s[3];
    if (sa == 0) return;
    // The difference is signed so that it can drop below zero before the clamp to 0.
    const int32_t k = static_cast<int32_t>((sa * L) >> 8);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::max(0, d[c] - ((s[c] * k) >> 8)));
  });
}

// ---- modes 4 and 35, multiplication

void kMul11(const BlitRows& r, uint32_t L) {
  const int32_t l = static_cast<int32_t>(L >> 1);
  eachPixel<4, 4>(r, [l](uint8_t* d, const uint8_t* s) {
    for (int c = 0; c < 3; ++c) {
      // s - 256 lies in -256..-1 and l is at most 127 for L up to 255, so p stays at least -32512.
      // Example: s 0, d 200, l 127 gives (-32512 * 400) >> 16 = -199, so d becomes 1.
      const int32_t p = (s[c] - 256) * l;  // fits a signed 16-bit lane
      d[c] = static_cast<uint8_t>(d[c] + ((p * (2 * d[c])) >> 16));
    }
  });
}

void kMul21(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    const uint32_t sa = s[3];
    if (sa == 0) return;
    // m is the product colour. The destination moves towards m by k / 256.
    const int32_t k = static_cast<int32_t>((sa * L) >> 8);
    for (int c = 0; c < 3; ++c) {
      const int32_t m = (s[c] * d[c]) >> 8;
      d[c] = static_cast<uint8_t>(d[c] + (((m - d[c]) * k) >> 8));
    }
  });
}

void kMul33(const BlitRows& r, uint32_t) {
  // Grayscale is one byte per pixel. A source of 255 leaves the destination exactly unchanged.
  eachPixel<1, 1>(r,
                  [](uint8_t* d, const uint8_t* s) { *d = static_cast<uint8_t>(*d * *s / 255); });
}

// ---- modes 5 and 192 (fade to black), 193 (fade to white)

void kBlack00(const BlitRows& r, uint32_t L) {
  // Mixing with 0 scales each field by (256 - L) / 256. Zero pixels are not skipped.
  eachPixel<2, 2>(
      r, [L](uint8_t* d, const uint8_t* s) { store16(d, mix555(load16(s), 256 - L, 0, 0)); });
}

void kWhite00(const BlitRows& r, uint32_t L) {
  // 0x7FFF has every field full, so each field moves towards its maximum with weight L.
  eachPixel<2, 2>(
      r, [L](uint8_t* d, const uint8_t* s) { store16(d, mix555(load16(s), 256 - L, 0x7FFF, L)); });
}

// The fade towards a colour of 1 -> 1; black for mode 5, white for mode 193.
template <uint32_t C>
void fade11(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    for (int c = 0; c < 3; ++c) {
      // Byte c of C is the target for channel c, so C = 0xFFFFFF targets 255 in every channel. The
      // fourth byte is set to 0.
      const uint32_t cc = (C >> (8 * c)) & 0xFF;
      d[c] = static_cast<uint8_t>(
          std::min<uint32_t>(255, ((s[c] * (256 - L)) >> 8) + ((cc * L) >> 8)));
    }
    d[3] = 0;
  });
}

void kBlack21(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    const int32_t sa = s[3];
    if (sa < 2) return;
    for (int c = 0; c < 3; ++c) {
      // t is the darkened source colour. The destination moves towards t by the half alpha over
      // 128, and alpha below 2 is skipped.
      const int32_t t = static_cast<int32_t>((s[c] * (256 - L)) >> 8);
      d[c] = static_cast<uint8_t>(d[c] + (((t - d[c]) * (sa >> 1)) >> 7));
    }
  });
}

void kBlack22(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    const uint64_t sa = s[3];
    if (sa == 0) return;
    // W is the combined coverage times 256. It is at least sa * 256, so it is never 0. Example: sa
    // 255, d[3] 255 gives W 65535 and a resulting alpha of 255.
    const uint64_t W = sa * 256 + (256 - sa) * d[3];
    const uint64_t ws = ((sa * (256 - L)) * 65536) / W;
    const uint64_t wd = (((256 - sa) * d[3]) * 65536) / W;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * ws + d[c] * wd) >> 16);
    d[3] = static_cast<uint8_t>(W >> 8);
  });
}

// ---- mode 64, cut-out

void kCut00(const BlitRows& r, uint32_t) {
  eachPixel<2, 2>(r, [](uint8_t* d, const uint8_t* s) {
    // Any non-zero source pixel clears the destination pixel.
    if (load16(s) != 0) store16(d, 0);
  });
}

void kCut11(const BlitRows& r, uint32_t) {
  eachPixel<4, 4>(r, [](uint8_t* d, const uint8_t* s) {
    if (s[0] + s[1] + s[2] > 0) std::memset(d, 0, 4);
  });
}

void kCutAlpha(const BlitRows& r, uint32_t L) {
  // A non-zero level cuts under any alpha from 1. Level 0 cuts only where the alpha is 255.
  const uint32_t least = L != 0 ? 1 : 255;
  eachPixel<4, 4>(r, [least](uint8_t* d, const uint8_t* s) {
    if (s[3] >= least) std::memset(d, 0, 4);
  });
}

// ---- mode 128, copy between different modes

void kCopy21(const BlitRows& r, uint32_t) {
  eachPixel<4, 4>(r, [](uint8_t* d, const uint8_t* s) {
    // The colour is premultiplied by the half alpha over 128, and the fourth byte is cleared.
    // Example: alpha 255 gives a = 127, so 255 becomes (255 * 127) >> 7 = 253.
    const uint32_t a = s[3] >> 1;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a) >> 7);
    d[3] = 0;
  });
}

// ---- mode 240, cross-fade (level 1..255); the 32-bit pairs use kTransp11's formula

void kCross00(const BlitRows& r, uint32_t L) {
  eachPixel<2, 2>(r, [L](uint8_t* d, const uint8_t* s) {
    // The same mix as kTransp00, but zero source pixels are blended too.
    store16(d, mix555(load16(s), 256 - L, load16(d), L));
  });
}

// ---- mode 255, channel view (level 0..3)

void kChannel(const BlitRows& r, uint32_t L) {
  eachPixel<4, 4>(r, [L](uint8_t* d, const uint8_t* s) {
    // Levels 0..2 keep one colour channel in place and zero the others. Any other level shows the
    // alpha as gray.
    switch (L) {
      case 0: d[0] = s[0], d[1] = 0, d[2] = 0; break;
      case 1: d[0] = 0, d[1] = s[1], d[2] = 0; break;
      case 2: d[0] = 0, d[1] = 0, d[2] = s[2]; break;
      default: d[0] = d[1] = d[2] = s[3]; break;
    }
    d[3] = 255;
  });
}

// KernelTable{} starts every entry null, and each Kernel value is then assigned once. Being
// constexpr, the table can be built at compile time.
constexpr KernelTable makeReference() {
  KernelTable t{};
  t[Kernel::Copy] = kCopy;
  t[Kernel::Clear] = kClear;
  t[Kernel::Normal00] = kNormal00;
  t[Kernel::Normal12] = kNormal12;
  t[Kernel::Normal21] = kNormal21;
  t[Kernel::Normal22] = kNormal22;
  t[Kernel::Transp00] = kTransp00;
  t[Kernel::Transp11] = kTransp11;
  t[Kernel::Transp12] = kTransp12;
  t[Kernel::Transp21] = kTransp21;
  t[Kernel::Transp22] = kTransp22;
  t[Kernel::Add00] = kAdd00;
  t[Kernel::Add11] = kAdd11;
  t[Kernel::Add12] = kAdd12;
  t[Kernel::Add21] = kAdd21;
  t[Kernel::Add22] = kAdd22;
  t[Kernel::Sub21] = kSub21;
  t[Kernel::Mul11] = kMul11;
  t[Kernel::Mul21] = kMul21;
  t[Kernel::Mul33] = kMul33;
  t[Kernel::Black00] = kBlack00;
  t[Kernel::Black11] = fade11<0>;
  t[Kernel::Black21] = kBlack21;
  t[Kernel::Black22] = kBlack22;
  t[Kernel::White00] = kWhite00;
  t[Kernel::White11] = fade11<0xFFFFFF>;
  t[Kernel::Cut00] = kCut00;
  t[Kernel::Cut11] = kCut11;
  t[Kernel::CutAlpha] = kCutAlpha;
  t[Kernel::Copy21] = kCopy21;
  t[Kernel::Cross00] = kCross00;
  t[Kernel::Channel] = kChannel;
  return t;
}

// constinit makes the table ready before any dynamic initialiser runs, so it can be used during
// static initialisation.
constinit const KernelTable kReference = makeReference();

}  // namespace

// Every call returns the same table.
const KernelTable& referenceKernels() { return kReference; }

}  // namespace orv
