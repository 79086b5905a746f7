// The image transforms as pure functions: identities, the stated corner cases, that nothing
// outside the destination rectangle changes, and bad operands.

#include "effects/transforms.h"

#include <gtest/gtest.h>

#include <functional>

#include "effects/effects_fixture.h"

namespace orv {
namespace {

using test::bytesOf;
using test::copyOf;
using test::filled;
using test::patterned;
using test::px;
using test::setPx;
using test::setVector;

// Each operand set here should reproduce the source byte for byte, in both 32-bit modes and at
// sizes from 1 x 1 to odd widths and heights.
TEST(Transforms, IdentityOperandsEqualACopy) {
  for (int32_t mode : {kModeX8R8G8B8, kModeA8R8G8B8}) {
    for (const std::pair<int32_t, int32_t>& size : {std::pair{1, 1}, {7, 5}, {16, 9}}) {
      const int32_t w = size.first, h = size.second;
      SCOPED_TRACE(testing::Message() << "mode " << mode << " size " << w << "x" << h);
      OwnedImage src = patterned(w, h, mode, 3);
      OwnedImage zeroMap = filled(w, h, kModeVectorMap, 0);
      OwnedImage mask = filled(w, h, kModeGray, 0);
      const std::vector<uint8_t> want = bytesOf(src.view);
      // Each case draws into a fresh destination, built with a different seed than the source's,
      // so one case's output never feeds the next.
      auto check = [&](const char* what, auto run) {
        OwnedImage dst = patterned(w, h, mode, 9);
        run(dst.view);
        EXPECT_EQ(bytesOf(dst.view), want) << what;
      };
      check("rotate 0 at scale 1", [&](const ImageView& d) {
        // 65536 is a scale of one, and angles count degrees times 65536, as 360 * 65536 for a
        // whole turn shows.
        EXPECT_EQ(rotateZoom(d, src.view, 65536, 0, Filter::Nearest), kTransformDone);
      });
      // A whole turn must give exactly the bytes of angle 0, since the comparison is byte for
      // byte.
      check("rotate a whole turn", [&](const ImageView& d) {
        rotateZoom(d, src.view, 65536, 360 * 65536, Filter::Nearest);
      });
      // At level 0 the map is not applied, so the picture comes through unmoved.
      check("warp, level 0",
            [&](const ImageView& d) { vectorWarp(d, src.view, zeroMap.view, nullptr, 0, false); });
      check("warp, zero map, nearest", [&](const ImageView& d) {
        vectorWarp(d, src.view, zeroMap.view, nullptr, 256, false);
      });
      // With every offset zero, bilinear sampling must land on whole pixels and blend nothing from
      // the neighbours.
      check("warp, zero map, bilinear",
            [&](const ImageView& d) { vectorWarp(d, src.view, zeroMap.view, nullptr, 256, true); });
      check("warp, two zero maps", [&](const ImageView& d) {
        // Blending two zero maps at level 100 still gives zero offsets.
        vectorWarp(d, src.view, zeroMap.view, &zeroMap.view, 100, true);
      });
      check("gradation radius 0",
            [&](const ImageView& d) { horizontalGradation(d, src.view, 1, 0); });
      check("transfer whole",
            [&](const ImageView& d) { transferRectangle(d, 0, 0, src.view, 0, 0, w, h); });
      // Level 0 over an all-zero mask is expected to copy every source pixel; this case runs only
      // for X8R8G8B8.
      if (mode == kModeX8R8G8B8)
        check("wipe at level 0",
              [&](const ImageView& d) { maskedWipe(d, 0, 0, src.view, mask.view, 5, 0); });
      check("scale by 1, nearest", [&](const ImageView& d) {
        // Scale 65536 on both axes keeps the size, and the call must report kTransformDone.
        EXPECT_EQ(scaleInto(d, src.view, 65536, 65536, false), kTransformDone);
      });
    }
  }
}

// Each routine may change only the pixels in its case's rectangle. Every other pixel of the 24 x
// 18 destination is compared with a snapshot taken before the call.
TEST(Transforms, NothingOutsideTheDestinationRectangleChanges) {
  OwnedImage src = patterned(13, 11, kModeX8R8G8B8, 4);
  OwnedImage mask = patterned(13, 11, kModeGray, 5);
  struct Case {
    const char* what;
    Rect inside;  // the only pixels the call may change
    std::function<void(const ImageView&)> run;
  };
  // The wipe places the 13 x 11 source at (-3, 10), so it can reach x -3..9 and y 10..20. Only the
  // part of that inside the destination can change.
  const Case cases[] = {
      {"stretch",
       {5, 4, 14, 12},
       [&](const ImageView& d) {
         // A StretchRect is x, y, width, height: 5 + 10 - 1 = 14 and 4 + 9 - 1 = 12 give the
         // inclusive Rect above.
         stretchRectangle(d, {5, 4, 10, 9}, src.view, {2, 1, 9, 8}, Filter::Bilinear128);
       }},
      {"stretch nearest off the edge",
       {20, 15, 23, 17},
       [&](const ImageView& d) {
         // The 40 x 40 output is clipped by the 24 x 18 destination to x 20..23 and y 15..17.
         stretchRectangle(d, {20, 15, 40, 40}, src.view, {0, 0, 13, 11}, Filter::Nearest);
       }},
      {"wipe",
       {-3, 10, 9, 20},
       [&](const ImageView& d) { maskedWipe(d, -3, 10, src.view, mask.view, 2, 100); }},
      {"transfer",
       {6, 2, 9, 6},
       [&](const ImageView& d) { transferRectangle(d, 6, 2, src.view, -2, 3, 6, 5); }},
  };
  for (const Case& c : cases) {
    OwnedImage dst = patterned(24, 18, kModeX8R8G8B8, 6);
    OwnedImage before = copyOf(dst.view);
    c.run(dst.view);
    for (int32_t y = 0; y < 18; ++y)
      for (int32_t x = 0; x < 24; ++x)
        if (!c.inside.contains(x, y)) {
          // ASSERT ends the test at the first changed pixel, so a stray write is reported once
          // rather than for every pixel.
          ASSERT_EQ(px(dst.view, x, y), px(before.view, x, y)) << c.what << " at " << x << "," << y;
        }
  }
}

TEST(Transforms, MaskedWipeFollowsTheMaskAndLevel) {
  OwnedImage dst = filled(3, 1, kModeX8R8G8B8, 0x10203040);
  OwnedImage src = filled(3, 1, kModeX8R8G8B8, 0xFFC0A080);
  OwnedImage mask = filled(3, 1, kModeGray, 0);
  // The mask row reads 0, 200, 255, one value for each of the three cases the expectations check.
  setPx(mask.view, 1, 0, 200);
  setPx(mask.view, 2, 0, 255);
  // Softness 0, level 128: K = 0, so mask 0 keeps the destination and 200 blends at w = 100.
  ASSERT_EQ(maskedWipe(dst.view, 0, 0, src.view, mask.view, 0, 128), kTransformDone);
  EXPECT_EQ(px(dst.view, 0, 0), 0x10203040u);
  // Each colour lane moves from the destination towards the source by (s - d) * w >> 7, and the
  // top byte keeps the destination's 0x10. The red lane is 0x20 + (0xA0 * 100 >> 7) = 32 + 125 =
  // 0x9D.
  const uint32_t blended = 0x10000000u | (0x20 + (((0xC0 - 0x20) * 100) >> 7)) << 16 |
                           (0x30 + (((0xA0 - 0x30) * 100) >> 7)) << 8 |
                           (0x40 + (((0x80 - 0x40) * 100) >> 7));
  EXPECT_EQ(px(dst.view, 1, 0), blended);
  // Mask 255 blends at w = 127, not 128, so red reaches 32 + (160 * 127 >> 7) = 190 = 0xBE, not
  // the source's 0xC0.
  EXPECT_EQ(px(dst.view, 2, 0), (0x10u << 24) | (0x20 + (((0xC0 - 0x20) * 127) >> 7)) << 16 |
                                    (0x30 + (((0xA0 - 0x30) * 127) >> 7)) << 8 |
                                    (0x40 + (((0x80 - 0x40) * 127) >> 7)));
  // Level 256 draws nothing, at any softness (64-bit arithmetic keeps c = 31 exact).
  OwnedImage before = copyOf(dst.view);
  for (int32_t c : {0, 23, 31}) {
    // The calls reuse the 0, 200, 255 mask. The snapshot already holds the row blended by the
    // first call.
    maskedWipe(dst.view, 0, 0, src.view, mask.view, c, 256);
    EXPECT_EQ(bytesOf(dst.view), bytesOf(before.view)) << "softness " << c;
  }
}

TEST(Transforms, MaskedWipeChecksPlacementBeforeModes) {
  OwnedImage dst = filled(4, 4, kModeX1R5G5B5, 0);
  OwnedImage src = filled(2, 2, kModeX8R8G8B8, 0);
  OwnedImage mask = filled(2, 2, kModeGray, 0);
  OwnedImage wrongMask = filled(3, 2, kModeGray, 0);
  // x = 10 is past the 4-wide destination. The no-overlap result wins over the mode mismatch
  // between X1R5G5B5 and X8R8G8B8.
  EXPECT_EQ(maskedWipe(dst.view, 10, 0, src.view, mask.view, 0, 0), kTransformNoOverlap);
  // A mask one column wider than the source is a bad operand even where the placement misses, so
  // sizes are checked first.
  EXPECT_EQ(maskedWipe(dst.view, 10, 0, src.view, wrongMask.view, 0, 0), kTransformBadOperand);
  // Once the placement overlaps, the mismatched modes are reported.
  EXPECT_EQ(maskedWipe(dst.view, 1, 1, src.view, mask.view, 0, 0), kTransformIncompatible);
}

TEST(Transforms, VectorWarpMovesBySixteenths) {
  OwnedImage src = patterned(5, 3, kModeX8R8G8B8, 2);
  OwnedImage map = filled(5, 3, kModeVectorMap, 0);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) setVector(map.view, x, y, 16, 0);
  for (bool bilinear : {false, true}) {
    OwnedImage dst = patterned(5, 3, kModeX8R8G8B8, 8);
    ASSERT_EQ(vectorWarp(dst.view, src.view, map.view, nullptr, 256, bilinear), kTransformDone);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(px(dst.view, x, y), px(src.view, x + 1, y));
      EXPECT_EQ(px(dst.view, 4, y), 0u) << "the rightmost column reads outside the source";
    }
  }
  // Half a pixel with Bilinear-8: the mean of neighbours, lane by lane.
  OwnedImage two = filled(2, 1, kModeX8R8G8B8, 0);
  setPx(two.view, 0, 0, 0x00000010);
  setPx(two.view, 1, 0, 0x00000030);
  OwnedImage half = filled(2, 1, kModeVectorMap, 0);
  // An offset of 8 is half a pixel. Bilinear sampling then gives the lane mean of 0x10 and 0x30,
  // which is 0x20.
  setVector(half.view, 0, 0, 8, 0);
  OwnedImage out = filled(2, 1, kModeX8R8G8B8, 0);
  vectorWarp(out.view, two.view, half.view, nullptr, 256, true);
  EXPECT_EQ(px(out.view, 0, 0), 0x20u);
}

