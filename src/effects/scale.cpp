// Scaling a picture into a new bitmap by two 16.16 rates: nearest, or one of three smoothing
// kernels chosen by the rates.

#include <cstring>

#include "effects/effect_math.h"
#include "effects/sampling.h"
#include "effects/transforms.h"

namespace orv {

namespace {

// The three smoothing kernels. scaleInto picks one from the two rates: area average when either
// rate lies in 0.5..1, bilinear when both are at least 1, plain average otherwise.
enum class ScaleKernel { Bilinear, PlainAverage, AreaAverage };

// Both scaledSize and scaleInto take this same 32-bit product, so the size that one checks and the
// one the other fills agree. Example: rate 0x18000 (1.5) times 100 is 9830400, and >> 16 gives
// 150.
uint32_t scaledProduct(uint32_t rate, int32_t size) { return rate * static_cast<uint32_t>(size); }

struct Axis {
  int32_t first = 0;  // first covered output index
  int32_t count = 0;  // covered output indices
  int64_t start = 0;  // 16.16 source position of the first covered index
  // The 16.16 source advance per covered output index.
  int64_t step = 0;
};

// The covered run of one axis: the scaled picture, rounded to `scaled` pixels, is centred on the
// `out` pixels of the new bitmap and cut to them.
Axis coverAxis(int32_t out, uint64_t scaled, int32_t srcSize, int64_t footprintPixels,
               int64_t startBias) {
  Axis a;
  // g is the output index where the scaled picture's first pixel lands. It is negative when the
  // scaled picture is wider than the bitmap. Example: out 150, scaled 151 gives g = 75 - 75 = 0,
  // first 0, last min(150, 149) = 149, count 150.
  const int64_t g = out / 2 - static_cast<int64_t>(scaled / 2);
  const int64_t first = std::max<int64_t>(g, 0);
  const int64_t last = std::min<int64_t>(g + static_cast<int64_t>(scaled) - 1, out - 1);
  a.first = static_cast<int32_t>(first);
  a.count = static_cast<int32_t>(std::max<int64_t>(last - first + 1, 0));
  // The source distance the run walks, less the kernel's footprint in whole pixels, in 16.16. It
  // is clamped at 0, so a footprint as large as the source gives step 0.
  const int64_t span = std::max<int64_t>(srcSize - footprintPixels, 0) << 16;
  // Example: a 100-pixel source with no footprint scaled to 150 gives span 6553600 and step 43690,
  // about two thirds of a pixel.
  a.step = span / static_cast<int64_t>(scaled);
  // The share of the scaled picture cut off before the first covered index (first - g), times the
  // span, plus the caller's bias. When g >= 0 that share is 0, so the start is the bias alone.
  a.start = truncToInt64(static_cast<double>(first - g) / static_cast<double>(scaled) *
                         static_cast<double>(span)) +
            startBias;
  return a;
}

// Bilinear on a 16.16 position with 8-bit weights from bits 8..15. At the last source column or
// row the right or lower neighbour is not read; it counts as 0 with its weight.
uint32_t bilinear256(const ImageView& v, int64_t x, int64_t y) {
  const int64_t x0 = x >> 16, y0 = y >> 16;
  const uint32_t fx = static_cast<uint32_t>((x >> 8) & 255),
                 fy = static_cast<uint32_t>((y >> 8) & 255);
  const bool right = x0 < v.width - 1, below = y0 < v.height - 1;
  const uint32_t p = pixelAt(v, x0, y0);
  const uint32_t s = right ? pixelAt(v, x0 + 1, y0) : 0;
  const uint32_t q = below ? pixelAt(v, x0, y0 + 1) : 0;
  const uint32_t r = right && below ? pixelAt(v, x0 + 1, y0 + 1) : 0;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const uint64_t P = (p >> sh) & 255, S = (s >> sh) & 255, Q = (q >> sh) & 255,
                   R = (r >> sh) & 255;
    // Each pair of weights sums to 256, so the product of two sums is 65536, and >> 16 brings the
    // result back to a byte.
    const uint64_t v8 =
        ((Q * (256 - fx) + R * fx) * fy + (P * (256 - fx) + S * fx) * (256 - fy)) >> 16;
    out |= static_cast<uint32_t>(std::min<uint64_t>(v8, 255)) << sh;
  }
  return out;
}

// An unweighted mean over a box of whole source pixels. The box starts at the integer part of the
// position, spans ceil(fx / 256) by ceil(fy / 256) pixels and is clipped to the source. Example:
// rate 0.25 gives fx 1024, so the box is 4 pixels across.
uint32_t plainAverage(const ImageView& v, int64_t x, int64_t y, int64_t fx, int64_t fy) {
  const int64_t left = std::max<int64_t>(x >> 16, 0), top = std::max<int64_t>(y >> 16, 0);
  const int64_t right = std::min<int64_t>((x >> 16) + ((fx + 255) >> 8), v.width);
  const int64_t bottom = std::min<int64_t>((y >> 16) + ((fy + 255) >> 8), v.height);
  // A box clipped to nothing gives a 0 pixel; past this check the count is never 0.
  if (right <= left || bottom <= top) return 0;
  uint64_t sum[4] = {};
  for (int64_t row = top; row < bottom; ++row) {
    const uint8_t* p = v.row(static_cast<int32_t>(row));
    for (int64_t col = left; col < right; ++col)
      for (int ch = 0; ch < 4; ++ch) sum[ch] += p[col * 4 + ch];
  }
  const uint64_t count = static_cast<uint64_t>((right - left) * (bottom - top));
  uint32_t out = 0;
  for (int ch = 0; ch < 4; ++ch) out |= static_cast<uint32_t>(sum[ch] / count) << (8 * ch);
  return out;
}

uint32_t areaAverage(const ImageView& v, int64_t x, int64_t y, int64_t fx, int64_t fy) {
  // The position is taken in 1/256-pixel units, as are the footprint sizes fx and fy.
  const int64_t left = std::max<int64_t>(x >> 8, 0), top = std::max<int64_t>(y >> 8, 0);
  const int64_t right = std::min<int64_t>((x >> 8) + fx, int64_t{v.width} * 256);
  const int64_t bottom = std::min<int64_t>((y >> 8) + fy, int64_t{v.height} * 256);
  if (right <= left || bottom <= top) return 0;
  // The footprint area in units of 1/256 square pixel, at least 1. Each pixel's weight k is its
  // overlap pw * ph as a share of 256 of that area, capped at 256.
  const int64_t total = std::max<int64_t>(((bottom - top) * (right - left)) >> 8, 1);
  uint32_t sum[4] = {};
  for (int64_t row = top >> 8; row <= (bottom - 1) >> 8; ++row) {
    const int64_t ph = std::min(bottom, (row + 1) * 256) - std::max(top, row * 256);
    const uint8_t* p = v.row(static_cast<int32_t>(row));
    for (int64_t col = left >> 8; col <= (right - 1) >> 8; ++col) {
      const int64_t pw = std::min(right, (col + 1) * 256) - std::max(left, col * 256);
      const uint32_t k =
          static_cast<uint32_t>(std::min<int64_t>(((pw * ph * 256) / total) >> 8, 256));
      // Unsigned 16-bit lanes that saturate: the order of the parts cannot change the result.
      for (int ch = 0; ch < 4; ++ch)
        sum[ch] = std::min<uint32_t>(sum[ch] + k * p[col * 4 + ch], 65535);
    }
  }
  uint32_t out = 0;
  // The weights sum to about 256, so >> 8 turns each lane's sum back into a byte.
  for (int ch = 0; ch < 4; ++ch) out |= (sum[ch] >> 8) << (8 * ch);
  return out;
}

}  // namespace

