/*
 * Lays out and colours text: glyph coverage from a font's glyph cache becomes pixels of the
 * target's mode. colourCoverage writes those pixels outright, and colourOver blends them over
 * existing ones through scalar, SSE2, AVX2 and AVX-512 kernels built on the same arithmetic.
 * drawPlainText colours glyphs straight onto a target with simple wrapping. layoutMessage instead
 * builds one TextNode image per character, with shadow, underline, wrapping rules from four
 * character lists and ruby readings, which drawNodes blits later. colourChar colours one glyph
 * into a scratch image whose width equals the glyph cell's row stride, so each result must be used
 * before the next call on the same scratch.
 */
#include "text/text_layout.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 reports the deliberately undefined vectors inside its own AVX-512 intrinsics.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "graphics/blit_kernels.h"
#include "graphics/blitter.h"
#include "text/sjis_unicode.h"

namespace orv {

namespace {

// Raw byte lists of four character classes; they are only ever read character by character through
// nextSjisChar into CodeSets, never compared byte-wise.
constexpr char kHangingBytes[] =
    "\x2C\x2E\xA4\xA1\x3A\x3B\x3F\x21\xDE\xDF\xA5\x81\x41\x81\x42\x81\x43\x81\x44\x81\x46\x81\x47"
    "\x81\x48\x81\x49\x81\x4A\x81\x4B\x81\x5D\x5D\x7D\x29\x81\x6A\x81\x6C\x81\x6E\x81\x70\x81\x72"
    "\x81\x74\x81\x76\x81\x78\x81\x7A\x81\x65\x81\x67";
constexpr char kProhibitedBytes[] =
    "\x2C\x2E\xA4\xA1\x3A\x3B\x3F\x21\xDE\xDF\xA5\x81\x43\x81\x44\x81\x41\x81\x42\x81\x46\x81\x47"
    "\x81\x48\x81\x49\x81\x4A\x81\x4B\x81\x5D\x5D\x7D\x29\x81\x6A\x81\x6C\x81\x6E\x81\x70\x81\x72"
    "\x81\x74\x81\x76\x81\x78\x81\x7A\x81\x65\x81\x67\x81\x45\x81\x64\x81\x63\x81\x5C\x84\x9F\x81"
    "\x60\x81\xF4\x82\x9F\x82\xA1\x82\xA3\x82\xA5\x82\xA7\x82\xC1\x82\xE1\x82\xE3\x82\xE5\x83\x40"
    "\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87";
constexpr char kMarginBytes[] =
    "\x2C\x2E\xA4\xA1\xDE\xDF\x81\x43\x81\x44\x81\x41\x81\x42\x81\x4A\x81\x4B\x5D\x7D\x29\x81\x6A"
    "\x81\x6C\x81\x6E\x81\x70\x81\x72\x81\x74\x81\x76\x81\x78\x81\x7A\x81\x63\x81\x5C\x84\x9F";
constexpr char kOpeningBytes[] = "\x81\x75\x81\x40";

// Whole text characters of a list, for quick membership tests.
struct CodeSet {
  // Splits the list with nextSjisChar and keeps each character's code; an empty list gives an
  // empty set whose has() is always false.
  explicit CodeSet(std::string_view list) {
    size_t pos = 0;
    SjisChar c;
    while (nextSjisChar(list, pos, c)) codes.push_back(c.code);
  }
  // Linear search over the codes in list order; a duplicate entry changes nothing.
  bool has(uint32_t code) const {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }
  std::vector<uint32_t> codes;
};

// Each set is built on first call and shared afterwards; a function-local static is constructed
// once even when first reached from several threads.
const CodeSet& hanging() {
  static const CodeSet s(kHangingList);
  return s;
}
const CodeSet& prohibited() {
  static const CodeSet s(kLineStartProhibitedList);
  return s;
}
const CodeSet& marginAllowed() {
  static const CodeSet s(kMarginAllowedList);
  return s;
}
const CodeSet& opening() {
  static const CodeSet s(kOpeningList);
  return s;
}

// The pixel words of a solid colour per mode, for underlines and one-bit text.
void putSolid(const ImageView& v, int32_t x, int32_t y, uint32_t colour) {
  // Writes a single pixel at (x, y) of v from a 0xRRGGBB colour; modes not listed leave the pixel
  // untouched.
  uint8_t* p = v.at(x, y);
  switch (v.mode) {
    case kModeX1R5G5B5: {
      const uint16_t w = toRgb555(colour);
      std::memcpy(p, &w, 2);
      break;
    }
    case kModeX8R8G8B8:
    case kModeA8R8G8B8: {
      // X8R8G8B8 keeps a zero top byte while A8R8G8B8 gets full alpha, e.g. 0x123456 becomes
      // 0xFF123456.
      const uint32_t w = (colour & 0xFFFFFF) | (v.mode == kModeA8R8G8B8 ? 0xFF000000u : 0);
      std::memcpy(p, &w, 4);
      break;
    }
    case kModeGray: {
      // Bytes in B, G, R, 0 order are the X8R8G8B8 memory layout that grayLevel is told to read.
      const uint8_t c[4] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour >> 16), 0};
      *p = grayLevel(c, kModeX8R8G8B8);
      break;
    }
    default: break;
  }
}

// Reuses img when it already holds a 2*size by size image of this mode, otherwise reallocates. The
// 2*size width equals the glyph cell stride, so a whole cell row fits. Callers test the returned
// pixels for null to detect failure.
ImageView scratchView(OwnedImage& img, int32_t size, int32_t mode) {
  if (!img.view.pixels || img.view.width != 2 * size || img.view.height != size ||
      img.view.mode != mode)
    allocateImage(img, 2 * size, size, mode);
  return img.view;
}

}  // namespace

// Lengths come from sizeof minus the terminating NUL, so each view covers every byte of its array.
const std::string_view kHangingList(kHangingBytes, sizeof kHangingBytes - 1);
const std::string_view kLineStartProhibitedList(kProhibitedBytes, sizeof kProhibitedBytes - 1);
const std::string_view kMarginAllowedList(kMarginBytes, sizeof kMarginBytes - 1);
const std::string_view kOpeningList(kOpeningBytes, sizeof kOpeningBytes - 1);