// A refused map leaves the destination untouched, and a source in another mode is reported as
// incompatible rather than as a bad operand.
TEST(Transforms, VectorWarpRefusesUnfitMaps) {
  OwnedImage src = patterned(4, 4, kModeX8R8G8B8);
  OwnedImage dst = patterned(4, 4, kModeX8R8G8B8);
  OwnedImage good = filled(4, 4, kModeVectorMap, 0);
  OwnedImage smaller = filled(3, 4, kModeVectorMap, 0);
  OwnedImage grayMap = filled(4, 4, kModeGray, 0);
  OwnedImage distanceMap = filled(4, 4, kModeVectorDistance, 0);
  const std::vector<uint8_t> before = bytesOf(dst.view);
  EXPECT_EQ(vectorWarp(dst.view, src.view, smaller.view, nullptr, 256, false),
            kTransformBadOperand);
  EXPECT_EQ(vectorWarp(dst.view, src.view, grayMap.view, nullptr, 256, false),
            kTransformBadOperand);
  // The second map must also be in vector-map mode; a vector-distance picture is refused.
  EXPECT_EQ(vectorWarp(dst.view, src.view, good.view, &distanceMap.view, 9, true),
            kTransformBadOperand);
  // Levels run from 0 to 256, so 257 is refused.
  EXPECT_EQ(vectorWarp(dst.view, src.view, good.view, nullptr, 257, true), kTransformBadOperand);
  EXPECT_EQ(bytesOf(dst.view), before);
  OwnedImage other = patterned(4, 4, kModeA8R8G8B8);
  EXPECT_EQ(vectorWarp(dst.view, other.view, good.view, nullptr, 256, false),
            kTransformIncompatible);
}