// The new size is floor(rate * size / 65536), from the same 32-bit product scaleInto uses. The
// result is false for a non-positive source size, for an output of 0 on either axis, or for
// smoothing with a rate below 256.
bool scaledSize(int32_t width, int32_t height, uint32_t xRate, uint32_t yRate, bool smooth,
                int32_t& outWidth, int32_t& outHeight) {
  if (width <= 0 || height <= 0) return false;
  const uint32_t w = scaledProduct(xRate, width) >> 16, h = scaledProduct(yRate, height) >> 16;
  if (w < 1 || h < 1) return false;
  // Below 1/256 the smoothing footprint has no size.
  if (smooth && (xRate < 256 || yRate < 256)) return false;
  outWidth = static_cast<int32_t>(w);
  outHeight = static_cast<int32_t>(h);
  return true;
}

// This returns kTransformBadOperand unless dst already has exactly the size scaledSize gives. Only
// 32-bit colour in the same mode on both sides is accepted.
int scaleInto(const ImageView& dst, const ImageView& src, uint32_t xRate, uint32_t yRate,
              bool smooth) {
  if ((src.mode != kModeX8R8G8B8 && src.mode != kModeA8R8G8B8) || dst.mode != src.mode)
    return kTransformIncompatible;
  int32_t w = 0, h = 0;
  if (!scaledSize(src.width, src.height, xRate, yRate, smooth, w, h) || w != dst.width ||
      h != dst.height)
    return kTransformBadOperand;
  // Formed from the same 32-bit products as the size, so c is w or w + 1 (d likewise).
  const uint64_t c = (uint64_t{scaledProduct(xRate, src.width)} + 32768) >> 16;
  const uint64_t d = (uint64_t{scaledProduct(yRate, src.height)} + 32768) >> 16;

  if (!smooth) {
    // Nearest uses no footprint and no bias.
    const Axis ax = coverAxis(w, c, src.width, 0, 0), ay = coverAxis(h, d, src.height, 0, 0);
    // With no footprint the axes step by whole source sizes over the scaled size.
    int64_t y = ay.start;
    for (int32_t j = 0; j < ay.count; ++j, y += ay.step) {
      // The min keeps rounding at the far end inside the last source row; the same min on columns
      // does so for the last column.
      const int32_t sr = static_cast<int32_t>(std::min<int64_t>(y >> 16, src.height - 1));
      uint8_t* dp = dst.at(ax.first, ay.first + j);
      int64_t x = ax.start;
      for (int32_t i = 0; i < ax.count; ++i, x += ax.step, dp += 4) {
        const int64_t sc = std::min<int64_t>(x >> 16, src.width - 1);
        std::memcpy(dp, src.row(sr) + sc * 4, 4);
      }
    }
    return kTransformDone;
  }

  // Example: xRate 0x20000 (2x) with yRate 0x8000 (0.5) picks area average, because 0x8000 lies in
  // 0.5..1.
  auto halfToOne = [](uint32_t r) { return r >= 32768 && r <= 65535; };
  ScaleKernel kernel;
  int shift = 8;
  int64_t fx, fy;
  if (halfToOne(xRate) || halfToOne(yRate)) {
    kernel = ScaleKernel::AreaAverage;
  } else if (xRate >= 32768 && yRate >= 32768) {
    kernel = ScaleKernel::Bilinear;
    shift = 9;
  } else {
    kernel = ScaleKernel::PlainAverage;
  }
  if (kernel == ScaleKernel::Bilinear) {
    // A 512 footprint with shift 9 is 1 whole pixel, so the span stops one pixel short and the
    // right and lower neighbours stay inside the source.
    fx = fy = 512;
  } else {
    // At least 1: rates of 256 and more would make the footprint 0.
    fx = std::max<int64_t>(65536 / (xRate >> 8), 1);
    fy = std::max<int64_t>(65536 / (yRate >> 8), 1);
  }
  const bool averaging = kernel != ScaleKernel::Bilinear;
  // Averaging kernels take their footprint in whole pixels (fx >> 8). The bias fx * 128 is half
  // the footprint in 16.16 units.
  const Axis ax = coverAxis(w, c, src.width, fx >> shift, averaging ? fx * 128 : 0);
  const Axis ay = coverAxis(h, d, src.height, fy >> shift, averaging ? fy * 128 : 0);
  int64_t y = ay.start;
  for (int32_t j = 0; j < ay.count; ++j, y += ay.step) {
    uint8_t* dp = dst.at(ax.first, ay.first + j);
    int64_t x = ax.start;
    for (int32_t i = 0; i < ax.count; ++i, x += ax.step, dp += 4) {
      uint32_t pixel;
      switch (kernel) {
        case ScaleKernel::Bilinear: pixel = bilinear256(src, x, y); break;
        case ScaleKernel::PlainAverage: pixel = plainAverage(src, x, y, fx, fy); break;
        default: pixel = areaAverage(src, x, y, fx, fy); break;
      }
      std::memcpy(dp, &pixel, 4);
    }
  }
  return kTransformDone;
}

}  // namespace orv