// Overwrites every pixel of target with colour scaled by its coverage byte, coverage rows being
// stride bytes apart; nothing of the old pixel survives. A mode it does not handle returns false
// with nothing written.
bool colourCoverage(const ImageView& target, const uint8_t* coverage, int32_t stride,
                    uint32_t colour) {
  const uint32_t R = (colour >> 16) & 0xFF, G = (colour >> 8) & 0xFF, B = colour & 0xFF;
  const int32_t w = target.width, h = target.height;
  switch (target.mode) {
    case kModeX1R5G5B5:
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* c = coverage + static_cast<ptrdiff_t>(y) * stride;
        uint16_t* d = reinterpret_cast<uint16_t*>(target.row(y));
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t g = c[x];
          // Each channel is scaled by coverage to 16 bits and its top five bits placed: red via
          // >>1 into bits 10..14, green via >>6 into 5..9, blue via >>11 into 0..4, the masks
          // clearing overlap. E.g. R=255, G=B=0, g=255: 65025>>1 = 0x7F00, masked to 0x7C00.
          d[x] = g == 0 ? 0
                        : static_cast<uint16_t>(
                              ((((R * g >> 1) & 0xFC1F) | (G * g >> 6)) & 0xFFE0) | (B * g >> 11));
        }
      }
      return true;
    case kModeX8R8G8B8:
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* c = coverage + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* d = target.row(y);
        for (int32_t x = 0; x < w; ++x, d += 4) {
          const uint32_t g = c[x];
          // Channel times coverage over 256, so full coverage gives 255*255>>8 = 254 rather than
          // 255; the spare byte is cleared.
          d[0] = static_cast<uint8_t>(B * g >> 8);
          d[1] = static_cast<uint8_t>(G * g >> 8);
          d[2] = static_cast<uint8_t>(R * g >> 8);
          d[3] = 0;
        }
      }
      return true;
    case kModeA8R8G8B8:
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* c = coverage + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* d = target.row(y);
        for (int32_t x = 0; x < w; ++x, d += 4) {
          const uint8_t g = c[x];
          // The colour stays unscaled and coverage becomes alpha, not premultiplied, which is the
          // form colourOver blends; zero coverage clears the whole pixel.
          if (g == 0) {
            std::memset(d, 0, 4);
          } else {
            d[0] = static_cast<uint8_t>(B);
            d[1] = static_cast<uint8_t>(G);
            d[2] = static_cast<uint8_t>(R);
            d[3] = g;
          }
        }
      }
      return true;
    case kModeGray: {
      const uint8_t px[4] = {static_cast<uint8_t>(B), static_cast<uint8_t>(G),
                             static_cast<uint8_t>(R), 0};
      // The gray level is computed once from the colour, then scaled per pixel by coverage, e.g.
      // level 200 at coverage 128 gives 100.
      const uint32_t level = grayLevel(px, kModeX8R8G8B8);
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* c = coverage + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* d = target.row(y);
        for (int32_t x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(level * c[x] >> 8);
      }
      return true;
    }
    default: return false;
  }
}

namespace {

// floor(n / t) for n < 2^16 and t in 1..255 as (n * table[t]) >> 32, with table[t] =
// ceil(2^32 / t): the product overshoots n / t by less than n / 2^32 < 2^-16, while n / t falls
// short of the next integer by at least 1 / t > 2^-8, so the floor never changes. Cold pages
// blend every edge pixel of every glyph, and the two divisions there dominated the colouring.
const uint64_t* reciprocals() {
  // Entry 0 stays 0 and is never used, since every caller divides by t = sa + hh with sa > 0. E.g.
  // t = 3 gives 1431655766, and 768 times that >> 32 is 256.
  static const auto table = [] {
    std::array<uint64_t, 256> r{};
    for (uint64_t t = 1; t < 256; ++t) r[t] = ((uint64_t{1} << 32) + t - 1) / t;
    return r;
  }();
  return table.data();
}

}  // namespace

// Blends colour, with alpha from c[x], over w non-premultiplied ARGB pixels at d, writing back
// both colour and combined alpha; the vector kernels below follow the same arithmetic.
void colourOverRowScalar(uint8_t* d, const uint8_t* c, int32_t w, uint32_t R, uint32_t G,
                         uint32_t B) {
  const uint64_t* recip = reciprocals();
  int32_t x = 0;
  while (x < w) {
    // Glyph cells are mostly empty: step over eight clear coverage bytes at a time.
    if (x + 8 <= w) {
      // Tested only while eight bytes remain, so the load never reads past the row's coverage.
      uint64_t eight;
      std::memcpy(&eight, c + x, 8);
      if (eight == 0) {
        x += 8;
        continue;
      }
    }
    const uint32_t sa = c[x];
    uint8_t* p = d + static_cast<ptrdiff_t>(x) * 4;
    ++x;
    // Zero coverage leaves the pixel exactly as it was.
    if (sa == 0) continue;
    if (sa == 255 || p[3] == 0) {
      // Over nothing (or fully covering) the source is the result.
      p[0] = static_cast<uint8_t>(B), p[1] = static_cast<uint8_t>(G);
      p[2] = static_cast<uint8_t>(R), p[3] = static_cast<uint8_t>(sa);
      continue;
    }
    // t = sa + hh stays below 256: hh <= (256 - sa) * 255 / 256.
    const uint32_t hh = ((256 - sa) * p[3]) >> 8;
    const uint32_t t = sa + hh;
    // ws and wd are the source's and destination's shares of t in 256ths, floor(sa*256/t) and
    // floor(hh*256/t). In the example ws = 32768/255 = 128 and wd = 32512/255 = 127, so blue
    // becomes (B*128 + p[0]*127) >> 8.
    const uint32_t ws = static_cast<uint32_t>((uint64_t{sa * 256} * recip[t]) >> 32);
    const uint32_t wd = static_cast<uint32_t>((uint64_t{hh * 256} * recip[t]) >> 32);
    p[0] = static_cast<uint8_t>((B * ws + p[0] * wd) >> 8);
    p[1] = static_cast<uint8_t>((G * ws + p[1] * wd) >> 8);
    p[2] = static_cast<uint8_t>((R * ws + p[2] * wd) >> 8);
    p[3] = static_cast<uint8_t>(t);
  }
}

// Built without SSE2, the whole row goes to the scalar blend.
void colourOverRowSse2(uint8_t* d, const uint8_t* c, int32_t w, uint32_t R, uint32_t G,
                       uint32_t B) {
#if defined(__SSE2__)
  // Four pixels a lane each. The weights come from float division: sa * 256 and hh * 256 are
  // below 2^16 and t below 256, so a quotient short of an integer k is short by at least 1/255,
  // far more than the rounding of a single-precision quotient below 256 (2^-16), and truncation
  // gives the integer division's result.
  const __m128i zero = _mm_setzero_si128();
  const __m128i ff = _mm_set1_epi32(0xFF);
  const __m128i c256 = _mm_set1_epi32(256);
  const __m128i one = _mm_set1_epi32(1);
  const __m128i solid = _mm_set1_epi32(static_cast<int>(R << 16 | G << 8 | B));
  const __m128i srcB = _mm_set1_epi32(static_cast<int>(B << 16));
  const __m128i srcG = _mm_set1_epi32(static_cast<int>(G << 16));
  const __m128i srcR = _mm_set1_epi32(static_cast<int>(R << 16));
  int32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    // Four coverage bytes at once; all zero skips the four pixels untouched.
    uint32_t four;
    std::memcpy(&four, c + x, 4);
    if (four == 0) continue;
    uint8_t* p = d + static_cast<ptrdiff_t>(x) * 4;
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Widens the four coverage bytes to one 32-bit lane each, in pixel order.
    const __m128i sa = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero);
    const __m128i da = _mm_srli_epi32(dst, 24);
    // (256 - sa) * da < 2^16: the 16-bit product of each lane's low half is exact.
    const __m128i hh = _mm_srli_epi32(_mm_mullo_epi16(_mm_sub_epi32(c256, sa), da), 8);
    const __m128i t = _mm_add_epi32(sa, hh);
    // t is below 256, so the 16-bit max acts on each lane's whole value. Raising t = 0 to 1 keeps
    // the division finite where sa = 0, a lane the keep mask replaces anyway.
    const __m128 tf = _mm_cvtepi32_ps(_mm_max_epi16(t, one));
    const __m128i ws = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(sa, 8)), tf));
    const __m128i wd = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(hh, 8)), tf));
    // Each channel is (source * ws + destination * wd) >> 8 as one multiply-add of 16-bit pairs.
    const __m128i weights = _mm_or_si128(wd, _mm_slli_epi32(ws, 16));
    const __m128i b =
        _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(_mm_and_si128(dst, ff), srcB), weights), 8);
    const __m128i g = _mm_srli_epi32(
        _mm_madd_epi16(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(dst, 8), ff), srcG), weights), 8);
    const __m128i r = _mm_srli_epi32(
        _mm_madd_epi16(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(dst, 16), ff), srcR), weights), 8);
    const __m128i blended =
        _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                     _mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(t, 24)));
    // Over nothing (or fully covering) the source is the result; no coverage keeps the pixel.
    const __m128i copy = _mm_or_si128(_mm_cmpeq_epi32(sa, ff), _mm_cmpeq_epi32(da, zero));
    // plain is the unblended colour with sa as its alpha.
    const __m128i plain = _mm_or_si128(solid, _mm_slli_epi32(sa, 24));
    __m128i out = _mm_or_si128(_mm_and_si128(copy, plain), _mm_andnot_si128(copy, blended));
    const __m128i keep = _mm_cmpeq_epi32(sa, zero);
    // Applied after copy so that a zero-coverage lane over alpha 0, which copy also selects, keeps
    // its pixel.
    out = _mm_or_si128(_mm_and_si128(keep, dst), _mm_andnot_si128(keep, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
  }
  // The 0..3 pixels left after the groups of four go through the scalar blend from where the
  // vector loop stopped.
  colourOverRowScalar(d + static_cast<ptrdiff_t>(x) * 4, c + x, w - x, R, G, B);
#else
  colourOverRowScalar(d, c, w, R, G, B);
#endif
}