TEST(Transforms, GradationAveragesAWindowPerRow) {
  OwnedImage src = filled(3, 1, kModeX8R8G8B8, 0);
  setPx(src.view, 0, 0, 10);
  setPx(src.view, 1, 0, 20);
  setPx(src.view, 2, 0, 30);
  OwnedImage dst = filled(3, 1, kModeX8R8G8B8, 0);
  // Type 0 counts the pixel left of the row as 0, while type 1 in the next call repeats the edge
  // pixel. 21846 is about 65536 / 3 for the three-pixel window.
  horizontalGradation(dst.view, src.view, 0, 1);
  EXPECT_EQ(px(dst.view, 0, 0), 10u);  // ((0 + 10 + 20) * 21846) >> 16
  horizontalGradation(dst.view, src.view, 1, 1);
  EXPECT_EQ(px(dst.view, 0, 0), 13u);  // ((10 + 10 + 20) * 21846) >> 16
  // In place: each row is built in scratch first.
  OwnedImage inPlace = copyOf(src.view);
  // Working in place must give the same bytes as the separate destination above.
  horizontalGradation(inPlace.view, inPlace.view, 1, 1);
  EXPECT_EQ(bytesOf(inPlace.view), bytesOf(dst.view));
  // The widest window: bytes pre-shifted by 2, 511 * 63 = 32193, q = 128, so 62 << 2.
  OwnedImage flat = filled(300, 2, kModeA8R8G8B8, 0xFFFFFFFF);
  OwnedImage out = filled(300, 2, kModeA8R8G8B8, 0);
  horizontalGradation(out.view, flat.view, 1, 256);
  // 0xF8 is 248, so at this radius every lane of a flat white picture, alpha included, loses 7.
  // Only row 1 is checked.
  for (int32_t x = 0; x < 300; ++x) ASSERT_EQ(px(out.view, x, 1), 0xF8F8F8F8u);
}

