// Fuzz target: every image transform, drawing routine and map generator on small images of any
// pixel mode and size (empty included), with operands drawn from the input, extreme values among
// them; the masked wipe runs as the one-pass wipe over a picture under it. Each input runs on
// the scalar reference and on the SSE2, AVX2 and AVX-512 paths (those the processor has), which
// must give the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/drawing.h"
#include "effects/effect_vectors.h"
#include "effects/maps.h"
#include "effects/transforms.h"
#include "graphics/bitmap_store.h"

namespace {

// Hands out the fuzz input in order as operands; past the end every byte reads as 0, so any input
// length gives a complete, repeatable run.
class Operands {
 public:
  Operands(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int32_t word() {
    // One byte in four picks an extreme, so the edges of the int32 range come up often.
    static constexpr int32_t kEdges[] = {
        0, 1, -1, 2, 256, 257, 65536, 0x8000, INT32_MAX, INT32_MIN, 360 * 65536, -65536, 0x1000000};
    const uint8_t kind = byte();
    if (kind < 64) return kEdges[kind % (sizeof kEdges / sizeof kEdges[0])];
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    // Kinds 64 to 159 give a small value from -16 to 47, for example v = 100 gives 100 % 64 - 16 =
    // 20; kinds from 160 up give the four bytes read big-endian.
    return kind < 160 ? static_cast<int32_t>(v % 64) - 16 : static_cast<int32_t>(v);
  }
  orv::OwnedImage image() {
    orv::OwnedImage img;
    // Width and height fall in 0 to 19, so empty images come up; any pixel mode can be picked.
    const int32_t w = byte() % 20, h = byte() % 20, mode = byte() % orv::kPixelModeCount;
    // The pixels are filled row by row, width times bpp bytes each, from the input.
    if (orv::allocateImage(img, w, h, mode)) {
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w * img.view.bpp; ++x) img.view.row(y)[x] = byte();
    } else {
      // When allocation fails, the view is emptied but keeps its mode and bytes per pixel, so the
      // routines still see an empty image of that mode.
      img.view = orv::ImageView{};
      img.view.mode = mode;
      img.view.bpp = orv::bytesPerPixel(mode);
    }
    return img;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Copies only width times bpp bytes of each row, so any padding past the row is never compared.
void appendBytes(std::vector<uint8_t>& out, const orv::ImageView& v) {
  for (int32_t y = 0; y < v.height; ++y)
    out.insert(out.end(), v.row(y), v.row(y) + static_cast<size_t>(v.width) * v.bpp);
}

// One run of the input; the bytes of every image afterwards.
std::vector<uint8_t> runOnce(const uint8_t* data, size_t size) {
  using namespace orv;
  Operands in(data, size);
  // op % 20 chooses the operation. Bit 0x80 makes the source the destination image itself, and bit
  // 0x40 picks Nearest filtering. Bits 0x20 and 0x10 are options for some cases. A remainder of 15
  // runs the default case.
  const uint8_t op = in.byte();
  // The four images are read in this order, before any operand, so both runs see the same images
  // for the same input.
  OwnedImage a = in.image(), b = in.image(), c = in.image(), d = in.image();
  const ImageView& dst = a.view;
  // Some cases use one image as both destination and source.
  const ImageView& src = (op & 0x80) ? a.view : b.view;
  const Filter filter = (op & 0x40) ? Filter::Nearest : Filter::Bilinear128;
  switch (op % 20) {
    case 0: {
      maskedWipe(dst, in.word(), in.word(), src, c.view, in.word(), in.word());
      const int32_t x = in.word(), y = in.word(), softness = in.word(), level = in.word();
      // Bit 0x40, which also picks the filter, makes the picture under the wipe the destination
      // itself.
      maskedWipeOver(dst, x, y, (op & 0x40) ? a.view : d.view, src, c.view, softness, level);
      break;
    }
    case 1:
      // Bit 0x20 passes d as the optional fourth image, so both the null and the non-null path are
      // run.
      vectorWarp(dst, src, c.view, (op & 0x20) ? &d.view : nullptr, in.word(), op & 0x10);
      break;
    case 2: horizontalGradation(dst, src, in.word(), in.word()); break;
    case 3: {
      const StretchRect o{in.word(), in.word(), in.word(), in.word()};
      const StretchRect r{in.word(), in.word(), in.word(), in.word()};
      stretchRectangle(dst, o, src, r, filter);
      break;
    }
    case 4: rotateZoom(dst, src, in.word(), in.word(), filter); break;
    case 5:
      transferRectangle(dst, in.word(), in.word(), src, in.word(), in.word(), in.word(), in.word());
      break;
    case 6: {
      const uint32_t xr = static_cast<uint32_t>(in.word()), yr = static_cast<uint32_t>(in.word());
      const bool smooth = op & 0x10;
      int32_t w = 0, h = 0;
      // The scaled size is worked out first, and only outputs up to 64 by 64 are allocated, which
      // keeps extreme ratios from asking for huge images.
      if (scaledSize(b.view.width, b.view.height, xr, yr, smooth, w, h) && w <= 64 && h <= 64) {
        OwnedImage out;
        if (allocateImage(out, w, h, b.view.mode)) scaleInto(out.view, b.view, xr, yr, smooth);
      }
      break;
    }
    case 7:
      grayscaleInto(dst, src);
      invertGray(c.view);
      alphaFromGray(dst, c.view, in.word(), in.word());
      break;
    case 8: zoomMap(dst, in.word(), in.word(), in.word(), in.word()); break;
    case 9: {
      uint32_t seed = static_cast<uint32_t>(in.word());
      // The generator's state starts from an input word and lives only in this run, so each vector
      // path gets the same sequence; each call returns the top 15 bits of seed * 69069 + 1.
      scatterMap(dst, in.word(), [&] { return (seed = seed * 69069 + 1) >> 17; });
      break;
    }
    case 10: circularWaveMap(dst, in.word(), in.word(), in.word(), in.word(), in.word()); break;
    case 11: polarMap(dst, in.word(), in.word(), in.word(), in.word()); break;
    case 12: sphericalBendMap(dst, in.word(), in.word(), in.word(), in.word()); break;
    case 13: lensMap(dst, in.word(), in.word(), in.word(), in.word()); break;
    case 14:
      radialDistanceMap(dst, in.word() & 1, in.word(), in.word(), in.word());
      straightDistanceMap(src, in.word() & 3);
      break;
    case 16: {
      uint32_t values[8];
      for (uint32_t& v : values) v = static_cast<uint32_t>(in.word());
      // in.byte() % 9 keeps the second field in 0 to 8, no more than the eight words in values.
      const RippleValues ripple{values, in.byte() % 9u};
      if (op & 0x10)
        rippleDrawTransparent(dst, b.view, b.view, c.view, ripple, in.word());
      else
        rippleDraw(dst, b.view, b.view, c.view, ripple);
      break;
    }
    case 17:
      twoPictureMix(dst, src, c.view, in.word(), in.word());
      mosaic(dst, src, in.word(), in.word());
      mosaicOver(dst, (op & 0x20) ? d.view : src, in.word(), c.view, in.word(), in.word());
      break;
    case 18: {
      const uint32_t colour = static_cast<uint32_t>(in.word());
      // The level is masked to 0 to 511; every filter below gets the same colour and level.
      const int32_t level = in.word() & 511;
      colourBlendFilter(dst, src, colour, level);
      darkenFilter(dst, src, level);
      addColourFilter(dst, src, colour, level);
      xorColourFilter(dst, src, colour, level);
      monotoneFilter(dst, src, colour, level);
      break;
    }
    case 19:
      maskedColourFilter(dst, c.view, static_cast<uint32_t>(in.word()), in.word(), in.word());
      grayscaleCombine(dst, src, c.view);
      break;
    // k is kept in 0 to 8, and the count passed to sample is kept in 0 to 64, while out holds 4 *
    // 64 entries. The tables are local, so nothing registered carries over to the next run.
    default: {
      RippleTables ripples;
      const uint32_t k = static_cast<uint32_t>(in.word()) % 9;
      const uint32_t w = in.byte(), m = in.byte(), n = in.byte();
      ripples.registerTable(k, w, in.word(), m, n);
      static uint32_t out[4 * 64];
      ripples.sample(out, k, in.word(), in.word(), in.byte() % 65);
      break;
    }
  }
  // All four images are collected afterwards, so writes to an image that was passed in, such as
  // invertGray on c, are compared too.
  std::vector<uint8_t> bytes;
  for (const OwnedImage* img : {&a, &b, &c, &d}) appendBytes(bytes, img->view);
  return bytes;
}

}  // namespace

// The scalar run is the reference. Each vector set then runs the same input from scratch, and any
// difference in the bytes traps so the fuzzer records the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::setEffectVectors(orv::EffectVectors::Scalar);
  const std::vector<uint8_t> reference = runOnce(data, size);
  for (orv::EffectVectors set :
       {orv::EffectVectors::Sse2, orv::EffectVectors::Avx2, orv::EffectVectors::Avx512}) {
    orv::setEffectVectors(set);
    if (runOnce(data, size) != reference) __builtin_trap();
  }
  return 0;
}