// Runs the scalar row blend over h rows; pitch is the byte distance between target rows, stride
// between coverage rows.
void colourOverBlockScalar(uint8_t* d, int32_t pitch, const uint8_t* c, int32_t stride, int32_t w,
                           int32_t h, uint32_t R, uint32_t G, uint32_t B) {
  for (int32_t y = 0; y < h; ++y)
    colourOverRowScalar(d + static_cast<ptrdiff_t>(y) * pitch,
                        c + static_cast<ptrdiff_t>(y) * stride, w, R, G, B);
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Helpers carry the AVX2 target attribute and are forced inline into the AVX2 entry point, so AVX2
// code can sit in a file built for a baseline target.
#define ORV_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Broadcast constants made once per block call; lanes holds 0..7 for building tail masks.
struct Avx2Colour {
  __m256i zero, ff, c255, c256, one, solid, srcB, srcG, srcR, lanes;
};

ORV_AVX2 Avx2Colour avx2Colour(uint32_t R, uint32_t G, uint32_t B) {
  return {_mm256_setzero_si256(),
          _mm256_set1_epi32(0xFF),
          _mm256_set1_epi32(255),
          _mm256_set1_epi32(256),
          _mm256_set1_epi32(1),
          _mm256_set1_epi32(static_cast<int>(R << 16 | G << 8 | B)),
          _mm256_set1_epi32(static_cast<int>(B << 16)),
          _mm256_set1_epi32(static_cast<int>(G << 16)),
          _mm256_set1_epi32(static_cast<int>(R << 16)),
          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)};
}

// Eight pixels of the scalar blend. Where every lane is a plain copy or kept, as over an empty
// layer, the division is skipped.
ORV_AVX2 __m256i colourEight(const Avx2Colour& k, uint64_t eight, __m256i dst) {
  // The eight coverage bytes, lowest byte first, widened to 32-bit lanes matching the eight
  // pixels.
  const __m256i sa = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(eight)));
  const __m256i da = _mm256_srli_epi32(dst, 24);
  const __m256i plain = _mm256_or_si256(k.solid, _mm256_slli_epi32(sa, 24));
  const __m256i keep = _mm256_cmpeq_epi32(sa, k.zero);
  const __m256i copy =
      _mm256_or_si256(_mm256_cmpeq_epi32(sa, k.ff), _mm256_cmpeq_epi32(da, k.zero));
  // movemask is -1 only when all 32 bytes, hence all eight lanes, are copy or keep.
  if (_mm256_movemask_epi8(_mm256_or_si256(copy, keep)) == -1)
    return _mm256_blendv_epi8(plain, dst, keep);
  // (256 - sa) * da < 2^16: the 16-bit product of each lane's low half is exact.
  const __m256i hh = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_sub_epi32(k.c256, sa), da), 8);
  const __m256i t = _mm256_add_epi32(sa, hh);
  // ws = floor(q) for q = sa * 256 / t by float division: a quotient short of an integer is
  // short by at least 1/255, far more than the rounding of a single-precision quotient below
  // 257, and an integer quotient is exact. As sa + hh = t, floor(hh * 256 / t) = 256 - ceil(q),
  // that is 255 - ws, or 256 - ws when the division leaves no remainder (ws * t < 2^16).
  const __m256i s8 = _mm256_slli_epi32(sa, 8);
  const __m256i ws = _mm256_cvttps_epi32(
      _mm256_div_ps(_mm256_cvtepi32_ps(s8), _mm256_cvtepi32_ps(_mm256_max_epi16(t, k.one))));
  // The compare mask is -1 where ws * t equals sa * 256 exactly; ws * t <= sa * 256 < 2^16, so the
  // 16-bit product is exact. Subtracting the mask adds one, giving 256 - ws there and 255 - ws
  // elsewhere. E.g. sa = 128, t = 255: ws = 128, 128*255 is not 32768, so wd = 127.
  const __m256i exact = _mm256_cmpeq_epi32(_mm256_mullo_epi16(ws, t), s8);
  const __m256i wd = _mm256_sub_epi32(_mm256_sub_epi32(k.c255, ws), exact);
  // Each channel is (source * ws + destination * wd) >> 8 as one multiply-add of 16-bit pairs.
  const __m256i weights = _mm256_or_si256(wd, _mm256_slli_epi32(ws, 16));
  const __m256i b = _mm256_srli_epi32(
      _mm256_madd_epi16(_mm256_or_si256(_mm256_and_si256(dst, k.ff), k.srcB), weights), 8);
  const __m256i g = _mm256_srli_epi32(
      _mm256_madd_epi16(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(dst, 8), k.ff), k.srcG),
                        weights),
      8);
  const __m256i r = _mm256_srli_epi32(
      _mm256_madd_epi16(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(dst, 16), k.ff), k.srcR),
                        weights),
      8);
  const __m256i blended =
      _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                      _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(t, 24)));
  // Copy lanes take plain, then keep lanes restore the destination; keep wins where both hold.
  return _mm256_blendv_epi8(_mm256_blendv_epi8(blended, plain, copy), dst, keep);
}

#undef ORV_AVX2

}  // namespace

