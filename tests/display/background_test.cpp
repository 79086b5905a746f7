// The background's types, transitions and instructions on a 320 x 240 screen.

#include "display/background.h"

#include "display_fixture.h"
#include "effects/maps.h"
#include "effects/transforms.h"
#include "graphics/blitter.h"

namespace orv::test {
namespace {

class BackgroundTest : public DisplayFixture {
 protected:
  BackgroundTest() {
    filledBitmap(1, 320, 240, kModeX8R8G8B8, 0x00204080);
    filledBitmap(2, 320, 240, kModeX8R8G8B8, 0x00C0A060);
    filledBitmap(3, 320, 240, kModeX8R8G8B8, 0x00101010);
    filledBitmap(4, 320, 240, kModeX8R8G8B8, 0x00F0F0F0);
    filledBitmap(9, 100, 100, kModeX8R8G8B8, 0x00FF0000);
    EXPECT_TRUE(call(&op_backgroundShow, {1, 1}));
  }
  Background& bg() { return display().background(); }
  uint32_t composed(int32_t x, int32_t y) {
    list().composeAll();
    return pixel(x, y);
  }
  void expectError(int (*op)(ScriptThread&), std::initializer_list<int64_t> args,
                   const char* message) {
    EXPECT_FALSE(call(op, args)) << message;
    EXPECT_NE(lastBoxText().find(message), std::string::npos) << lastBoxText();
  }
};

TEST_F(BackgroundTest, PlainPictureAndThePictureSwitch) {
  EXPECT_EQ(composed(5, 5), 0u);
  ASSERT_TRUE(call(&op_backgroundPicture, {1}));
  EXPECT_EQ(composed(5, 5), 0x00204080u);
  ASSERT_TRUE(call(&op_backgroundShow, {1, 0}));
  EXPECT_EQ(composed(5, 5), 0u) << "the switch off fills black even with a picture";
  ASSERT_TRUE(call(&op_backgroundShow, {1, 1}));
  expectError(&op_backgroundPicture, {9},
              "指定されたビットマップ [ 9 ] は存在しないか、背景には使用できません");
  EXPECT_EQ(composed(5, 5), 0x00204080u) << "the type did not change: its picture stays";
  // A reloaded picture (another generation) is not drawn.
  ASSERT_TRUE(call(&op_backgroundPicture, {1}));
  filledBitmap(1, 320, 240, kModeX8R8G8B8, 0x00FFFFFF);
  EXPECT_EQ(composed(5, 5), 0u);
}

TEST_F(BackgroundTest, CrossfadeAndPlane) {
  ASSERT_TRUE(call(&op_backgroundCrossfade, {1, Background::kBlack, 0}));
  EXPECT_EQ(composed(5, 5), 0x00204080u) << "mode 192 at level 0 is a copy";
  ASSERT_TRUE(call(&op_setLevel, {0, 256}));
  EXPECT_EQ(composed(5, 5), 0u);
  ASSERT_TRUE(call(&op_backgroundCrossfade, {1, 2, 0}));
  EXPECT_EQ(composed(5, 5), 0x00204080u);
  ASSERT_TRUE(call(&op_setLevel, {0, 256}));
  EXPECT_EQ(composed(5, 5), 0x00C0A060u) << "at 256 only B shows";
  expectError(&op_backgroundCrossfade, {1, 9, 0},
              "指定されたビットマップ [ 1 , 9 ] のいずれかは存在しないか、背景には使用できません");

  ASSERT_TRUE(call(&op_backgroundPlane, {1, 2, 3, 4, 320, 240}));
  EXPECT_EQ(composed(0, 0), 0x00F0F0F0u) << "the view (W, H) shows only the bottom-right quadrant";
  EXPECT_EQ(pixel(319, 239), 0x00F0F0F0u);
  ASSERT_TRUE(call(&op_moveTo, {0, 300, 0}));
  EXPECT_EQ(composed(10, 0), 0x00204080u);
  EXPECT_EQ(pixel(30, 0), 0x00C0A060u);
  ASSERT_TRUE(call(&op_moveTo, {0, 400, 0}));  // outside the plane: ignored
  EXPECT_EQ(composed(30, 0), 0x00C0A060u);
  expectError(&op_backgroundPlane, {1, 2, 3, 4, 321, 0},
              "背景（Sモード）に対して無効な表示座標 [ 321 , 0 ] が指定されました");
}

TEST_F(BackgroundTest, RuleTransition) {
  ASSERT_TRUE(engine.bitmaps.create(5, 320, 240, kModeGray));
  const ImageView* rule = engine.bitmaps.view(5);
  for (int32_t y = 0; y < 240; ++y) std::memset(rule->row(y), 255, 160);  // left half 255
  ASSERT_TRUE(call(&op_backgroundRule, {0, 0, 1, 0, 0, 2, 5, 0, 0}));
  EXPECT_EQ(composed(10, 10), 0x00204080u) << "level 0: all of A";
  EXPECT_EQ(pixel(300, 10), 0x00204080u);
  ASSERT_TRUE(call(&op_setLevel, {0, 256}));
  EXPECT_EQ(composed(10, 10), 0x00C0A060u) << "level 256: none of A";
  ASSERT_TRUE(call(&op_setLevel, {0, 200}));
  EXPECT_EQ(composed(300, 10), 0x00C0A060u) << "low rule values give way first";
  EXPECT_NE(pixel(10, 10), 0x00C0A060u);
  // Without a rule over white: A with mode 193.
  ASSERT_TRUE(call(&op_backgroundRule, {0, 0, 1, 0, 0, Background::kWhite, -1, 0, 256}));
  EXPECT_EQ(composed(10, 10), 0x00FFFFFFu);
  expectError(&op_backgroundRule, {0, 0, 1, 0, 0, 2, 1, 0, 0},
              "指定されたビットマップ [ 1 ] はグレイスケールではありません");
  ASSERT_TRUE(engine.bitmaps.create(6, 20, 20, kModeGray));
  expectError(&op_backgroundRule, {0, 0, 1, 0, 0, 2, 6, 0, 0},
              "指定されたグレイスケールビットマップ [ 6 ] は相応しくありません");
  expectError(&op_backgroundRule, {0, 0, 8, 0, 0, 2, 5, 0, 0},
              "指定されたビットマップ [ 8 ] は存在しません");
}

// A rule frame over a picture is the copy of the picture under at its place followed by the
// wipe at the new picture's place, whether both are at one place (drawn in one pass) or not.
TEST_F(BackgroundTest, RuleFrameOverAPictureIsCopyThenWipe) {
  uint32_t seed = 7;
  for (int32_t n : {10, 11, 12}) {
    ASSERT_TRUE(engine.bitmaps.create(n, 320, 240, n == 12 ? kModeGray : kModeX8R8G8B8));
    const ImageView* v = engine.bitmaps.view(n);
    for (int32_t y = 0; y < v->height; ++y)
      for (int32_t x = 0; x < v->width * v->bpp; ++x) {
        seed = seed * 1103515245u + 12345;
        // The rule a ramp with noise, so that runs leave, copy and blend.
        v->row(y)[x] = static_cast<uint8_t>(n == 12 ? x + y + (seed >> 29) : seed >> 16);
      }
  }
  const ImageView& screen = engine.surface.view();
  const int32_t places[][4] = {{0, 0, 0, 0}, {6, -4, 6, -4}, {6, -4, 0, 0}};
  for (const auto& at : places)
    for (int32_t level : {0, 90, 256}) {
      ASSERT_TRUE(call(&op_backgroundRule, {at[0], at[1], 10, at[2], at[3], 11, 12, 2, level}));
      OwnedImage want;
      ASSERT_TRUE(allocateImage(want, screen.width, screen.height, screen.mode));
      for (int32_t y = 0; y < screen.height; ++y)
        std::memcpy(want.view.row(y), screen.row(y), static_cast<size_t>(screen.width) * 4);
      blit(want.view, at[2], at[3], *engine.bitmaps.view(11), 128, 0);
      maskedWipe(want.view, at[0], at[1], *engine.bitmaps.view(10), *engine.bitmaps.view(12), 2,
                 level);
      list().composeAll();
      for (int32_t y = 0; y < screen.height; ++y)
        ASSERT_EQ(
            std::memcmp(want.view.row(y), screen.row(y), static_cast<size_t>(screen.width) * 4), 0)
            << "at " << at[0] << ", " << at[1] << " level " << level << " row " << y;
    }
}

TEST_F(BackgroundTest, FramesFollowTheLevel) {
  const uint32_t frames = 0x400;
  int32_t list3[3] = {1, 2, 3};
  std::memcpy(thread.access(frames, 12), list3, 12);
  ASSERT_TRUE(call(&op_backgroundFrames, {3, frames, 1}));
  EXPECT_EQ(composed(5, 5), 0x00C0A060u);
  ASSERT_TRUE(call(&op_setLevel, {0, 5}));
  EXPECT_EQ(composed(5, 5), 0u) << "an index past the count draws nothing";
  list3[1] = 9;
  std::memcpy(thread.access(frames, 12), list3, 12);
  expectError(&op_backgroundFrames, {3, frames, 0},
              "指定されたビットマップ [ 1 , 9 , 3 ] の中に無効もしくは背景として表示できないものが"
              "含まれています");
  expectError(&op_backgroundFrames, {1, frames, 0}, "無効なビットマップ数 [ 1 ] が指定されました");
  // Switching from frames to a plain picture that cannot be used: black, the new type stays.
  expectError(&op_backgroundPicture, {9}, "背景には使用できません");
  EXPECT_EQ(bg().type(), 1);
  EXPECT_EQ(composed(5, 5), 0u);
}

TEST_F(BackgroundTest, WholeScreenTypes) {
  // Identity settings of each type give the picture back.
  ASSERT_TRUE(engine.bitmaps.create(7, 320, 240, kModeVectorMap));
  ASSERT_TRUE(call(&op_backgroundWarp, {1, 7, -1, 256, 0}));
  EXPECT_EQ(composed(100, 100), 0x00204080u);
  ASSERT_TRUE(call(&op_backgroundGradation, {1, 1, 20}));
  // A window of 41: each lane (41 * v * 1598) >> 16, one below v.
  EXPECT_EQ(composed(100, 100), 0x001F3F7Fu);
  ASSERT_TRUE(call(&op_backgroundRotation, {1, 0x10000, 0}));
  EXPECT_EQ(composed(100, 100), 0x00204080u);
  ASSERT_TRUE(call(&op_backgroundMosaic, {2, Background::kBlack, 0, 0, 0}));
  EXPECT_EQ(composed(100, 100), 0x00C0A060u);
  ASSERT_TRUE(call(&op_backgroundMosaic, {2, 1, 0, 256, 1}));
  EXPECT_EQ(composed(100, 100), 0x00204080u) << "linked at 256: the back picture only";
  ASSERT_TRUE(call(&op_backgroundZoom, {9, 10, 10, 50, 50}));
  EXPECT_EQ(composed(100, 100), 0x00FF0000u);
  EXPECT_EQ(call(&op_setParameter, {0, 0x102, 0, 1}), false) << "target width below 2";
  ASSERT_TRUE(engine.bitmaps.create(8, 320, 240, kModeVectorDistance));
  ASSERT_TRUE(engine.effects.ripples.registerTable(0, 1, 100, 1, 2));
  ASSERT_TRUE(call(&op_backgroundRipple, {1, 8, 2, 0, 256}));
  EXPECT_EQ(composed(100, 100), 0x00204080u) << "a map of zero directions moves nothing";

  // A map enlarged after it was set is not read past its old size: the type draws nothing.
  ASSERT_TRUE(call(&op_backgroundWarp, {1, 7, -1, 256, 1}));
  ASSERT_TRUE(engine.bitmaps.create(7, 10, 10, kModeVectorMap));
  EXPECT_EQ(composed(100, 100), 0u);

  expectError(&op_backgroundWarp, {9, 7, -1, 0, 0},
              "指定されたビットマップ [ 9 ] はスクリーンサイズと一致していません");
  expectError(&op_backgroundWarp, {1, 1, -1, 0, 0}, "はベクトルマップではない");
  expectError(&op_backgroundGradation, {1, 2, 0},
              "無効なグラデーションタイプ [ 2 ] が指定されました");
  expectError(&op_backgroundRipple, {1, 8, 0, 0, 0}, "無効なディスタンスの最大値 [ 0 ]");
  expectError(&op_backgroundRipple, {1, 8, 2, 5, 0}, "指定された波紋 [ 5 ] は登録されていません");
  expectError(&op_backgroundRipple, {1, 8, 3, 0, 0}, "に適合しません");
  expectError(&op_backgroundZoom, {1, 0, 0, 1, 5}, "無効な参照範囲 [ 1 , 5 ] が指定されました");
  expectError(&op_backgroundRotation, {1, 0, 0}, "無効な伸縮倍率 [ 0 ] が指定されました");
  expectError(&op_backgroundMosaic, {1, 9, 0, 0, 0}, "指定された裏側ビットマップ [ 9 ]");
  expectError(&op_backgroundMosaic, {1, 2, 1, 0, 0}, "無効なスタイル [ 1 ] が指定されました");
  expectError(&op_backgroundMosaic, {1, 2, 0, 0, 2}, "無効な連動状態 [ 2 ] が指定されました");
}

}  // namespace
}  // namespace orv::test
