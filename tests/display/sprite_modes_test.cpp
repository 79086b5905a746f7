// The sprite modes beyond the plain picture: scaled and rotated copies with their morph
// parameters, the two-picture mix, the ripple and the screen mask, composed onto the screen.

#include "display/sprite.h"
#include "display_fixture.h"
#include "effects/maps.h"
#include "effects/transforms.h"
#include "graphics/blitter.h"

namespace orv::test {
namespace {

class SpriteModes : public DisplayFixture {
 protected:
  // A 4 x 4 picture whose pixel (x, y) is 0x00YYXX10-ish, distinct everywhere.
  void gradient(int32_t n, int32_t mode = kModeX8R8G8B8) {
    ASSERT_TRUE(engine.bitmaps.create(n, 4, 4, mode));
    const ImageView* v = engine.bitmaps.view(n);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        const uint32_t c = 0xFF000000u | static_cast<uint32_t>(0x40 * y) << 8 |
                           static_cast<uint32_t>(0x40 * x + 0x10);
        std::memcpy(v->at(x, y), &c, 4);
      }
  }
  uint32_t src(int32_t n, int32_t x, int32_t y) {
    uint32_t c;
    std::memcpy(&c, engine.bitmaps.view(n)->at(x, y), 4);
    return c;
  }
  Sprite& sprite(uint32_t handle) { return *display().resolveSprite(handle); }
  // A transformed copy keeps alpha (mode 2); what its pixel c gives over black with mode 128.
  static uint32_t overBlack(uint32_t c) {
    OwnedImage a, d;
    allocateImage(a, 1, 1, kModeA8R8G8B8);
    allocateImage(d, 1, 1, kModeX8R8G8B8);
    std::memcpy(a.view.pixels, &c, 4);
    blit(d.view, 0, 0, a.view, 128, 0);
    uint32_t out;
    std::memcpy(&out, d.view.pixels, 4);
    return out;
  }
};

TEST_F(SpriteModes, ScaledSpriteDoublesAroundItsAnchor) {
  gradient(1);
  const uint32_t s = newSprite();
  // Anchor (2, 2) scaled by 2 lands at (4, 4) of the copy, which lands at the position.
  ASSERT_TRUE(call(&op_spriteScaled, {s, 100, 50, 1, 2, 2, 0x20000, 0x20000, 0, 0, 128, 0, 0}));
  ASSERT_TRUE(call(&op_showSprite, {s, 1}));
  EXPECT_EQ(sprite(s).imageMode(), Sprite::kScaled);
  EXPECT_EQ(sprite(s).image().width, 8);
  // The copy is the stretch of the picture (with alpha) onto 8 x 8.
  OwnedImage alpha, want;
  ASSERT_TRUE(allocateImage(alpha, 4, 4, kModeA8R8G8B8));
  ASSERT_TRUE(allocateImage(want, 8, 8, kModeA8R8G8B8));
  blit(alpha.view, 0, 0, *engine.bitmaps.view(1), 128, 0);
  stretchRectangle(want.view, {0, 0, 8, 8}, alpha.view, {0, 0, 4, 4}, Filter::Nearest);
  list().composeAll();
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      uint32_t c;
      std::memcpy(&c, want.view.at(x, y), 4);
      ASSERT_EQ(pixel(96 + x, 46 + y), overBlack(c)) << x << "," << y;
    }
  EXPECT_EQ(pixel(96, 46), overBlack(src(1, 0, 0)));
  EXPECT_EQ(pixel(103, 53), overBlack(src(1, 3, 3)));
  EXPECT_EQ(pixel(95, 46), 0u);

  // Morph: step a and b add the whole scale again at value 256.
  ASSERT_TRUE(call(&op_setParameter, {s, 0x81, 0x10000, 0x10000}));
  ASSERT_TRUE(call(&op_setValue, {s, 256}));
  EXPECT_EQ(sprite(s).image().width, 12);
  // Clipping keeps the copy at the picture's size.
  ASSERT_TRUE(call(&op_spriteScaled, {s, 0, 0, 1, 2, 2, 0x30000, 0x30000, 1, 1, 128, 0, 0}));
  EXPECT_EQ(sprite(s).image().width, 4);

  EXPECT_FALSE(call(&op_spriteScaled, {s, 0, 0, 1, 0, 0, 0, 0x10000, 0, 0, 128, 0, 0}));
  EXPECT_NE(lastBoxText().find("無効な伸縮倍率 [ 0 , 65536 ] が指定されました"), std::string::npos);
  EXPECT_FALSE(call(&op_spriteScaled, {s, 0, 0, 1, 0, 0, 0x7FFFFFFF, 0x10000, 0, 0, 128, 0, 0}))
      << "a copy of gigabytes is refused like one of no size";
  EXPECT_EQ(sprite(s).image().width, 4) << "a refused set-up changes nothing";
}