// Walks rows by advancing d by pitch and c by stride. Full groups of eight pixels go through
// colourEight with unaligned loads and stores, and groups with no coverage are skipped.
__attribute__((target("avx2"))) void colourOverBlockAvx2(uint8_t* d, int32_t pitch,
                                                         const uint8_t* c, int32_t stride,
                                                         int32_t w, int32_t h, uint32_t R,
                                                         uint32_t G, uint32_t B) {
  const Avx2Colour k = avx2Colour(R, G, B);
  for (int32_t y = 0; y < h; ++y, d += pitch, c += stride) {
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
      uint64_t eight;
      std::memcpy(&eight, c + x, 8);
      if (eight == 0) continue;
      __m256i* p = reinterpret_cast<__m256i*>(d + static_cast<ptrdiff_t>(x) * 4);
      _mm256_storeu_si256(p, colourEight(k, eight, _mm256_loadu_si256(p)));
    }
    // n is the 0..7 pixels left after the groups of eight.
    const int32_t n = w - x;
    if (n <= 0) continue;
    // The last 1..7 pixels through lane masks, reading no coverage byte and touching no pixel
    // past the row's end.
    uint64_t eight = 0;
    if (x > 0) {
      // With at least eight pixels in the row, the last eight coverage bytes end at the row's end,
      // and shifting right drops those already blended. E.g. w = 11, x = 8, n = 3: c[3..10] is
      // loaded and >> 40 leaves c[8..10] in the low three bytes.
      std::memcpy(&eight, c + w - 8, 8);
      eight >>= (8 - n) * 8;
    } else {
      // A row shorter than eight is gathered byte by byte with c[0] ending lowest, so only
      // c[0..n-1] is read.
      for (int32_t i = n - 1; i >= 0; --i) eight = eight << 8 | c[i];
    }
    if (eight == 0) continue;
    int* p = reinterpret_cast<int*>(d + static_cast<ptrdiff_t>(x) * 4);
    // Lane i is enabled when n > i, so the masked load and store touch only the n real pixels.
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), k.lanes);
    _mm256_maskstore_epi32(p, mask, colourEight(k, eight, _mm256_maskload_epi32(p, mask)));
  }
}

#define ORV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2"), always_inline)) inline

namespace {

// The AVX2 kernel's arithmetic on sixteen pixels, with mask registers for the choices and for
// the row's tail, so a glyph row of up to sixteen pixels is one step.
ORV_AVX512 void colourSixteen(uint8_t* d, const uint8_t* c, __mmask16 lanes, __m512i solid,
                              __m512i srcB, __m512i srcG, __m512i srcR) {
  // Coverage is loaded only for enabled lanes and the rest read as zero, so a tail reads nothing
  // past the row.
  const __m128i bytes = _mm_maskz_loadu_epi8(lanes, c);
  // inked marks lanes with nonzero coverage, and only those are ever stored, so zero-coverage
  // lanes keep their pixel without a blend.
  const __mmask16 inked = _mm_test_epi8_mask(bytes, bytes);
  if (inked == 0) return;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i ff = _mm512_set1_epi32(0xFF);
  const __m512i sa = _mm512_cvtepu8_epi32(bytes);
  const __m512i dst = _mm512_maskz_loadu_epi32(lanes, d);
  const __m512i da = _mm512_srli_epi32(dst, 24);
  const __m512i plain = _mm512_or_si512(solid, _mm512_slli_epi32(sa, 24));
  // An alpha-0 destination counts as copy only where inked; sa == 255 can occur only in enabled
  // lanes, since masked-off bytes load as zero.
  const __mmask16 copy =
      _mm512_cmpeq_epi32_mask(sa, ff) | (_mm512_cmpeq_epi32_mask(da, zero) & inked);
  // When every inked lane is a plain copy the division is skipped; copy is empty outside inked, so
  // storing on copy & lanes writes exactly the inked pixels.
  if ((copy | static_cast<__mmask16>(~inked)) == 0xFFFF) {
    _mm512_mask_storeu_epi32(d, copy & lanes, plain);
    return;
  }
  const __m512i hh =
      _mm512_srli_epi32(_mm512_mullo_epi16(_mm512_sub_epi32(_mm512_set1_epi32(256), sa), da), 8);
  const __m512i t = _mm512_add_epi32(sa, hh);
  const __m512i s8 = _mm512_slli_epi32(sa, 8);
  const __m512i ws = _mm512_cvttps_epi32(_mm512_div_ps(
      _mm512_cvtepi32_ps(s8), _mm512_cvtepi32_ps(_mm512_max_epi32(t, _mm512_set1_epi32(1)))));
  const __mmask16 exact = _mm512_cmpeq_epi32_mask(_mm512_mullo_epi16(ws, t), s8);
  const __m512i wd255 = _mm512_sub_epi32(_mm512_set1_epi32(255), ws);
  // Adds one where the division was exact, the same 256 - ws versus 255 - ws rule as the AVX2
  // kernel.
  const __m512i wd = _mm512_mask_add_epi32(wd255, exact, wd255, _mm512_set1_epi32(1));
  const __m512i weights = _mm512_or_si512(wd, _mm512_slli_epi32(ws, 16));
  const __m512i b = _mm512_srli_epi32(
      _mm512_madd_epi16(_mm512_ternarylogic_epi32(dst, ff, srcB, 0xEA), weights), 8);
  const __m512i g = _mm512_srli_epi32(
      _mm512_madd_epi16(_mm512_ternarylogic_epi32(_mm512_srli_epi32(dst, 8), ff, srcG, 0xEA),
                        weights),
      8);
  const __m512i r = _mm512_srli_epi32(
      _mm512_madd_epi16(_mm512_ternarylogic_epi32(_mm512_srli_epi32(dst, 16), ff, srcR, 0xEA),
                        weights),
      8);
  const __m512i blended =
      _mm512_ternarylogic_epi32(b, _mm512_slli_epi32(g, 8), _mm512_slli_epi32(r, 16), 0xFE);
  const __m512i out =
      _mm512_mask_blend_epi32(copy, _mm512_or_si512(blended, _mm512_slli_epi32(t, 24)), plain);
  _mm512_mask_storeu_epi32(d, inked & lanes, out);
}

}  // namespace

#undef ORV_AVX512

__attribute__((target("avx512f,avx512bw,avx512vl,avx2"))) void colourOverBlockAvx512(
    uint8_t* d, int32_t pitch, const uint8_t* c, int32_t stride, int32_t w, int32_t h, uint32_t R,
    uint32_t G, uint32_t B) {
  // Broadcast once per call: the solid colour, and each source channel shifted into the high 16
  // bits for madd.
  const __m512i solid = _mm512_set1_epi32(static_cast<int>(R << 16 | G << 8 | B));
  const __m512i srcB = _mm512_set1_epi32(static_cast<int>(B << 16));
  const __m512i srcG = _mm512_set1_epi32(static_cast<int>(G << 16));
  const __m512i srcR = _mm512_set1_epi32(static_cast<int>(R << 16));
  for (int32_t y = 0; y < h; ++y, d += pitch, c += stride) {
    int32_t x = 0;
    for (; x + 16 <= w; x += 16)
      colourSixteen(d + static_cast<ptrdiff_t>(x) * 4, c + x, 0xFFFF, solid, srcB, srcG, srcR);
    // A last group of 1..15 pixels uses a mask with that many low bits set, e.g. w - x = 5 gives
    // 0x1F.
    if (x < w)
      colourSixteen(d + static_cast<ptrdiff_t>(x) * 4, c + x,
                    static_cast<__mmask16>((1u << (w - x)) - 1), solid, srcB, srcG, srcR);
  }
}

// Queried once and cached; all three of avx512f, avx512bw and avx512vl are required, matching the
// target the kernel is compiled for.
bool cpuHasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
  }();
  return has;
}

#else

