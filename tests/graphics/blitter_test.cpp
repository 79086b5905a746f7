// The blitter: every effect mode, level and pixel-mode pair against golden values, the stated
// corner cases, placement and clipping, and the result codes.

#include "graphics/blitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap_store.h"
#include "graphics/blit_kernels.h"

namespace orv {
namespace {

// One row of the included table: effect mode, level, source and destination pixel modes, the
// starting source and destination values and the expected destination value.
struct Golden {
  int32_t mode, level, srcMode, dstMode;
  uint32_t src, dst, want;
};

const Golden kGolden[] = {
#include "effect_golden.inc"
};

// A one-row image of `count` copies of a pixel value.
OwnedImage image(int32_t mode, uint32_t value, int32_t width = 1, int32_t height = 1) {
  OwnedImage img;
  // A failed allocation is recorded as a test failure, but the image is still returned so the
  // caller goes on.
  EXPECT_TRUE(allocateImage(img, width, height, mode));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) std::memcpy(img.view.at(x, y), &value, img.view.bpp);
  return img;
}

// Reads bpp bytes into a zeroed word, so narrower pixels come back zero-extended on a
// little-endian machine and can be compared with the table's uint32_t values.
uint32_t pixel(const ImageView& v, int32_t x = 0, int32_t y = 0) {
  uint32_t out = 0;
  std::memcpy(&out, v.at(x, y), v.bpp);
  return out;
}

TEST(Blitter, EveryModeLevelAndPairMatchesItsFormula) {
  // Each case on a 9-pixel row too, so the vector paths and their tails take part.
  for (const Golden& g : kGolden) {
    // The 9-pixel row must give the same value at every column.
    for (int32_t width : {1, 9}) {
      OwnedImage src = image(g.srcMode, g.src, width), dst = image(g.dstMode, g.dst, width);
      ASSERT_EQ(blit(dst.view, 0, 0, src.view, g.mode, g.level), kBlitDone);
      for (int32_t x = 0; x < width; ++x)
        ASSERT_EQ(pixel(dst.view, x), g.want)
            << "mode " << g.mode << " level " << g.level << " pair " << g.srcMode << "->"
            << g.dstMode << std::hex << " src 0x" << g.src << " dst 0x" << g.dst;
    }
  }
}

struct Corner {
  const char* what;
  int32_t mode, level, srcMode, dstMode;
  uint32_t src, dst, want;
};

// Worked numbers: transparency at level 128 lands halfway, so 100 over 200 gives 150 (0x96).
// Grayscale multiplication at level 1 gives 128 * 200 / 256 = 100.
const Corner kCorners[] = {
    {"2->1 alpha 1 leaves the destination", 0, 0, 2, 1, 0x01FFFFFF, 0x00102030, 0x00102030},
    {"2->1 alpha 254 copies the pixel whole", 0, 0, 2, 1, 0xFE112233, 0x00102030, 0xFE112233},
    {"2->1 alpha 255 copies the pixel whole", 0, 0, 2, 1, 0xFF112233, 0x00102030, 0xFF112233},
    {"2->2 accumulates alpha", 0, 0, 2, 2, 0x80000064, 0xFFC80000, 0xFF630032},
    {"transparency 1->1 level 128", 1, 128, 1, 1, 0x00000064, 0x000000C8, 0x00000096},
    {"transparency level 256 draws nothing", 1, 256, 1, 1, 0x00000064, 0x000000C8, 0x000000C8},
    {"addition of black keeps the destination", 2, 256, 1, 1, 0xFF000000, 0x00102030, 0x00102030},
    {"reversed addition at 256 draws nothing", 33, 256, 1, 1, 0x00101010, 0x00102030, 0x00102030},
    {"reversed addition at 0 adds fully", 33, 0, 1, 1, 0x00101010, 0x00102030, 0x00203040},
    {"grayscale multiplication", 4, 1, 3, 3, 128, 200, 100},
    {"fade to black at 256", 5, 256, 1, 1, 0xFF123456, 0x00FFFFFF, 0x00000000},
    {"fade to white at 256", 193, 256, 1, 1, 0xFF123456, 0x00000000, 0x00FFFFFF},
    {"cut-out level 0 spares translucent", 64, 0, 2, 1, 0xFE123456, 0x00FFFFFF, 0x00FFFFFF},
    {"cut-out level 0 cuts opaque", 64, 0, 2, 1, 0xFF123456, 0x00FFFFFF, 0x00000000},
    {"channel view 3 shows the unused byte", 255, 3, 1, 1, 0x7B000000, 0x00000000, 0xFF7B7B7B},
    {"16-bit 0 is not drawn by transparency", 1, 100, 0, 0, 0x0000, 0x7FFF, 0x7FFF},
    {"16-bit 0 is drawn by fade to black", 5, 100, 0, 0, 0x0000, 0x7FFF, 0x0000},
    {"16-bit 0 is drawn by fade to white", 193, 100, 0, 0, 0x0000, 0x0000, 0x318C},
    {"16-bit 0 is drawn by cross-fade", 240, 128, 0, 0, 0x0000, 0x7FFF, 0x3DEF},
    {"copy between vector maps", 128, 0, 4, 4, 0x12345678, 0x0, 0x12345678},
    {"normal between vector maps changes nothing", 0, 0, 4, 4, 0x12345678, 0x0, 0x0},
};

TEST(Blitter, CornerCases) {
  for (const Corner& c : kCorners) {
    OwnedImage src = image(c.srcMode, c.src), dst = image(c.dstMode, c.dst);
    // Only the resulting pixel is checked here; the result code is not.
    blit(dst.view, 0, 0, src.view, c.mode, c.level);
    EXPECT_EQ(pixel(dst.view), c.want) << c.what;
  }
}

TEST(Blitter, TransparencyAtLevelZeroIsExactlyNormal) {
  // Source alphas 0x80, 0x01 and 0xFF, each drawn onto the same starting destination in both ways.
  for (uint32_t s : {0x80C86432u, 0x01FFFFFFu, 0xFF102030u})
    for (auto [sm, dm] : {std::pair{2, 1}, {2, 2}, {1, 2}}) {
      OwnedImage src = image(sm, s), a = image(dm, 0x7F3C78B4), b = image(dm, 0x7F3C78B4);
      blit(a.view, 0, 0, src.view, 1, 0);
      blit(b.view, 0, 0, src.view, 0, 0);
      EXPECT_EQ(pixel(a.view), pixel(b.view));
    }
}

TEST(Blitter, PlacementClipsToTheDestination) {
  // The destination is a 10 x 2 gray picture of zeros; the source, filled below, has 10 + x in
  // both rows.
  OwnedImage src, dst = image(kModeGray, 0, 10, 2);
  ASSERT_TRUE(allocateImage(src, 10, 2, kModeGray));
  for (int32_t x = 0; x < 10; ++x) src.view.at(x, 0)[0] = src.view.at(x, 1)[0] = 10 + x;
  // Placed at (-5, 1), source columns 5 to 9 land on destination columns 0 to 4 of row 1, so
  // column x gets 10 + (x + 5) = 15 + x. The source's second row falls below the destination.
  ASSERT_EQ(blit(dst.view, -5, 1, src.view, 128, 0), kBlitDone);
  for (int32_t x = 0; x < 10; ++x) {
    EXPECT_EQ(dst.view.at(x, 0)[0], 0);
    EXPECT_EQ(dst.view.at(x, 1)[0], x < 5 ? 15 + x : 0) << x;
  }
  // x = 10 starts exactly at the right edge of a 10-wide destination, and x = -10 ends just left
  // of column 0.
  EXPECT_EQ(blit(dst.view, 10, 0, src.view, 128, 0), kBlitNoOverlap);
  EXPECT_EQ(blit(dst.view, -10, 0, src.view, 128, 0), kBlitNoOverlap);
  // The extreme placements cannot be added to the picture size in int32_t without overflow, yet
  // the answer is still no overlap.
  EXPECT_EQ(blit(dst.view, INT32_MAX, INT32_MAX, src.view, 128, 0), kBlitNoOverlap);
  EXPECT_EQ(blit(dst.view, INT32_MIN, 0, src.view, 128, 0), kBlitNoOverlap);
}

// Mode 7 is not a valid effect mode (see the next test) and 999 is not a valid level. Gray onto
// RGB is allowed, RGB onto gray is not.
TEST(Blitter, ResultCodesComeInOrderAfterPlacement) {
  OwnedImage gray = image(kModeGray, 0), rgb = image(kModeX8R8G8B8, 0);
  // Checked order: no overlap, then incompatible pixel modes, then the level, then the mode. Each
  // line breaks one more of the later checks than it passes.
  EXPECT_EQ(blit(gray.view, 0, 0, rgb.view, 7, 999), kBlitIncompatible);
  EXPECT_EQ(blit(rgb.view, 0, 0, rgb.view, 7, 999), kBlitBadLevel);
  EXPECT_EQ(blit(rgb.view, 0, 0, rgb.view, 7, 256), kBlitBadMode);
  EXPECT_EQ(blit(rgb.view, 5, 0, gray.view, 7, 999), kBlitNoOverlap);
  EXPECT_EQ(blit(rgb.view, 0, 0, rgb.view, -1, 0), kBlitBadMode);
  EXPECT_EQ(blit(rgb.view, 0, 0, rgb.view, 0, -1), kBlitBadLevel);
}

TEST(Blitter, ValidEffectModes) {
  std::vector<int32_t> valid;
  // Scans -1 to 299 and expects exactly 17 valid modes.
  for (int32_t m = -1; m < 300; ++m)
    if (isValidEffectMode(m)) valid.push_back(m);
  EXPECT_EQ(valid, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 32, 33, 34, 35, 64, 65, 128, 192, 193,
                                         240, 255}));
}