TEST(Transforms, RotationTurnsAboutTheCentres) {
  OwnedImage src = patterned(4, 4, kModeX8R8G8B8, 7);
  OwnedImage dst = filled(4, 4, kModeX8R8G8B8, 0);
  // Half a turn maps every pixel to its point mirror about the centre.
  ASSERT_EQ(rotateZoom(dst.view, src.view, 65536, 180 * 65536, Filter::Nearest), kTransformDone);
  // Half a turn: X = 2 - (i - 1.5), so column i shows column 3 - i.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(px(dst.view, x, y), px(src.view, 3 - x, 3 - y)) << x << "," << y;
  // Turns far outside one turn: whole turns come off first.
  OwnedImage a = filled(4, 4, kModeX8R8G8B8, 0), b = filled(4, 4, kModeX8R8G8B8, 0);
  rotateZoom(a.view, src.view, 65536, INT32_MAX, Filter::Bilinear128);
  // INT32_MAX degrees-times-65536 must draw exactly like its remainder after whole turns.
  rotateZoom(b.view, src.view, 65536, INT32_MAX % (360 * 65536), Filter::Bilinear128);
  EXPECT_EQ(bytesOf(a.view), bytesOf(b.view));
  // Scale 0 is refused; scales 1 and INT32_MIN stay inside the source or write 0.
  EXPECT_EQ(rotateZoom(dst.view, src.view, 0, 0, Filter::Nearest), kTransformBadOperand);
  // These extreme scales and angles need only report kTransformDone; the pixels are not checked.
  for (int32_t scale : {1, -1, INT32_MIN, INT32_MAX})
    for (int32_t angle : {0, INT32_MIN, 12345678})
      EXPECT_EQ(rotateZoom(dst.view, src.view, scale, angle, Filter::Bilinear128), kTransformDone);
}