TEST_F(SpriteModes, RotatedSpriteTurnsAboutItsAnchor) {
  gradient(1);
  const uint32_t s = newSprite();
  ASSERT_TRUE(
      call(&op_spriteRotated, {s, 100, 50, 1, 2, 2, 0x10000, 180 * 65536, 0, 0, 128, 0, 0}));
  ASSERT_TRUE(call(&op_showSprite, {s, 1}));
  ASSERT_EQ(sprite(s).image().width, 6);  // 2 * 2 * sqrt 2 rounded up and made even
  list().composeAll();
  // The copy's centre (2.5, 2.5) shows the anchor; half a turn maps column i to 4 - i.
  for (int32_t y = 1; y <= 4; ++y)
    for (int32_t x = 1; x <= 4; ++x)
      ASSERT_EQ(pixel(97 + x, 47 + y), overBlack(src(1, 4 - x, 4 - y))) << x << "," << y;
  EXPECT_EQ(pixel(97, 47), 0u) << "outside the picture the copy is transparent";

  // The angle step eased by the curve of parameter 0x8F: curve 0 is linear in the value.
  ASSERT_TRUE(call(&op_spriteRotated, {s, 100, 50, 1, 2, 2, 0x10000, 0, 0, 0, 128, 0, 0}));
  const std::vector<uint8_t> upright(sprite(s).transformedImage().pixels,
                                     sprite(s).transformedImage().pixels + 6 * 6 * 4);
  ASSERT_TRUE(call(&op_setParameter, {s, 0x81, 0, 360 * 65536}));
  ASSERT_TRUE(call(&op_setValue, {s, 128}));  // half of a whole turn
  ASSERT_TRUE(call(&op_setParameter, {s, 0x8F, 2, 0}));
  ASSERT_TRUE(call(&op_setValue, {s, 256}));  // eased to the end: a whole turn
  EXPECT_TRUE(std::equal(upright.begin(), upright.end(), sprite(s).transformedImage().pixels));

  EXPECT_FALSE(call(&op_spriteRotated, {s, 0, 0, 1, 0, 0, 0, 0, 0, 0, 128, 0, 0}));
  EXPECT_NE(lastBoxText().find("無効な伸縮倍率 [ 0  ] が指定されました"), std::string::npos);
  filledBitmap(5, 1, 4, kModeX8R8G8B8, 0x123456);  // clipped to one column
  EXPECT_FALSE(call(&op_spriteRotated, {s, 0, 0, 5, 0, 0, 0x10000, 0, 0, 1, 128, 0, 0}));
  EXPECT_NE(lastBoxText().find("無効な伸縮倍率 [ 65536  ] が指定されました"), std::string::npos);
  EXPECT_FALSE(call(&op_spriteRotated, {s, 0, 0, 9, 0, 0, 1, 0, 0, 0, 128, 0, 0}));
  EXPECT_NE(lastBoxText().find("無効なビットマップ [ 9 ] が指定されました"), std::string::npos);
  // The morph steps belong to the scaled and rotated modes only.
  ASSERT_TRUE(call(&op_spritePicture, {s, 0, 0, 1, 128, 0, 0}));
  EXPECT_FALSE(call(&op_setParameter, {s, 0x80, 1, 1}));
}

TEST_F(SpriteModes, TwoPictureMix) {
  filledBitmap(1, 8, 8, kModeA8R8G8B8, 0xFFC8C8C8);
  filledBitmap(2, 8, 8, kModeA8R8G8B8, 0xFF000000);
  filledBitmap(3, 9, 8, kModeA8R8G8B8, 0xFF000000);
  const uint32_t s = newSprite();
  EXPECT_FALSE(call(&op_spriteMix, {s, 0, 0, 1, 2, 257, 0, 0, 0}));
  EXPECT_NE(lastBoxText().find("無効な混合比 [ 257 ] が指定されました"), std::string::npos);
  EXPECT_FALSE(call(&op_spriteMix, {s, 0, 0, 1, 2, 0, 300, 0, 0}));
  EXPECT_NE(lastBoxText().find("無効な透明度 [ 300 ] が指定されました"), std::string::npos);
  ASSERT_TRUE(call(&op_spriteMix, {s, 10, 10, 1, 3, 0, 0, 0, 1}));
  EXPECT_EQ(sprite(s).imageMode(), Sprite::kPlain) << "pictures of different sizes: unchanged";
  ASSERT_TRUE(call(&op_spriteMix, {s, 10, 10, 1, 2, 0, 0, 0, 1}));
  ASSERT_TRUE(call(&op_showSprite, {s, 1}));
  list().composeAll();
  EXPECT_EQ(pixel(10, 10), 0x00C7C7C7u);  // (200 * 255) >> 8 over black
  // Level target 1: the level drives the mix ratio, towards the black picture.
  ASSERT_TRUE(call(&op_setLevel, {s, 256}));
  EXPECT_EQ(sprite(s).mixRatio(), 256);
  list().composeAll();
  EXPECT_EQ(pixel(17, 17), 0u);
}

