// The drawing routines of display objects: the stated cases of each rule, the bounds of the
// ripple, and the pixel modes each accepts.

#include "effects/drawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "effects/effects_fixture.h"

namespace orv {
namespace {

using test::bytesOf;
using test::copyOf;
using test::filled;
using test::patterned;
using test::px;
using test::setPx;

// P and Q are opaque except P's pixel 1, whose alpha is 0, so one call checks both a drawn pixel
// and a kept one.
TEST(Drawing, TwoPictureMix) {
  OwnedImage dst = filled(2, 1, kModeX8R8G8B8, 0xFF000000);
  OwnedImage p = filled(2, 1, kModeA8R8G8B8, 0xFFC8C8C8);
  OwnedImage q = filled(2, 1, kModeA8R8G8B8, 0xFF102030);
  setPx(p.view, 1, 0, 0x00FFFFFF);
  // With r = 0 and t = 0, pixel 0 takes P's colour alone, and each lane 0xC8 becomes 0xC7.
  ASSERT_EQ(twoPictureMix(dst.view, p.view, q.view, 0, 0), kDrawDone);
  EXPECT_EQ(px(dst.view, 0, 0), 0x00C7C7C7u);  // (200 * 255) >> 8, A := 0
  EXPECT_EQ(px(dst.view, 1, 0), 0xFF000000u);  // P's alpha 0: stays, whatever Q holds
  // r = 256 shows Q, t = 256 hides both.
  OwnedImage d2 = filled(1, 1, kModeX8R8G8B8, 0);
  // At r = 256 the pixel is Q's 0x102030 with each lane times 255 >> 8, so 0x10 becomes 0x0F, 0x20
  // becomes 0x1F and 0x30 becomes 0x2F.
  twoPictureMix(d2.view, p.view, q.view, 256, 0);
  EXPECT_EQ(px(d2.view, 0, 0),
            ((0x10u * 255) >> 8) << 16 | ((0x20u * 255) >> 8) << 8 | ((0x30u * 255) >> 8));
  OwnedImage d3 = filled(1, 1, kModeX8R8G8B8, 0x12345678);
  // With t = 256 the destination keeps all four bytes, its top byte included, whatever r is.
  twoPictureMix(d3.view, p.view, q.view, 100, 256);
  EXPECT_EQ(px(d3.view, 0, 0), 0x12345678u);
  // An alpha-mode target is refused with its own code, and so is an opaque picture in P's place.
  EXPECT_EQ(twoPictureMix(p.view, p.view, q.view, 0, 0), kDrawTargetNotX8);
  EXPECT_EQ(twoPictureMix(dst.view, dst.view, q.view, 0, 0), kDrawPictureNotAlpha);
}

// Every map entry starts as zero and all 16 values are zero, so a test moves only the pixels whose
// distance picks a value it has set.
class Ripple : public testing::Test {
 protected:
  OwnedImage src = patterned(6, 5, kModeX8R8G8B8, 21);
  OwnedImage dst = filled(6, 5, kModeX8R8G8B8, 0);
  OwnedImage map = filled(6, 5, kModeVectorDistance, 0);
  std::vector<uint32_t> values = std::vector<uint32_t>(16, 0);
  // Writes dx, dy and the distance as three 16-bit fields, six bytes, into the map pixel at (x,
  // y).
  void entry(int32_t x, int32_t y, int16_t dx, int16_t dy, int16_t dist) {
    const int16_t v[3] = {dx, dy, dist};
    std::memcpy(map.view.at(x, y), v, 6);
  }
  // Puts the same 16-bit value in both halves of a word: wave(2) = 0x00020002 and wave(-1) =
  // 0xFFFFFFFF.
  static uint32_t wave(int16_t w) { return uint32_t{static_cast<uint16_t>(w)} * 0x10001u; }
};

// Extreme vectors with distances 0 to 9 still move nothing, because every value they pick is zero.
TEST_F(Ripple, ZeroRippleCopiesTheSource) {
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) entry(x, y, 32767, -32767, static_cast<int16_t>(x + y));
  // The source goes in twice; the second one is the buffer that samples wrap around, here the
  // source itself.
  ASSERT_EQ(rippleDraw(dst.view, src.view, src.view, map.view, {values.data(), 16}), kDrawDone);
  EXPECT_EQ(bytesOf(dst.view), bytesOf(src.view));
}

TEST_F(Ripple, SamplesWrapAroundTheSourceBuffer) {
  values[1] = wave(2);
  entry(2, 0, 0, -32768, 1);  // one row above the top: (-32768 * 2) >> 16 = -1
  entry(5, 2, 32767, 0, 1);   // (32767 * 2) >> 16 = 0: no move
  entry(5, 3, 32767, 0, 1);
  values[2] = wave(4);  // (32767 * 4) >> 16 = 1: past the row's end
  entry(5, 4, 32767, 0, 2);
  entry(0, 1, 32767, 32767, 5000);  // a distance with no sampled value moves nothing
  entry(1, 1, 0, 0, -3);
  ASSERT_EQ(rippleDraw(dst.view, src.view, src.view, map.view, {values.data(), 16}), kDrawDone);
  // Moving one row above row 0 lands on row 4, the last of the five rows.
  EXPECT_EQ(px(dst.view, 2, 0), px(src.view, 2, 4));
  EXPECT_EQ(px(dst.view, 5, 2), px(src.view, 5, 2));
  EXPECT_EQ(px(dst.view, 5, 4), px(src.view, 0, 0)) << "the end of the buffer wraps to its start";
  EXPECT_EQ(px(dst.view, 0, 1), px(src.view, 0, 1));
  // A negative distance, like the out-of-range 5000, leaves the pixel where it was.
  EXPECT_EQ(px(dst.view, 1, 1), px(src.view, 1, 1));
  // A part of the source inside a larger buffer wraps around the whole buffer.
  OwnedImage part = filled(3, 2, kModeX8R8G8B8, 0);
  OwnedImage partMap = filled(3, 2, kModeVectorDistance, 0);
  const int16_t up[3] = {0, -32768, 0};
  std::memcpy(partMap.view.at(0, 0), up, 6);
  values[0] = wave(32767);  // (-32768 * 32767) >> 16: up 16384 rows
  // The part's first pixel is the source pixel at column 2, row 1.
  const ImageView sub = src.view.sub({2, 1, 4, 2});
  rippleDraw(part.view, sub, src.view, partMap.view, {values.data(), 16});
  // Row 1 moves up 16384 rows in the 5-row source. In C++ (1 - 16384) % 5 is -3, and adding 5 then
  // taking mod 5 gives row 2, with column 2 kept.
  EXPECT_EQ(px(part.view, 0, 0), px(src.view, 2, ((1 - 16384) % 5 + 5) % 5));
}

// All map entries and values are zero here, so each destination pixel samples the source at its
// own position.
TEST_F(Ripple, TransparencyAndCodes) {
  OwnedImage alpha = filled(6, 5, kModeA8R8G8B8, 0x80FF0000);
  setPx(alpha.view, 1, 0, 0x00FFFFFF);
  OwnedImage d = filled(6, 5, kModeX8R8G8B8, 0x00000040);
  ASSERT_EQ(rippleDrawTransparent(d.view, alpha.view, alpha.view, map.view, {values.data(), 16}, 0),
            kDrawDone);
  // k = (128 * 256) >> 8 = 128: halfway to the sample; alpha 0 keeps the destination.
  EXPECT_EQ(px(d.view, 0, 0), 0x007F0020u);
  EXPECT_EQ(px(d.view, 1, 0), 0x00000040u);
  // The destination has a nonzero top byte, so the check on A shows that the sample's top byte
  // replaces it.
  OwnedImage d1 = filled(6, 5, kModeX8R8G8B8, 0x20406080);
  rippleDrawTransparent(d1.view, src.view, src.view, map.view, {values.data(), 16}, 256);
  EXPECT_EQ(px(d1.view, 0, 0) & 0xFFFFFF, 0x406080u) << "t = 256 keeps the destination's colours";
  EXPECT_EQ(px(d1.view, 0, 0) >> 24, px(src.view, 0, 0) >> 24) << "A comes from the sample";

  OwnedImage small = filled(5, 5, kModeVectorDistance, 0);
  EXPECT_EQ(rippleDraw(dst.view, src.view, src.view, small.view, {values.data(), 16}),
            kDrawMapDoesNotFit);
  EXPECT_EQ(rippleDraw(dst.view, alpha.view, alpha.view, map.view, {values.data(), 16}),
            kDrawModesDiffer);
  EXPECT_EQ(rippleDrawTransparent(alpha.view, src.view, src.view, map.view, {values.data(), 16}, 0),
            kDrawTargetNotOpaque);
}

TEST(Drawing, MosaicBlocks) {
  OwnedImage src = patterned(10, 10, kModeX8R8G8B8, 5);
  OwnedImage dst = filled(10, 10, kModeX8R8G8B8, 0);
  // k = 3 makes 4x4 blocks, each painted with the source pixel at its top-left corner; across 10
  // columns the last block holds only columns 8 and 9.
  ASSERT_EQ(mosaic(dst.view, src.view, 3, 0), kDrawDone);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      ASSERT_EQ(px(dst.view, x, y), px(src.view, x / 4 * 4, y / 4 * 4)) << x << "," << y;
  // 0 < t < 256 blends towards the destination in all four lanes; 256 draws nothing.
  OwnedImage a = filled(1, 1, kModeX8R8G8B8, 0x00000000),
             b = filled(1, 1, kModeX8R8G8B8, 0x80808080);
  // t is the destination's share: 0x80 * 64 / 256 = 0x20 in each lane, the top byte too, since the
  // source is 0.
  mosaic(b.view, a.view, 1, 64);
  EXPECT_EQ(px(b.view, 0, 0), 0x20202020u);
  mosaic(b.view, a.view, 1, 256);
  EXPECT_EQ(px(b.view, 0, 0), 0x20202020u);
  // k = 0 is the transparency effect.
  OwnedImage c = filled(1, 1, kModeX8R8G8B8, 0x80808080);
  mosaic(c.view, a.view, 0, 0);
  EXPECT_EQ(px(c.view, 0, 0), 0u);
  // The temporary A8R8G8B8 source lives to the end of this statement, which is long enough for the
  // call.
  EXPECT_EQ(mosaic(c.view, filled(1, 1, kModeA8R8G8B8, 0).view, 2, 0), kDrawModesDiffer);
  mosaic(dst.view, src.view, INT32_MAX, 10);  // one block
  EXPECT_EQ(mosaic(dst.view, src.view, -5, 10), kDrawDone);
  // Nothing in common: nothing drawn (no block size to divide by).
  ImageView empty = src.view;
  empty.width = empty.height = 0;
  for (const int32_t t : {0, 10}) EXPECT_EQ(mosaic(empty, src.view, 3, t), kDrawDone);
  // Any transparency below zero replaces, like zero, in place too.
  for (const int32_t t : {-1, INT32_MIN}) {
    OwnedImage inPlace = patterned(10, 10, kModeX8R8G8B8, 5);
    // Source and destination are one image. The expected pixels come from src, which was made with
    // the same size and seed and so still holds the original pattern.
    ASSERT_EQ(mosaic(inPlace.view, inPlace.view, 3, t), kDrawDone);
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 10; ++x)
        ASSERT_EQ(px(inPlace.view, x, y), px(src.view, x / 4 * 4, y / 4 * 4)) << t;
  }
}