TEST(Transforms, InPlaceRoutinesReadTheSourceAsItWas) {
  OwnedImage img = patterned(9, 7, kModeX8R8G8B8, 11);
  OwnedImage copy = copyOf(img.view);
  OwnedImage expected = filled(9, 7, kModeX8R8G8B8, 0);
  // The expected picture is drawn from a separate copy, so it shows what the in-place call must
  // produce.
  rotateZoom(expected.view, copy.view, 50000, 30 * 65536, Filter::Bilinear128);
  rotateZoom(img.view, img.view, 50000, 30 * 65536, Filter::Bilinear128);
  EXPECT_EQ(bytesOf(img.view), bytesOf(expected.view));
}

TEST(Transforms, StretchRefusesNarrowRectangles) {
  OwnedImage src = patterned(8, 8, kModeX8R8G8B8), dst = patterned(8, 8, kModeX8R8G8B8);
  // A width of 1 on the destination rectangle, or a height of 1 on the source rectangle, is
  // refused.
  EXPECT_EQ(stretchRectangle(dst.view, {0, 0, 1, 8}, src.view, {0, 0, 8, 8}, Filter::Nearest),
            kTransformBadOperand);
  EXPECT_EQ(stretchRectangle(dst.view, {0, 0, 8, 8}, src.view, {0, 0, 8, 1}, Filter::Nearest),
            kTransformBadOperand);
  // Huge rectangles and positions stay inside both views.
  for (StretchRect r : {StretchRect{INT32_MAX - 1, 0, 2, 2},
                        StretchRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}})
    stretchRectangle(dst.view, r, src.view, {INT32_MIN, 5, INT32_MAX, 2}, Filter::Bilinear128);
  // Doubling: every source pixel covers two output pixels (kx = 131080).
  OwnedImage big = filled(16, 16, kModeX8R8G8B8, 0);
  // The corners of the doubled picture must come from the source's corners.
  stretchRectangle(big.view, {0, 0, 16, 16}, src.view, {0, 0, 8, 8}, Filter::Nearest);
  EXPECT_EQ(px(big.view, 0, 0), px(src.view, 0, 0));
  EXPECT_EQ(px(big.view, 15, 15), px(src.view, 7, 7));
}

TEST(Transforms, ScaledSizeAndPlacement) {
  int32_t w = 0, h = 0;
  // 0x8000 is one half, and 3 * 0.5 = 1.5 truncates to width 1.
  ASSERT_TRUE(scaledSize(3, 3, 0x8000, 0x10000, false, w, h));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 3);
  // 0x5000 / 65536 = 0.3125, and 3 * 0.3125 = 0.9375 truncates to 0, which is refused.
  EXPECT_FALSE(scaledSize(3, 3, 0x5000, 0x10000, false, w, h));  // width 0
  EXPECT_FALSE(scaledSize(1000, 3, 100, 0x10000, true, w, h));   // below 1/256 when smooth
  // Without smoothing the rate 100 is allowed: 1000 * 100 / 65536 = 1.5 gives width 1.
  EXPECT_TRUE(scaledSize(1000, 3, 100, 0x10000, false, w, h));
  // The 32-bit product wraps as the rule says; the size stays what the wrap gives.
  EXPECT_FALSE(scaledSize(65536, 1, 65536, 65536, false, w, h));
}