// Off x86 the AVX2 entry point runs the SSE2 row blend on each row, which itself reduces to the
// scalar blend when SSE2 is absent.
void colourOverBlockAvx2(uint8_t* d, int32_t pitch, const uint8_t* c, int32_t stride, int32_t w,
                         int32_t h, uint32_t R, uint32_t G, uint32_t B) {
  for (int32_t y = 0; y < h; ++y)
    colourOverRowSse2(d + static_cast<ptrdiff_t>(y) * pitch, c + static_cast<ptrdiff_t>(y) * stride,
                      w, R, G, B);
}

// Forwards to colourOverBlockAvx2, so callers may name either entry point on every platform.
void colourOverBlockAvx512(uint8_t* d, int32_t pitch, const uint8_t* c, int32_t stride, int32_t w,
                           int32_t h, uint32_t R, uint32_t G, uint32_t B) {
  colourOverBlockAvx2(d, pitch, c, stride, w, h, R, G, B);
}

bool cpuHasAvx512() { return false; }

#endif

// A single row handled as a one-row block; with h = 1 the zero pitch and stride are never applied.
void colourOverRowAvx2(uint8_t* d, const uint8_t* c, int32_t w, uint32_t R, uint32_t G,
                       uint32_t B) {
  colourOverBlockAvx2(d, 0, c, 0, w, 1, R, G, B);
}

namespace {

void colourOverBlockSse2(uint8_t* d, int32_t pitch, const uint8_t* c, int32_t stride, int32_t w,
                         int32_t h, uint32_t R, uint32_t G, uint32_t B) {
  for (int32_t y = 0; y < h; ++y)
    colourOverRowSse2(d + static_cast<ptrdiff_t>(y) * pitch, c + static_cast<ptrdiff_t>(y) * stride,
                      w, R, G, B);
}

}  // namespace

// Puts colour, scaled by coverage, onto target's pixels, blending only in A8R8G8B8; colour is
// 0xRRGGBB.
void colourOver(const ImageView& target, const uint8_t* coverage, int32_t stride, uint32_t colour) {
  const uint32_t R = (colour >> 16) & 0xFF, G = (colour >> 8) & 0xFF, B = colour & 0xFF;
  const int32_t w = target.width, h = target.height;
  switch (target.mode) {
    case kModeX1R5G5B5:
      // 0 is the transparent word: coverage 0, and colours that round to 0, leave the pixel.
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* c = coverage + static_cast<ptrdiff_t>(y) * stride;
        uint16_t* d = reinterpret_cast<uint16_t*>(target.row(y));
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t g = c[x];
          // Packed as in colourCoverage; the old pixel is never mixed in, only replaced when v is
          // nonzero.
          const uint32_t v = ((((R * g >> 1) & 0xFC1F) | (G * g >> 6)) & 0xFFE0) | (B * g >> 11);
          if (v != 0) d[x] = static_cast<uint16_t>(v);
        }
      }
      return;
    // This mode has no alpha, so coverage simply overwrites, writing zero where coverage is zero.
    case kModeX8R8G8B8: colourCoverage(target, coverage, stride, colour); return;
    case kModeA8R8G8B8: {
      // The kernel is picked by CPU features on the first call and kept from then on.
      static const auto block = cpuHasAvx512() ? colourOverBlockAvx512
                                : cpuHasAvx2() ? colourOverBlockAvx2
                                               : colourOverBlockSse2;
      block(target.pixels, target.stride, coverage, stride, w, h, R, G, B);
      return;
    }
    default: return;  // mode 0 copies draw nothing between other modes
  }
}

// Padding on each side of a proportional glyph, from its box width in sixteenths of the size. i =
// boxWidth*16/size indexes kPad, 4 for narrow glyphs down to 2; i of 8 or more, a negative i, or
// size <= 0 gives 1. E.g. size 32, box 10: i = 5, padding 3.
int32_t plainPadding(int32_t boxWidth, int32_t size) {
  static constexpr int32_t kPad[8] = {4, 4, 4, 3, 3, 3, 3, 2};
  const int64_t i = size > 0 ? int64_t{boxWidth} * 16 / size : 8;
  return i >= 0 && i <= 7 ? kPad[i] : 1;
}

// Gap after a proportional glyph of box width wb in a font of full advance A; the divisor is 2*wb,
// at least 1. E.g. A = 32, wb = 10: b = 128/20 = 6, c = 3, result 3 + min(16, 4) = 7; wb = 40
// gives b = 1 and just c = 3.
int32_t messageSpacing(int32_t A, int32_t wb) {
  const int32_t b = 4 * A / std::max(2 * (wb - 1) + 2, 1);
  const int32_t c = A / 16 + 1;
  return b < 3 ? c : c + std::min(A / 2, b - 2);
}

CharImage colourChar(TextSystem& ts, FontSetting& font, uint32_t code, bool twoByte,
                     bool proportional, uint32_t colour, const ImageView& scratch) {
  // Colours one glyph into the top-left of scratch and returns a view of it with its advance and
  // box width; the view is overwritten by the next call on the same scratch.
  const Glyph& g = font.cache->glyph(code, ts.antiAliasLevel);
  const int32_t s = font.size, cw = 2 * s;
  CharImage out;
  out.boxWidth = g.box.width();
  int32_t left = 0, width;
  if (proportional) {
    // Proportional glyphs start at the box's left column of the cell and are as wide as the box;
    // fixed ones take a full or half advance, clipped to the 2*s cell width.
    left = g.box.left;
    width = out.boxWidth;
    out.advance = out.boxWidth;
  } else {
    const int32_t A = font.fullAdvance();
    out.advance = twoByte ? A : A / 2;
    width = std::min(out.advance, cw);
  }
  out.view = scratch.sub({0, 0, width - 1, s - 1});
  // Coverage rows are cw bytes apart, the cell width, starting left columns in.
  if (out.view.width > 0) colourCoverage(out.view, g.cell + left, cw, colour);
  return out;
}

// Walks text once, ignoring control codes below 0x20. Fixed pitch sums full or half advances plus
// the display spacing per character, while proportional sums box widths plus messageSpacing and
// reports three widths.
TextMeasure measureText(TextSystem& ts, std::string_view text, FontSetting& font,
                        bool proportional) {
  TextMeasure m;
  size_t pos = 0;
  SjisChar c;
  const int32_t A = font.fullAdvance();
  int64_t sum = 0;
  int32_t first = -1, last = 0;
  bool any = false;
  while (nextSjisChar(text, pos, c)) {
    if (c.code < 0x20) continue;
    any = true;
    if (proportional) {
      const int32_t wb = font.cache->glyph(c.code, ts.antiAliasLevel).box.width();
      const int32_t sp = messageSpacing(A, wb);
      sum += wb + sp;
      if (first < 0) first = sp;
      last = sp;
    } else {
      sum += (c.twoByte ? A : A / 2) + ts.display.spacing;
    }
  }
  // Nothing printable: the result is returned as constructed.
  if (!any) return m;
  auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  if (!proportional) {
    // A spacing follows every character, so the last one is taken off; with no half spacings, all
    // three widths agree.
    sum -= ts.display.spacing;
    m.total = m.withoutOuterHalves = m.withoutLastHalf = clamp32(sum);
    return m;
  }
  // withoutOuterHalves drops half the first spacing (first/2) and the larger half of the last (e -
  // e/2); withoutLastHalf drops only the latter. E.g. sum 100, first 7, last 5: total 100,
  // withoutOuterHalves 94, withoutLastHalf 97.
  const int32_t d = first / 2, e = last;
  m.total = clamp32(sum);
  m.withoutOuterHalves = clamp32(sum - d - e + e / 2);
  m.withoutLastHalf = clamp32(sum - e + e / 2);
  return m;
}