TEST(Blitter, ScrollingABitmapOntoItselfReadsTheOldPixels) {
  OwnedImage img;
  ASSERT_TRUE(allocateImage(img, 4, 4, kModeGray));
  for (int32_t i = 0; i < 16; ++i) img.view.pixels[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(blit(img.view, 1, 1, img.view, 128, 0), kBlitDone);
  // Pixel (1,1) gets the old (0,0) value 0, and (2,2) gets the old (1,1) value 5 rather than the
  // freshly written 0, so every read sees the picture as it was before the call.
  const uint8_t want[16] = {0, 1, 2, 3, 4, 0, 1, 2, 8, 4, 5, 6, 12, 8, 9, 10};
  EXPECT_EQ(std::memcmp(img.view.pixels, want, 16), 0);
}

TEST(Blitter, ClearZeroesOnlyTheCoveredArea) {
  OwnedImage dst = image(kModeX1R5G5B5, 0x7FFF, 3, 1), src = image(kModeX1R5G5B5, 0, 1, 1);
  // Mode 65 with a 1 x 1 source at column 1 of a three-pixel row must zero that one pixel and
  // leave both neighbours at 0x7FFF.
  blit(dst.view, 1, 0, src.view, 65, 0);
  EXPECT_EQ(pixel(dst.view, 0), 0x7FFFu);
  EXPECT_EQ(pixel(dst.view, 1), 0u);
  EXPECT_EQ(pixel(dst.view, 2), 0x7FFFu);
}

// blitOver draws the bytes of its two blit calls, with the second call's result: for every
// effect mode, pixel-mode pair and level, clipped placements, pictures of differing sizes and
// pictures that are the destination itself (both drawn the two-call way).
TEST(Blitter, BlitOverEqualsCopyThenBlit) {
  std::mt19937 rng(4321);
  // Inclusive on both ends.
  auto any = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  // Fills only width * bpp bytes of each row, so stride padding is never compared below.
  auto randomImage = [&](int32_t mode, int32_t w, int32_t h) {
    OwnedImage img;
    EXPECT_TRUE(allocateImage(img, w, h, mode));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w * img.view.bpp; ++x)
        img.view.row(y)[x] = static_cast<uint8_t>(rng());
    return img;
  };
  // Each pair is {source mode, destination mode}.
  const int32_t pairs[][2] = {{kModeX8R8G8B8, kModeX8R8G8B8}, {kModeA8R8G8B8, kModeX8R8G8B8},
                              {kModeX8R8G8B8, kModeA8R8G8B8}, {kModeA8R8G8B8, kModeA8R8G8B8},
                              {kModeX1R5G5B5, kModeX1R5G5B5}, {kModeGray, kModeGray},
                              {kModeGray, kModeX8R8G8B8}};
  // Mode 7 is invalid, so its error result must match too.
  const int32_t modes[] = {0, 1, 2, 3, 4, 5, 32, 33, 34, 35, 64, 65, 128, 192, 193, 240, 255, 7};
  for (const auto& pair : pairs)
    for (int32_t mode : modes)
      for (int round = 0; round < 6; ++round) {
        const int32_t w = any(1, 40), h = any(1, 4);
        // Round 0 uses levels 257 to 300, outside the valid range, so the error codes are compared
        // as well.
        const int32_t level = round == 0 ? any(257, 300) : any(0, 256);
        // Rounds 2 and 3 give the destination the pictures' size: it is then the picture under
        // (round 2) or the one over (round 3), which only shared memory keeps apart.
        const bool sized = round == 2 || round == 3;
        OwnedImage dst = randomImage(pair[1], sized ? w : any(1, 45), sized ? h : any(1, 5));
        // In round 1 the picture under is one pixel wider than the one over.
        OwnedImage under = randomImage(pair[0], round == 1 ? w + 1 : w, h);
        OwnedImage over = randomImage(pair[0], w, h);
        const int32_t x = any(-6, 6), y = any(-2, 2);
        // The destination can stand in for a picture only when the pixel modes are equal.
        const bool dstUnder = round == 2 && pair[0] == pair[1];
        const bool dstOver = round == 3 && pair[0] == pair[1];
        // want takes dst's size and mode; its random fill is then overwritten row by row with
        // dst's bytes.
        OwnedImage want = randomImage(pair[1], dst.view.width, dst.view.height);
        for (int32_t r = 0; r < dst.view.height; ++r)
          std::memcpy(want.view.row(r), dst.view.row(r),
                      static_cast<size_t>(dst.view.width) * dst.view.bpp);
        // In the two-call reference the aliased picture is want itself, mirroring how dst aliases
        // the picture in the one-call form.
        const ImageView& wantUnder = dstUnder ? want.view : under.view;
        const ImageView& wantOver = dstOver ? want.view : over.view;
        // The copy (mode 128, level 0) comes first and its result is ignored; only the second
        // call's result must equal blitOver's.
        blit(want.view, x, y, wantUnder, 128, 0);
        const int wantResult = blit(want.view, x, y, wantOver, mode, level);
        const int result = blitOver(dst.view, x, y, dstUnder ? dst.view : under.view,
                                    dstOver ? dst.view : over.view, mode, level);
        ASSERT_EQ(result, wantResult) << "mode " << mode << " level " << level;
        for (int32_t r = 0; r < dst.view.height; ++r)
          ASSERT_EQ(std::memcmp(want.view.row(r), dst.view.row(r),
                                static_cast<size_t>(dst.view.width) * dst.view.bpp),
                    0)
              << "mode " << mode << " level " << level << " pixel modes " << pair[0] << ", "
              << pair[1] << " round " << round << " row " << r;
      }
}

}  // namespace
}  // namespace orv
