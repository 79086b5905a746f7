// The bitmap store and its $90 instructions.

#include "graphics/bitmap_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gfx_fixture.h"

namespace orv {
namespace {

using test::GfxFixture;
using ::testing::HasSubstr;

// Reads one 4-byte pixel through memcpy, so the view's alignment does not matter; x and y default
// to the first pixel.
uint32_t px32(const ImageView& v, int32_t x = 0, int32_t y = 0) {
  uint32_t p;
  std::memcpy(&p, v.at(x, y), 4);
  return p;
}

TEST(BitmapStore, CreateDeleteAndSerials) {
  BitmapStore store;
  ASSERT_TRUE(store.create(5, 3, 2, kModeX8R8G8B8));
  ASSERT_TRUE(store.create(6, 1, 1, kModeGray));
  ASSERT_TRUE(store.create(5, 4, 4, kModeA8R8G8B8));
  // Serials follow creation order: 5, then 6, then 5 again. So the recreated 5 is two past the
  // serial of the first creation, and first is derived from 6.
  const int64_t first = store.serial(6) - 1;
  EXPECT_EQ(store.serial(5), first + 2);
  // A number holding no bitmap reports serial -1.
  EXPECT_EQ(store.serial(7), -1);
  ImageView v;
  ASSERT_TRUE(store.getView(5, v));
  // A 4×4 bitmap of four-byte pixels has a 16-byte stride.
  EXPECT_EQ(v.stride, 16);
  EXPECT_EQ(v.bpp, 4);
  EXPECT_EQ(px32(v, 3, 3), 0u) << "new bitmaps start zeroed";
  EXPECT_TRUE(store.deleteBitmap(5));
  EXPECT_FALSE(store.deleteBitmap(5));
  // Numbers outside 0..4095 are refused, as are numbers already deleted.
  EXPECT_FALSE(store.deleteBitmap(4096));
  EXPECT_FALSE(store.deleteBitmap(-1));
  // A failed getView leaves the caller's view unchanged.
  ImageView untouched{};
  untouched.width = 77;
  EXPECT_FALSE(store.getView(5, untouched));
  EXPECT_EQ(untouched.width, 77);
}

TEST(BitmapStore, RefusedSizesLeaveTheNumberEmpty) {
  BitmapStore store;
  ASSERT_TRUE(store.create(1, 2, 2, kModeGray));
  EXPECT_FALSE(store.create(1, 2, 2, 7)) << "bad mode";
  EXPECT_EQ(store.view(1), nullptr) << "the old bitmap is deleted even so";
  EXPECT_FALSE(store.create(1, -1, 2, kModeGray));
  // 0x40000000 × 4 bytes is 2^32 for one row, and 0x10000 × 0x10000 is 2^32 for the whole image;
  // both overflow 32 bits.
  EXPECT_FALSE(store.create(1, 0x40000000, 1, kModeX8R8G8B8)) << "stride over the 32-bit field";
  EXPECT_FALSE(store.create(1, 0x10000, 0x10000, kModeGray)) << "total over the 32-bit field";
  EXPECT_FALSE(store.create(4096, 1, 1, kModeGray));
  // A width of zero is accepted and still leaves a view.
  EXPECT_TRUE(store.create(1, 0, 5, kModeGray)) << "empty bitmaps exist";
  EXPECT_NE(store.view(1), nullptr);
}

TEST(BitmapStore, FillAndClear) {
  BitmapStore store;
  store.create(0, 2, 1, kModeX8R8G8B8);
  store.create(1, 2, 1, kModeA8R8G8B8);
  store.create(2, 2, 1, kModeX1R5G5B5);
  store.create(3, 2, 1, kModeGray);
  for (int n = 0; n < 4; ++n) store.fill(n, n == 2 ? 0x00FF8040 : 0xFF123456);
  // The X8 mode drops the alpha byte: 0xFF123456 is stored as 0x00123456.
  EXPECT_EQ(px32(*store.view(0)), 0x00123456u);
  EXPECT_EQ(px32(*store.view(1)), 0xFF123456u);
  uint16_t w;
  std::memcpy(&w, store.view(2)->pixels, 2);
  // 0x00FF8040 into five bits per channel: 0xFF>>3 = 31, 0x80>>3 = 16, 0x40>>3 = 8, so 31<<10 |
  // 16<<5 | 8 = 0x7E08.
  EXPECT_EQ(w, 0x7E08);
  EXPECT_EQ(store.view(3)->pixels[0], 0) << "fill leaves grayscale alone";
  store.view(3)->pixels[1] = 9;
  // The rectangle's corners are inclusive, so {1,0,1,0} is the single pixel (1,0).
  const Rect one{1, 0, 1, 0};
  EXPECT_TRUE(store.clear(0, &one));
  EXPECT_EQ(px32(*store.view(0), 0), 0x00123456u);
  EXPECT_EQ(px32(*store.view(0), 1), 0u);
  // Without a rectangle, clear covers the whole bitmap, grayscale included.
  EXPECT_TRUE(store.clear(3));
  EXPECT_EQ(store.view(3)->pixels[1], 0);
  EXPECT_FALSE(store.fill(9, 1));
}

TEST(BitmapStore, FillOfAPartCoversExactlyThatPart) {
  // Wide enough for the vector stores, with odd rows left over.
  BitmapStore store;
  // An odd width of 301 leaves a remainder after whole vector groups. 0xFF00FF00 in five-bit
  // channels keeps only green 31<<5 = 0x3E0.
  for (int32_t mode : {kModeX1R5G5B5, kModeA8R8G8B8}) {
    store.create(0, 301, 4, mode);
    const Rect part{1, 1, 299, 2};
    ASSERT_TRUE(store.fill(0, 0xFF00FF00, &part));
    const ImageView& v = *store.view(0);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 301; ++x) {
        uint32_t p = 0;
        std::memcpy(&p, v.at(x, y), v.bpp);
        // Right and bottom are inclusive, matching {1,1,299,2}.
        const bool inside = x >= 1 && x <= 299 && y >= 1 && y <= 2;
        const uint32_t want = mode == kModeX1R5G5B5 ? 0x03E0u : 0xFF00FF00u;
        ASSERT_EQ(p, inside ? want : 0u) << mode << " " << x << "," << y;
      }
  }
}

TEST(BitmapStore, MatteRemovalFollowsTheFormula) {
  BitmapStore store;
  store.setMatteColour(0x000000FF);
  // The bytes are blue, green, red, alpha per pixel; 797 reads the first pixel back as 0x800A0AC8.
  const uint8_t data[] = {200, 10, 10, 128, 7, 8, 9, 255, 7, 8, 9, 0};
  ASSERT_TRUE(store.createFromData(0, 3, 1, kModeA8R8G8B8, data, sizeof data));
  EXPECT_EQ(px32(*store.view(0), 0), 0x80131391u);  // B 145, G 19, R 19
  // A fully opaque pixel and a fully transparent pixel keep their colour bytes under the matte.
  EXPECT_EQ(px32(*store.view(0), 1), 0xFF090807u);
  EXPECT_EQ(px32(*store.view(0), 2), 0x00090807u);
  store.setMatteColour(0);
  ASSERT_TRUE(store.createFromData(0, 1, 1, kModeA8R8G8B8, data, 4));
  EXPECT_EQ(px32(*store.view(0)), 0x800A0AC8u) << "matte 0 leaves pixels alone";
  // A 2×1 image needs 8 source bytes, so 7 is refused.
  EXPECT_FALSE(store.createFromData(0, 2, 1, kModeA8R8G8B8, data, 7)) << "short source";
}

TEST(BitmapStore, ReadPixelsSizes) {
  BitmapStore store;
  const uint8_t rgb[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  // The source has three bytes per pixel, so pixel (1,0) is made from bytes 4, 5, 6 and reads as
  // 0x00060504.
  ASSERT_TRUE(store.createFromData(0, 3, 2, kModeX8R8G8B8, rgb, sizeof rgb));
  EXPECT_EQ(px32(*store.view(0), 1, 0), 0x00060504u);
  uint8_t out[18] = {};
  // 17 bytes cannot hold 3×2×3 = 18, and nothing is written.
  EXPECT_EQ(store.readPixels(0, out, 17), BitmapStore::kReadTooSmall);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(store.readPixels(0, out, 18), BitmapStore::kReadOk);
  EXPECT_EQ(std::memcmp(out, rgb, 18), 0);
  EXPECT_EQ(store.readPixels(1, out, 18), BitmapStore::kReadNoBitmap);
  store.create(2, 1, 1, kModeVectorMap);
  EXPECT_EQ(store.readPixels(2, out, 18), BitmapStore::kReadTooSmall);
}

TEST(BitmapStore, GrayLevels) {
  const uint8_t opaque[4] = {28, 151, 77, 255}, half[4] = {255, 255, 255, 128};
  // With blue 28, green 151, red 77 the opaque level is (22801 + 5929 + 784) >> 8 = 115; the
  // half-alpha case gives 8355840 >> 16 = 127.
  EXPECT_EQ(grayLevel(opaque, kModeX8R8G8B8), (151 * 151 + 77 * 77 + 28 * 28) >> 8);
  EXPECT_EQ(grayLevel(half, kModeA8R8G8B8), (128 * 256 * 255) >> 16);
}

using BitmapInstructions = GfxFixture;

// Instruction 0x11 creates a bitmap; a bad mode raises an error and leaves the number empty, as
// the store's own create does.
TEST_F(BitmapInstructions, CreateWithBadModeDeletesAndRaises) {
  ASSERT_TRUE(call(0x11, {7, 4, 4, kModeX8R8G8B8}));
  EXPECT_FALSE(call(0x11, {7, 4, 4, 7}));
  EXPECT_THAT(lastError(), HasSubstr("無効なピクセルモード [ 7 ] が指定されています"));
  EXPECT_EQ(engine.bitmaps.view(7), nullptr);
  EXPECT_FALSE(call(0x11, {4096, 1, 1, 1}));
  EXPECT_THAT(lastError(), HasSubstr("無効なビットマップ番号 [ 4096 ] が指定されました"));
}

// 0x13 fills, 0x12 deletes and pushes 1 the first time and 0 after, and 0x0F sets the matte
// colour.
TEST_F(BitmapInstructions, DeleteFillAndMatte) {
  call(0x11, {3, 1, 1, kModeA8R8G8B8});
  ASSERT_TRUE(call(0x13, {3, 0xFF010203}));
  EXPECT_EQ(px32(*engine.bitmaps.view(3)), 0xFF010203u);
  ASSERT_TRUE(call(0x13, {3, 0}));
  EXPECT_EQ(px32(*engine.bitmaps.view(3)), 0u);
  ASSERT_TRUE(call(0x12, {3}));
  EXPECT_EQ(thread.pop(), 1u);
  ASSERT_TRUE(call(0x12, {3}));
  EXPECT_EQ(thread.pop(), 0u);
  EXPECT_FALSE(call(0x13, {3, 5}));
  EXPECT_THAT(
      lastError(),
      HasSubstr("指定されたビットマップエントリ [ 3 ] にはビットマップが登録されていません"));
  ASSERT_TRUE(call(0x0F, {0x00ABCDEF}));
  EXPECT_EQ(engine.bitmaps.matteColour(), 0x00ABCDEFu);
  engine.bitmaps.resetMatteColour();
  EXPECT_EQ(engine.bitmaps.matteColour(), 0u);
}

TEST_F(BitmapInstructions, FromDataReadAndInfo) {
  const uint8_t rgb[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  std::memcpy(stack(0x100), rgb, sizeof rgb);
  // 0x14 builds bitmap 9 from the 18 bytes placed at stack offset 0x100; 0x15 reads them back to
  // 0x200 when given at least 18 bytes.
  ASSERT_TRUE(call(0x14, {9, 3, 2, kModeX8R8G8B8, kStackBase + 0x100}));
  ASSERT_TRUE(call(0x15, {kStackBase + 0x200, 0, 18, 9}));
  EXPECT_EQ(std::memcmp(stack(0x200), rgb, 18), 0);
  EXPECT_FALSE(call(0x15, {kStackBase + 0x200, 0, 17, 9}));
  EXPECT_THAT(lastError(),
              HasSubstr("指定されたイメージの格納先のサイズ [ 17 ] ではイメージを取得できません"));
  EXPECT_FALSE(call(0x15, {kStackBase + 0x200, 0, 18, 10}));
  EXPECT_THAT(lastError(), HasSubstr("指定されたビットマップ [ 10 ] は存在しません"));
  // The claimed size is not trusted: the bytes written must lie inside the area.
  EXPECT_FALSE(call(0x15, {kStackBase + 0xFFF0, 0, 1000, 9}));
  // A source running past its area is refused before anything is read.
  EXPECT_FALSE(call(0x14, {9, 100, 100, kModeX8R8G8B8, kStackBase + 0xFF00}));

  // Instruction 0x16 writes six words for bitmap 9 and pushes 1. The 12 matches its stride of 3
  // pixels × 4 bytes.
  ASSERT_TRUE(call(0x16, {kStackBase + 0x300, 9}));
  EXPECT_EQ(thread.pop(), 1u);
  int32_t info[6];
  std::memcpy(info, stack(0x300), 24);
  EXPECT_EQ(std::vector<int32_t>(info, info + 6), (std::vector<int32_t>{0, 12, 3, 2, 1, 4}));
  std::memset(stack(0x300), 0x55, 24);
  // For a missing bitmap it pushes 0 and zeroes only the first word.
  ASSERT_TRUE(call(0x16, {kStackBase + 0x300, 10}));
  EXPECT_EQ(thread.pop(), 0u);
  std::memcpy(info, stack(0x300), 24);
  EXPECT_EQ(info[0], 0);
  EXPECT_EQ(info[1], 0x55555555) << "only the first value is written";
}

TEST_F(BitmapInstructions, BlitChecksAndMessages) {
  call(0x11, {1, 2, 2, kModeX8R8G8B8});
  call(0x11, {2, 2, 2, kModeGray});
  call(0x13, {1, 0x00112233});
  call(0x11, {3, 2, 2, kModeA8R8G8B8});
  // An X8 source copied onto an A8 target at (1,1) gets alpha 0xFF; the 2×2 source is clipped to
  // that one pixel, and (0,0) is left alone.
  ASSERT_TRUE(call(0x18, {3, 1, 1, 1, 128, 0}));
  EXPECT_EQ(px32(*engine.bitmaps.view(3), 1, 1), 0xFF112233u);
  EXPECT_EQ(px32(*engine.bitmaps.view(3), 0, 0), 0u);
  // An offset that clips away everything still succeeds.
  ASSERT_TRUE(call(0x18, {3, 50, 50, 1, 128, 0})) << "no overlap is not an error";

  struct {
    std::initializer_list<uint32_t> operands;
    const char* message;
  } cases[] = {
      {{4096, 0, 0, 1, 0, 0}, "無効なビットマップ番号 [ 4096 ] が指定されました"},
      {{1, 0, 0, 0xFFFFFFFF, 0, 0}, "無効なビットマップ番号 [ -1 ] が指定されました"},
      {{1, 0, 0, 1, 6, 0}, "無効なエフェクトモード [ 6 ] が指定されました"},
      {{1, 0, 0, 1, 0, 257},
       "無効なエフェクトレベル／トランスペアレンシィ／アディションレベル [ 257 ] が指定されました"},
      {{5, 0, 0, 1, 0, 0}, "指定された出力先ビットマップ [ 5 ] は存在しません"},
      {{1, 0, 0, 5, 0, 0}, "指定された出力元ビットマップ [ 5 ] は存在しません"},
      {{1, 0, 0, 2, 0, 0},
       "出力先ビットマップ [ 1 ] と出力元ビットマップ [ 2 ] "
       "のピクセルモードには互換性がありません"},
  };
  // Each bad operand set fails, and the last error names that case. Gray bitmap 2 cannot be copied
  // onto X8 bitmap 1.
  for (const auto& c : cases) {
    EXPECT_FALSE(call(0x18, c.operands));
    EXPECT_THAT(lastError(), HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace orv