// Colours text straight onto target from (x, y) and returns the line count and the widest line's
// width; pens are 64-bit and clamped only at the end.
PlainTextResult drawPlainText(TextSystem& ts, const ImageView& target, int32_t x, int32_t y,
                              std::string_view text, FontSetting& font, bool proportional,
                              bool wrap, int32_t lineSpacing, uint32_t colour) {
  PlainTextResult r;
  const int32_t s = font.size;
  const int32_t A = font.fullAdvance();
  // Line pitch is the size plus lineSpacing percent of it, e.g. s = 24 with lineSpacing 50 gives
  // 36.
  const int64_t pitch = s + int64_t{s} * lineSpacing / 100;
  int64_t penX = x, penY = y;
  bool forceWrap = false, drawing = true;
  r.lines = 1;
  // Records the finished line's width before moving the pen down a line.
  auto newLine = [&] {
    r.widest = static_cast<int32_t>(std::max<int64_t>(r.widest, penX - x));
    penX = x;
    penY += pitch;
    ++r.lines;
  };
  size_t pos = 0;
  SjisChar c;
  while (nextSjisChar(text, pos, c)) {
    // A line feed ends the line and cancels any pending hanging wrap.
    if (c.code == 0x0A) {
      newLine();
      forceWrap = false;
      continue;
    }
    const Glyph& g = font.cache->glyph(c.code, ts.antiAliasLevel);
    CharImage img;
    img.boxWidth = g.box.width();
    int32_t left = 0, width;
    if (proportional) {
      left = g.box.left;
      width = img.advance = img.boxWidth;
    } else {
      img.advance = c.twoByte ? A : A / 2;
      width = std::min(img.advance, 2 * s);
    }
    // Proportional glyphs get plainPadding on both sides, so each takes advance + 2u.
    const int32_t u = proportional ? plainPadding(img.boxWidth, s) : 0;
    if (wrap && penX > x) {
      // Hanging punctuation may use the last A pixels once; what follows it always wraps. A
      // character already at the start of a line stays there, however wide.
      if (forceWrap) {
        newLine();
        forceWrap = false;
      } else if (penX + 2 * u + img.advance > int64_t{target.width} - A) {
        if (hanging().has(c.code))
          forceWrap = true;
        else
          newLine();
      }
    }
    if (drawing && width > 0) {
      // Coloured straight onto the target, clipped as the blitter clips.
      const int64_t ix = penX + u, iy = penY;
      const int64_t cx0 = std::max<int64_t>(ix, 0), cy0 = std::max<int64_t>(iy, 0);
      const int64_t cx1 = std::min<int64_t>(ix + width, target.width);
      const int64_t cy1 = std::min<int64_t>(iy + s, target.height);
      if (cx0 >= cx1 || cy0 >= cy1) {
        // Once a glyph falls wholly outside the target, drawing stays off for the rest of the
        // text, while pens and the line count still advance.
        drawing = false;
      } else {
        // Where no coverage leaves the pixel as it is, only the glyph's inked rows are coloured.
        int64_t ry0 = cy0, ry1 = cy1;
        // In X8R8G8B8 colourOver overwrites, so the whole clipped cell is written; other modes
        // leave zero coverage alone and can be limited to the inked rows.
        if (target.mode != kModeX8R8G8B8) {
          ry0 = std::max<int64_t>(cy0, iy + g.box.inkTop);
          ry1 = std::min<int64_t>(cy1, iy + g.box.inkBottom + 1);
        }
        if (ry0 < ry1) {
          const ImageView part =
              target.sub({static_cast<int32_t>(cx0), static_cast<int32_t>(ry0),
                          static_cast<int32_t>(cx1 - 1), static_cast<int32_t>(ry1 - 1)});
          // The coverage pointer moves down ry0 - iy cell rows of 2*s bytes, then right by the
          // box's left plus any columns clipped off the left edge.
          colourOver(part, g.cell + (ry0 - iy) * 2 * s + left + (cx0 - ix), 2 * s, colour);
        }
      }
    }
    penX += img.advance + 2 * u;
  }
  r.widest = static_cast<int32_t>(
      std::clamp<int64_t>(std::max<int64_t>(r.widest, penX - x), 0, INT32_MAX));
  // Empty text, or text starting with NUL, reports no lines; otherwise counting starts at one.
  if (text.empty() || text[0] == 0) r.lines = 0;
  return r;
}

namespace {

// Builds one node's image: the glyph, its underline, its shadow.
bool makeNodeImage(TextNode& node, const CharImage& ci, int32_t s, int32_t dx, int32_t dy,
                   int32_t shadowLevel, bool underline, uint32_t colour, int32_t mode) {
  // The node image is the advance (at least 1) plus the shadow offset wide and s + dy tall,
  // leaving room for the shadow to the right and below.
  const int32_t w = std::max(ci.advance, 1) + dx;
  if (!allocateImage(node.image, w, s + dy, mode)) return false;
  // The underline goes on the glyph's bottom row in the scratch, so it is copied and shadowed
  // along with the glyph.
  if (underline && ci.view.width > 0)
    for (int32_t x = 0; x < ci.view.width; ++x) putSolid(ci.view, x, s - 1, colour);
  if (ci.view.width <= 0) return true;
  // The glyph is first blitted into its own image with effect 5, then that image is blitted at
  // (dx, dy) at shadowLevel; if its allocation fails the node just has no shadow.
  if (dx > 0 || dy > 0) {
    OwnedImage shadow;
    if (allocateImage(shadow, ci.view.width, ci.view.height, mode)) {
      blit(shadow.view, 0, 0, ci.view, 5, 256);
      blit(node.image.view, dx, dy, shadow.view, 1, shadowLevel);
    }
  }
  // Drawn last so the glyph sits over its shadow.
  blit(node.image.view, 0, 0, ci.view, 0, 0);
  return true;
}

}  // namespace