TEST(Drawing, ColourFilters) {
  struct Case {
    const char* what;
    void (*run)(const ImageView&, const ImageView&, uint32_t, int32_t);
    uint32_t colour;
    int32_t level;
    uint32_t src, want;
  };
  // The two xor cases and "add red" keep the source's top byte, and every other case ends with it
  // at 0. "add red" saturates 0x10 + 0xFF at 0xFF, and "add 0 darkens" halves each lane, for
  // example 0x30 * 128 >> 8 = 0x18.
  const Case cases[] = {
      {"xor negative half", &xorColourFilter, 0x00FFFFFF, 128, 0x11C8C8C8, 0x117F7F7F},
      {"xor full", &xorColourFilter, 0x00FFFFFF, 256, 0x11C80010, 0x1137FFEF},
      {"add red", &addColourFilter, 0x00FF0000, 256, 0x22102030, 0x22FF2030},
      {"add 0 darkens", &addColourFilter, 0, 128, 0x22102030, 0x00081018},
      {"blend white half", &colourBlendFilter, 0x00FFFFFF, 128, 0x33000000, 0x007F7F7F},
      {"blend 0 darkens", &colourBlendFilter, 0, 256, 0x33FFFFFF, 0x00000000},
      {"monotone level 0", &monotoneFilter, 0x00FF0000, 0, 0x44102030, 0x00102030},
      {"monotone white at 256", &monotoneFilter, 0x00FFFFFF, 256, 0x44FFFFFF, 0x00FEFEFE},
  };
  for (const Case& c : cases) {
    // The destination starts as 0x99999999 so that an unwritten pixel would show; the checked
    // pixel (2, 1) is the last one of the 3x2 image.
    OwnedImage src = filled(3, 2, kModeX8R8G8B8, c.src),
               dst = filled(3, 2, kModeX8R8G8B8, 0x99999999);
    c.run(dst.view, src.view, c.colour, c.level);
    EXPECT_EQ(px(dst.view, 2, 1), c.want) << c.what << std::hex << " got 0x" << px(dst.view, 2, 1);
  }
  // 16-bit colour blend works field by field.
  OwnedImage s16 = filled(1, 1, kModeX1R5G5B5, 0x7FFF), d16 = filled(1, 1, kModeX1R5G5B5, 0);
  // Source 0x7FFF has every 5-bit field at 31, and blending to 0 at level 128 gives 15 in each
  // field. The masks stop each halved field from spilling into the field below it.
  colourBlendFilter(d16.view, s16.view, 0, 128);
  EXPECT_EQ(px(d16.view, 0, 0),
            (0x1Fu * 128 >> 8) | ((0x3E0u * 128 >> 8) & 0x3E0) | ((0x7C00u * 128 >> 8) & 0x7C00));
  // Pairs a filter does not draw are left alone.
  OwnedImage alpha = filled(1, 1, kModeA8R8G8B8, 0x12345678), d = filled(1, 1, kModeX8R8G8B8, 7);
  darkenFilter(d.view, alpha.view, 100);
  addColourFilter(d.view, alpha.view, 0xFF, 100);
  EXPECT_EQ(px(d.view, 0, 0), 7u);
}