TEST(Transforms, ScaleKernelsFollowTheirRules) {
  // 4 x 4 gradient; half size with smoothing is the area average: each output pixel averages the
  // 2 x 2 block its footprint covers (the footprint starts half of it to the right and below).
  OwnedImage src = filled(4, 4, kModeX8R8G8B8, 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) setPx(src.view, x, y, static_cast<uint32_t>(16 * y + 4 * x));
  OwnedImage half = filled(2, 2, kModeX8R8G8B8, 0);
  ASSERT_EQ(scaleInto(half.view, src.view, 0x8000, 0x8000, true), kTransformDone);
  auto mean = [&](int32_t x0, int32_t y0) {
    return (px(src.view, x0, y0) + px(src.view, x0 + 1, y0) + px(src.view, x0, y0 + 1) +
            px(src.view, x0 + 1, y0 + 1)) /
           4;
  };
  // mean(1, 1) = (20 + 24 + 36 + 40) / 4 = 30.
  EXPECT_EQ(px(half.view, 0, 0), mean(1, 1));
  // mean(2, 2) = (40 + 44 + 56 + 60) / 4 = 50.
  EXPECT_EQ(px(half.view, 1, 1), mean(2, 2));
  // Uniform pictures stay uniform under the bilinear and plain-average kernels.
  OwnedImage flat = filled(10, 10, kModeA8R8G8B8, 0x80402010);
  // The rate pairs are twice by one and a half, a quarter by a quarter, and a quarter by three
  // times, in 16.16 form.
  for (auto [a, b] : {std::pair{0x20000u, 0x18000u}, {0x4000u, 0x4000u}, {0x4000u, 0x30000u}}) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(scaledSize(10, 10, a, b, true, w, h));
    OwnedImage out = filled(w, h, kModeA8R8G8B8, 0);
    scaleInto(out.view, flat.view, a, b, true);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(px(out.view, x, y), 0x80402010u) << std::hex << a << " " << b;
  }
  // Rates of 256x and above would make the footprint 0; they still draw.
  int32_t w = 0, h = 0;
  // 0x1000000 is 256 times across.
  ASSERT_TRUE(scaledSize(2, 200, 0x1000000, 0x8000, true, w, h));
  OwnedImage wide = filled(w, h, kModeA8R8G8B8, 0);
  EXPECT_EQ(
      scaleInto(wide.view, filled(2, 200, kModeA8R8G8B8, 0x01010101).view, 0x1000000, 0x8000, true),
      kTransformDone);
}

TEST(Transforms, GrayscaleAndAlphaFromGray) {
  OwnedImage colour = filled(2, 1, kModeA8R8G8B8, 0x80FF8040);
  OwnedImage gray = filled(2, 1, kModeGray, 7);
  grayscaleInto(gray.view, colour.view);
  // Gray is alpha * (77 R + 151 G + 28 B) >> 16, with weights summing to 256. Here that is 128 *
  // 40755 >> 16 = 79.
  EXPECT_EQ(px(gray.view, 0, 0), (0x80u * (151 * 0x80 + 77 * 0xFF + 28 * 0x40)) >> 16);
  invertGray(gray.view);
  // invertGray maps 79 to 255 - 79 = 176.
  EXPECT_EQ(px(gray.view, 1, 0), 255 - ((0x80u * (151 * 0x80 + 77 * 0xFF + 28 * 0x40)) >> 16));

  OwnedImage target = filled(3, 2, kModeA8R8G8B8, 0xFF102030);
  OwnedImage mask = filled(2, 2, kModeGray, 128);
  alphaFromGray(target.view, mask.view, -1, 1);  // target (x, y) pairs with mask (x - 1, y + 1)
  // Target x 0 pairs with mask x -1, which is outside the mask, so the pixel keeps its alpha.
  EXPECT_EQ(px(target.view, 0, 0), 0xFF102030u);
  // Mask 128 gives alpha 0x7F, and the colour bytes stay as they were.
  EXPECT_EQ(px(target.view, 1, 0), 0x7F102030u);
  EXPECT_EQ(px(target.view, 2, 0), 0x7F102030u);
  EXPECT_EQ(px(target.view, 1, 1), 0xFF102030u);  // mask row 2 does not exist
  // These extreme offsets are only run; no pixel is checked afterwards.
  alphaFromGray(target.view, mask.view, INT32_MIN, INT32_MAX);
}

}  // namespace
}  // namespace orv