// Turns a message into one positioned TextNode per printable character, then, with ruby, prepends
// nodes for the readings; the final pen is returned so text can continue from it.
MessageLayout layoutMessage(TextSystem& ts, const MessageLayoutRequest& rq) {
  MessageLayout out;
  FontSetting& font = *rq.font;
  const TextDisplaySettings& set = ts.display;
  const int32_t s = font.size;
  const int32_t A = font.fullAdvance();
  // Text ends at the first NUL; a leading 0x02 turns underline on for the whole message and is not
  // drawn.
  std::string_view text = rq.text.substr(0, rq.text.find('\0'));
  bool underline = false;
  if (!text.empty() && text[0] == 0x02) {
    underline = true;
    text.remove_prefix(1);
  }
  int32_t dx = 0, dy = 0;
  if (!rq.noDecoration && ts.shadow.on) {
    // Shadow offsets are a percentage of the size but at least one pixel each, e.g. s = 24 at 5%
    // gives 1.
    dx = std::max(1, ts.shadow.xPercent * s / 100);
    dy = std::max(1, ts.shadow.yPercent * s / 100);
  }
  // Ruby height is rubyRate percent of the size, at least 4; base nodes are moved down by it to
  // leave room for readings above.
  const int32_t Hr = rq.ruby ? std::max(s * set.rubyRate / 100, 4) : 0;
  const int32_t fixedSpacing = rq.proportional ? 0 : set.spacing;

  int64_t indent = 0;
  if (rq.wrap && set.hangingIndent) {
    size_t p = 0;
    SjisChar first;
    // If the text opens with a character from the opening list, every wrapped line starts that
    // character's width (plus fixed spacing) right of the area's left.
    if (nextSjisChar(text, p, first) && opening().has(first.code))
      indent =
          int64_t{measureText(ts, text.substr(0, p), font, rq.proportional).total} + fixedSpacing;
  }
  int64_t margin = 0;
  int64_t penX = rq.penX, penY = rq.penY;
  if (rq.ruby) {
    margin = set.rubyMargin;
    // The ruby margin is added to the pen only when the pen starts at the area's left edge.
    if (penX == rq.area.left) penX += margin;
  }
  const int64_t lineStart = int64_t{rq.area.left} + indent + margin;
  auto newLine = [&] {
    penX = lineStart;
    penY += rq.linePitch;
    ++out.lines;
  };

  OwnedImage cell;
  // One scratch cell serves every character; each CharImage is consumed by makeNodeImage before
  // the next colourChar call.
  const ImageView scratch = scratchView(cell, s, rq.pixelMode);
  if (!scratch.pixels) return out;
  int32_t made = 0;
  int32_t groupLeft = 0;  // characters of the current ruby group still to come
  int32_t runLeft = 0;    // characters of a counted prohibited run still to come
  size_t remembered = std::string_view::npos;
  size_t pos = 0;
  SjisChar c;
  while (true) {
    const size_t at = pos;
    if (!nextSjisChar(text, pos, c)) break;
    if (c.code == 0x0A) {
      newLine();
      continue;
    }
    if (c.code < 0x20) continue;
    TextNode node;
    node.code = c.code;
    // Characters fade in 10 units apart in the order they were coloured; the counter grows even
    // when the node image fails.
    node.startDelay = 10 * made++;
    node.fadeLength = set.fadeLength;
    const CharImage ci =
        colourChar(ts, font, c.code, c.twoByte, rq.proportional, rq.colour, scratch);
    // Proportional spacing S is split: node.x sits S/2 right of the pen, and the fit width counts
    // the advance plus the remaining S - S/2.
    const int32_t S = rq.proportional ? messageSpacing(A, ci.boxWidth) : 0;
    if (!makeNodeImage(node, ci, s, dx, dy, ts.shadow.level, underline, rq.colour, rq.pixelMode))
      continue;
    // F is the width that must fit on this line; it grows below for a ruby group or a following
    // run of prohibited characters.
    int64_t F = ci.advance + S - S / 2 + fixedSpacing;

    if (groupLeft > 0) {
      --groupLeft;
    } else if (rq.ruby && rq.dictionary) {
      // A dictionary match at this byte offset makes this character the head of a ruby group: the
      // whole base width must fit, and the group's remaining characters skip matching.
      if (const RubyEntry* e = rq.dictionary->matchAt(text, at)) {
        node.rubyBase = e->base;
        node.rubyWidth = measureText(ts, e->base, font, rq.proportional).total;
        node.rubyBaseChars = e->baseChars;
        node.rubyReading = e->readingCodes;
        F = std::max<int64_t>(F, node.rubyWidth);
        groupLeft = e->baseChars - 1;
      }
    }

    bool reserveMargin = rq.wrap;
    if (runLeft > 0) {
      // Measured with the character that leads the run.
      --runLeft;
      reserveMargin = false;
    } else if (rq.wrap) {
      // Looks ahead over consecutive following characters in the prohibited list; their width
      // joins F so they wrap together with this character rather than start a line.
      size_t p = pos, runEnd = pos, lastAt = std::string_view::npos;
      SjisChar n;
      int32_t count = 0;
      uint32_t lastCode = 0;
      while (true) {
        const size_t nAt = p;
        if (!nextSjisChar(text, p, n) || !prohibited().has(n.code)) break;
        runEnd = p;
        lastAt = nAt;
        lastCode = n.code;
        ++count;
      }
      if (count > 0) {
        F += measureText(ts, text.substr(pos, runEnd - pos), font, rq.proportional).total +
             fixedSpacing;
        runLeft = count;
        // When the run ends in a margin-allowed character, no right margin is reserved and that
        // last character's offset is remembered, so it may overhang once instead of wrapping.
        if (marginAllowed().has(lastCode)) {
          remembered = lastAt;
          reserveMargin = false;
        }
      }
    }

    // With wrapping on, s pixels at the right are kept free unless a run decision above cleared
    // it.
    const int64_t M = reserveMargin ? s : 0;
    // area.right is inclusive, hence + 1; e.g. right 639 with M = 24 means penX + F must not
    // exceed 616.
    if (penX + F > int64_t{rq.area.right} + 1 - M) {
      // The remembered character stays on its line once, even past the edge.
      if (at == remembered) {
        remembered = std::string_view::npos;
      } else if (penX > lineStart) {
        // A character that does not fit on an empty line is placed there anyway.
        newLine();
      }
    }
    node.x = static_cast<int32_t>(std::clamp<int64_t>(penX + S / 2, INT32_MIN, INT32_MAX));
    node.y = static_cast<int32_t>(std::clamp<int64_t>(penY + Hr, INT32_MIN, INT32_MAX));
    // The pen moves by the full S, so the next node's x adds its own S/2.
    penX += ci.advance + S + fixedSpacing;
    out.nodes.push_back(std::move(node));
  }
  out.penX = static_cast<int32_t>(std::clamp<int64_t>(penX, INT32_MIN, INT32_MAX));
  out.penY = static_cast<int32_t>(std::clamp<int64_t>(penY, INT32_MIN, INT32_MAX));

  if (!rq.ruby) return out;
  // Readings over their bases, in a font of the ruby height.
  std::vector<TextNode> readings;
  // Readings use the same face at height Hr; if that font cannot be registered or fetched, the
  // message keeps its bases without readings.
  const uint32_t rubyId = ts.registerFont(font.face, Hr, font.width, font.bold);
  FontSetting* rubyFont = isFontError(rubyId) ? nullptr : ts.font(rubyId);
  if (!rubyFont) return out;
  OwnedImage rubyCell;
  const ImageView rubyScratch = scratchView(rubyCell, Hr, rq.pixelMode);
  if (!rubyScratch.pixels) return out;
  const int32_t rubyA = rubyFont->fullAdvance();
  for (const TextNode& base : out.nodes) {
    if (base.rubyBase.empty() || base.rubyReading.empty()) continue;
    const int32_t o = static_cast<int32_t>(base.rubyReading.size());
    const int32_t W = base.rubyWidth;
    // Readings step t apart: the base width shared among the o readings, but never closer than one
    // full ruby advance; u spreads the group's delay over the readings.
    const int32_t t = std::max(W / o, rubyA);
    const int32_t u = base.rubyBaseChars * 10 / o;
    // Centres the readings over the base, e.g. W = 64, o = 2, rubyA = 16 gives t = 32 and an
    // offset of s/8 + (64 - 32 - 16)/2 = s/8 + 8.
    int64_t x = int64_t{base.x} + s / 8 + (W - int64_t{o - 1} * t - rubyA) / 2;
    // base.y already includes Hr, so readings land at the pen's line with the bases below them.
    const int32_t y = base.y - Hr;
    for (int32_t i = 0; i < o; ++i) {
      const uint32_t code = base.rubyReading[i];
      TextNode node;
      node.reading = true;
      node.code = code;
      // Readings start half a step after the base, each following by u; e.g. two readings over a
      // two-character base: u = 10, delays +5 and +15.
      node.startDelay = base.startDelay + u / 2 + i * u;
      node.fadeLength = set.fadeLength;
      const CharImage ci =
          colourChar(ts, *rubyFont, code, code >= 256, false, rq.colour, rubyScratch);
      if (!makeNodeImage(node, ci, Hr, dx, dy, ts.shadow.level, false, rq.colour, rq.pixelMode))
        continue;
      node.x = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
      node.y = y;
      x += t;
      readings.push_back(std::move(node));
    }
  }
  // Readings go before all base nodes in the returned list.
  out.nodes.insert(out.nodes.begin(), std::make_move_iterator(readings.begin()),
                   std::make_move_iterator(readings.end()));
  return out;
}