TEST_F(SpriteModes, RippleSprite) {
  gradient(1);
  ASSERT_TRUE(engine.bitmaps.create(2, 4, 4, kModeVectorDistance));
  straightDistanceMap(*engine.bitmaps.view(2), 0);
  ASSERT_TRUE(engine.effects.ripples.registerTable(1, 1, 0, 1, 4));  // all zeros, 16 samples
  ASSERT_TRUE(engine.bitmaps.create(3, 5, 4, kModeVectorDistance));
  const uint32_t s = newSprite();
  struct Case {
    std::vector<int64_t> args;
    const char* message;
  } cases[] = {
      {{s, 0, 0, 9, 2, 4, 1, 256, 0, 0}, "無効なビットマップ [ 9 ] が指定されました"},
      {{s, 0, 0, 1, 9, 4, 1, 256, 0, 0},
       "ベクトル＆ディスタンスマップとして指定されたビットマップ [ 9 ] は無効です"},
      {{s, 0, 0, 1, 3, 4, 1, 256, 0, 0},
       "指定されたビットマップ [ 3 ] "
       "はベクトル＆ディスタンスマップではない、\n\n或いはビットマップ "
       "[ 1 ] とサイズが一致していません"},
      {{s, 0, 0, 1, 2, 0, 1, 256, 0, 0}, "無効なディスタンスの最大値 [ 0 ] が指定されました"},
      {{s, 0, 0, 1, 2, 4, 5, 256, 0, 0}, "指定された波紋 [ 5 ] は登録されていません"},
      {{s, 0, 0, 1, 2, 4, -1, 256, 0, 0}, "指定された波紋 [ -1 ] は登録されていません"},
      {{s, 0, 0, 1, 2, 5, 1, 256, 0, 0},
       "指定された波紋 [ 1 ] はベクトル＆ディスタンスマップ [ 2 ] に適合しません"},
  };
  for (const Case& c : cases) {
    for (int64_t a : c.args) thread.push(static_cast<uint32_t>(a));
    bool raised = false;
    try {
      op_spriteRipple(thread);
    } catch (const ScriptAbort&) {
      raised = true;
    }
    EXPECT_TRUE(raised) << c.message;
    EXPECT_NE(lastBoxText().find(c.message), std::string::npos) << lastBoxText();
  }
  ASSERT_TRUE(call(&op_spriteRipple, {s, 20, 30, 1, 2, 4, 1, 256, 0, 0}));
  ASSERT_TRUE(call(&op_showSprite, {s, 1}));
  list().composeAll();
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      ASSERT_EQ(pixel(20 + x, 30 + y) & 0xFFFFFF, src(1, x, y) & 0xFFFFFF);
  EXPECT_TRUE(call(&op_setParameter, {s, 0x100, 0, 128}));
  EXPECT_FALSE(call(&op_setParameter, {s, 0x100, -100, 128})) << "a start past the table";
}

TEST_F(SpriteModes, ScreenMaskCutsTheSprite) {
  filledBitmap(1, 20, 10, kModeX8R8G8B8, 0x00FF8040);
  ASSERT_TRUE(engine.bitmaps.create(2, 320, 240, kModeGray));
  const ImageView* mask = engine.bitmaps.view(2);
  for (int32_t y = 0; y < 240; ++y) std::memset(mask->row(y), 255, 110);  // left of x = 110
  ASSERT_TRUE(engine.bitmaps.create(3, 20, 10, kModeGray));
  const uint32_t s = shownSprite(1, 100, 100, 2, 256, 0);  // addition: the mask's alpha counts
  EXPECT_FALSE(call(&op_spriteMask, {s, 3}));
  EXPECT_NE(
      lastBoxText().find("ビットマップ [ 3 ] はスクリーンサイズのグレイスケールではありません"),
      std::string::npos);
  ASSERT_TRUE(call(&op_spriteMask, {s, 2}));
  EXPECT_TRUE(sprite(s).screenMaskActive());
  list().composeAll();
  EXPECT_NE(pixel(105, 105), 0u);
  EXPECT_EQ(pixel(115, 105), 0u);
  // Moving the sprite recomputes which part of the mask lies under it.
  ASSERT_TRUE(call(&op_moveTo, {s, 80, 100}));
  list().composeAll();
  EXPECT_NE(pixel(95, 105), 0u);
  ASSERT_TRUE(call(&op_spriteMask, {s, -1}));
  list().composeAll();
  EXPECT_NE(pixel(99, 105), 0u);
}

}  // namespace
}  // namespace orv::test