TEST(Drawing, MaskedColourFilter) {
  OwnedImage dst = patterned(4, 4, kModeX8R8G8B8, 3);
  OwnedImage mask = patterned(4, 4, kModeGray, 4);
  OwnedImage before = copyOf(dst.view);
  // Level 0 leaves every pixel as it was, at zero, small, large and negative softness alike.
  for (int32_t softness : {0, 7, 31, 99, -1}) {
    maskedColourFilter(dst.view, mask.view, 0xFF00FF00, softness, 0);
    EXPECT_EQ(bytesOf(dst.view), bytesOf(before.view)) << "level 0, softness " << softness;
  }
  // At level 256 each pixel becomes exactly the colour, its 0xFF top byte included.
  maskedColourFilter(dst.view, mask.view, 0xFF00FF00, 31, 256);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(px(dst.view, x, y), 0xFF00FF00u) << "level 256 covers every pixel";
  // u = 128 + 0 - 0 at softness 0 and level 128 for mask 128: halfway, A := 0.
  OwnedImage one = filled(1, 1, kModeX8R8G8B8, 0xFF000000), m = filled(1, 1, kModeGray, 128);
  maskedColourFilter(one.view, m.view, 0x00FEFEFE, 0, 128);
  EXPECT_EQ(px(one.view, 0, 0), 0x007F7F7Fu);
}

TEST(Drawing, GrayscaleCombine) {
  OwnedImage target = filled(2, 1, kModeA8R8G8B8, 0);
  OwnedImage mask = filled(2, 1, kModeGray, 0x40);
  // From an X8R8G8B8 source the top byte is ignored, and the gray value 0x40 becomes the alpha.
  EXPECT_EQ(grayscaleCombine(target.view, filled(2, 1, kModeX8R8G8B8, 0xFF123456).view, mask.view),
            kDrawDone);
  EXPECT_EQ(px(target.view, 1, 0), 0x40123456u);
  // From an A8R8G8B8 source the alpha is multiplied instead: 0x80 * 0x40 >> 8 = 0x20.
  grayscaleCombine(target.view, filled(2, 1, kModeA8R8G8B8, 0x80123456).view, mask.view);
  EXPECT_EQ(px(target.view, 0, 0), 0x20123456u);
  EXPECT_EQ(grayscaleCombine(target.view, target.view, target.view), kDrawMaskNotGray);
}

}  // namespace
}  // namespace orv