// Renders one character with padding and shadow into out.image for separate printing; returns
// false if the scratch or the node image cannot be made.
bool renderPrintedChar(TextSystem& ts, FontSetting& font, const SjisChar& c, bool proportional,
                       uint32_t colour, int32_t mode, PrintedChar& out) {
  const int32_t s = font.size;
  OwnedImage cell;
  const ImageView scratch = scratchView(cell, s, mode);
  if (!scratch.pixels) return false;
  const CharImage ci = colourChar(ts, font, c.code, c.twoByte, proportional, colour, scratch);
  out.padding = proportional ? plainPadding(ci.boxWidth, s) : 0;
  out.advance = ci.advance + 2 * out.padding;
  int32_t dx = 0, dy = 0;
  if (ts.shadow.on) {
    // Unlike layoutMessage, these offsets have no one-pixel minimum, so a small size can give no
    // shadow offset.
    dx = ts.shadow.xPercent * s / 100;
    dy = ts.shadow.yPercent * s / 100;
  }
  TextNode node;
  if (!makeNodeImage(node, ci, s, dx, dy, ts.shadow.level, false, colour, mode)) return false;
  out.image = std::move(node.image);
  return true;
}

// Blits each node's image at its position and returns the rectangles of those that report
// kBlitDone, kept only when intersect with the target's full rectangle reports overlap.
std::vector<Rect> drawNodes(const ImageView& target, const std::vector<TextNode>& nodes,
                            int32_t effectMode, int32_t level) {
  std::vector<Rect> rects;
  for (const TextNode& n : nodes) {
    if (!n.image.view.pixels) continue;
    if (blit(target, n.x, n.y, n.image.view, effectMode, level) != kBlitDone) continue;
    Rect r{n.x, n.y, n.x + n.image.view.width - 1, n.y + n.image.view.height - 1};
    if (r.intersect(target.fullRect())) rects.push_back(r);
  }
  return rects;
}

int32_t drawOneBitText(TextSystem& ts, const ImageView& target, int32_t x, int32_t y,
                       std::string_view text, std::string_view face, int32_t size, bool bold,
                       int32_t spacing, uint32_t colour) {
  // A glyph cache local to this call, queried below at antialias level 0, where any nonzero
  // coverage counts as ink; returns -1 if the cache or scratch cannot be made.
  auto cache = GlyphCache::create(ts.fonts(), ts.fonts().open(face), size, 100, bold, 16, true);
  if (!cache) return -1;
  OwnedImage cell;
  const ImageView scratch = scratchView(cell, size, target.mode);
  if (!scratch.pixels) return -1;
  int64_t penX = x;
  size_t pos = 0;
  SjisChar c;
  while (nextSjisChar(text, pos, c)) {
    const Glyph& g = cache->glyph(c.code, 0);
    const int32_t w = c.twoByte ? size : size / 2;
    const ImageView v = scratch.sub({0, 0, w - 1, size - 1});
    // Each cell pixel becomes the solid colour or all-zero bytes, so the blit receives a two-level
    // image.
    for (int32_t row = 0; row < v.height; ++row)
      for (int32_t col = 0; col < v.width; ++col) {
        if (g.cell[row * 2 * size + col])
          putSolid(v, col, row, colour);
        else
          std::memset(v.at(col, row), 0, v.bpp);
      }
    // Characters whose pen has left the 32-bit range are not drawn but still advance the pen.
    if (penX >= INT32_MIN && penX <= INT32_MAX)
      blit(target, static_cast<int32_t>(penX), y, v, 0, 0);
    penX += int64_t{w} + spacing;
  }
  // Returns the total advance, spacing included, clamped to 32 bits.
  return static_cast<int32_t>(std::clamp<int64_t>(penX - x, INT32_MIN, INT32_MAX));
}

// Draws data as lines of up to 16 hex bytes, each after the offset's low 16 bits in four hex
// digits, one row image s tall per line.
void hexDump(TextSystem& ts, const ImageView& target, int32_t x, int32_t y, const uint8_t* data,
             size_t length, FontSetting& font, uint32_t colour) {
  const int32_t s = font.size;
  OwnedImage row;
  // The row image is allocated once and repainted for every line.
  if (!allocateImage(row, s * 54 / 2, s, target.mode)) return;
  OwnedImage cell;
  const ImageView scratch = scratchView(cell, s, target.mode);
  if (!scratch.pixels) return;
  int64_t penY = y;
  for (size_t off = 0; off < length; off += 16) {
    std::string line;
    char piece[16];
    // piece has room for the longest piece written into it, the offset prefix and its NUL.
    std::snprintf(piece, sizeof piece, "%.4X : ", static_cast<unsigned>(off & 0xFFFF));
    line = piece;
    for (size_t i = off; i < length && i < off + 16; ++i) {
      std::snprintf(piece, sizeof piece, "%.2X ", data[i]);
      line += piece;
    }
    // The row's ground: near-black in 16 bits (0 would be transparent), clear in 32 bits,
    // translucent black with alpha.
    for (int32_t ry = 0; ry < row.view.height; ++ry)
      for (int32_t rx = 0; rx < row.view.width; ++rx) {
        uint8_t* p = row.view.at(rx, ry);
        if (row.view.mode == kModeX1R5G5B5) {
          const uint16_t one = 1;
          std::memcpy(p, &one, 2);
        } else if (row.view.mode == kModeA8R8G8B8) {
          const uint32_t ground = 0xA0000000u;
          std::memcpy(p, &ground, 4);
        } else {
          std::memset(p, 0, row.view.bpp);
        }
      }
    // Fixed-pitch glyphs are blitted left to right into the row, advancing by each character's
    // advance.
    int32_t penX = 0;
    size_t pos = 0;
    SjisChar c;
    while (nextSjisChar(line, pos, c)) {
      const CharImage ci = colourChar(ts, font, c.code, c.twoByte, false, colour, scratch);
      if (ci.view.width > 0) blit(row.view, penX, 0, ci.view, 0, 0);
      penX += ci.advance;
    }
    // Stops once the next row's y no longer fits in 32 bits.
    if (penY > INT32_MAX) break;
    blit(target, x, static_cast<int32_t>(penY), row.view, 128, 0);
    penY += s;
  }
}

}  // namespace orv
