// The transform and map instructions on a script thread: operand order, the messages and their
// order, and the new-bitmap instructions when the new bitmap replaces their own source.

#include <gtest/gtest.h>

#include "effects/effects_fixture.h"
#include "graphics/gfx_fixture.h"

namespace orv {
namespace {

using test::px;

// Runs one instruction of the three graphics groups at a time on the fixture's thread and engine,
// using bitmaps that each test makes.
class EffectInstructions : public test::GfxFixture {
 protected:
  // Runs op of the group ($90, $91 or $92); true when no error was raised.
  bool run(uint8_t group, uint8_t op, std::initializer_list<uint32_t> operands) {
    // Operands are pushed in the order listed, so the first in each list is the first pushed.
    for (uint32_t v : operands) thread.push(v);
    // Any group value other than $90 or $91 selects the third table.
    const InstructionGroup& g = group == 0x90   ? graphicsGroup()
                                : group == 0x91 ? graphics2Group()
                                                : graphics3Group();
    try {
      g.dispatch[op](thread);
      return true;
    } catch (const ScriptAbort&) {
      // Reaching here means the instruction raised a script error, and lastError() then holds its
      // text; other exception types propagate out of run.
      return false;
    }
  }
  void expectError(uint8_t group, uint8_t op, std::initializer_list<uint32_t> operands,
                   const std::string& text) {
    EXPECT_FALSE(run(group, op, operands)) << "expected: " << text;
    // The text is matched as a substring, so an expectation may quote just the distinctive part of
    // a message.
    EXPECT_NE(lastError().find(text), std::string::npos) << lastError();
  }
  void make(int32_t n, int32_t w, int32_t h, int32_t mode, uint32_t fill = 0) {
    ASSERT_TRUE(engine.bitmaps.create(n, w, h, mode));
    // A fill of 0 skips the fill call and leaves the bitmap as create made it.
    if (fill) engine.bitmaps.fill(n, fill);
  }
  // Dereferences without a check, so call it only for a bitmap that exists.
  const ImageView& view(int32_t n) { return *engine.bitmaps.view(n); }
};

TEST_F(EffectInstructions, MapGeneratorsCheckTheOutputFirst) {
  make(1, 4, 4, kModeX8R8G8B8);
  make(2, 4, 4, kModeVectorMap);
  make(3, 4, 4, kModeVectorDistance);
  // The operands after the output are zeros, which are an invalid range on their own, yet the
  // message names the missing output, so the output is checked first.
  expectError(0x91, 0x10, {9, 0, 0, 0, 0}, "指定された出力先ビットマップ [ 9 ] は存在しません");
  expectError(0x91, 0x10, {99999, 0, 0, 0, 0}, "[ 99999 ] は存在しません");
  expectError(0x91, 0x10, {1, 0, 0, 0, 0}, "[ 1 ] はベクトルマップではない");
  expectError(0x91, 0x10, {2, 0, 0, 0, 5}, "無効な伸縮範囲 [ 0 , 5 ] が指定されました");
  expectError(0x91, 0x12, {2, 1, 1, 0, 0, 5}, "無効な波紋の周期 [ 0 ] が指定されました");
  expectError(0x91, 0x14, {2, 1, 1, 0, 5},
              "無効な湾曲角度 [ 0 ] 、或いは半径 [ 5 ] が指定されました");
  expectError(0x91, 0x15, {2, 1, 1, 3, 0},
              "無効な湾曲度 [ 3 ] 、或いは半径 [ 0 ] が指定されました");
  expectError(0x92, 0x10, {2, 0, 0, 0, 0}, "はベクトル＆ディスタンスマップではない");
  // 0xFFFFFFFF is reported as -1, because operands are shown as signed values.
  expectError(0x92, 0x10, {3, 0xFFFFFFFF, 0, 0, 0}, "無効な波紋タイプ [ -1 ] が指定されました");
  expectError(0x92, 0x11, {3, 4}, "無効な振動タイプ [ 4 ] が指定されました");
  expectError(0x92, 0x00, {0xFFFFFFFF, 1, 1, 1, 1}, "無効な波紋番号 [ -1 ] が指定されました");
  // A table built from sizes near INT32_MAX cannot be allocated, and the instruction raises an
  // error instead.
  expectError(0x92, 0x00, {2, 0x7FFFFFFF, 1, 0x7FFFFFFF, 1}, "メモリが確保できません");

  ASSERT_TRUE(run(0x91, 0x10, {2, 1, 0, 2, 4}));
  // With map width 4, operand x 1 and width 2, column 3 samples at 16 + 16 * 3 * 2 / 4 = 40
  // sixteenths but sits at 48, so its vector is -8.
  EXPECT_EQ(test::vectorX(view(2), 3, 0), 16 + 16 * 3 * 2 / 4 - 16 * 3);
  ASSERT_TRUE(run(0x92, 0x11, {3, 1}));
  int16_t e[3];
  test::distanceEntry(view(3), 3, 2, e);
  EXPECT_EQ(e[2], 12);
  // Ripple 7 is registered from 2, 100, 3, 2 and gets 48 samples.
  ASSERT_TRUE(run(0x92, 0x00, {7, 2, 100, 3, 2}));
  EXPECT_EQ(engine.effects.ripples.length(7), 48);
  EXPECT_EQ(thread.operandIndex(), 0u) << "none of them pushes a value";
}

TEST_F(EffectInstructions, WarpMessagesInOrder) {
  make(1, 4, 4, kModeX8R8G8B8, 0x112233);
  make(2, 4, 4, kModeX8R8G8B8);
  make(3, 4, 4, kModeVectorMap);
  make(4, 5, 4, kModeVectorMap);
  make(5, 4, 4, kModeA8R8G8B8);
  // The warp's operands are checked in order: target, source, first map and second map, then the
  // level, then the maps' kind and size, and last the pixel modes.
  expectError(0x90, 0x1A, {9, 1, 3, 0xFFFFFFFF, 0, 0},
              "格納先として指定されたビットマップ [ 9 ] は無効です");
  expectError(0x90, 0x1A, {2, 9, 3, 0xFFFFFFFF, 0, 0},
              "参照元として指定されたビットマップ [ 9 ] は無効です");
  expectError(0x90, 0x1A, {2, 1, 9, 0xFFFFFFFF, 0, 0},
              "第一ベクトルマップとして指定されたビットマップ [ 9 ] は無効です");
  expectError(0x90, 0x1A, {2, 1, 3, 9, 0, 0},
              "第二ベクトルマップとして指定されたビットマップ [ 9 ] は無効です");
  expectError(0x90, 0x1A, {2, 1, 3, 0xFFFFFFFF, 257, 0},
              "無効なエフェクトレベル [ 257 ] が指定されました");
  expectError(0x90, 0x1A, {2, 1, 4, 0xFFFFFFFF, 0, 0},
              "第一ベクトルマップとして指定されたビットマップ [ 4 ] はベクトルマップではない、\n\n"
              "若しくは格納先ビットマップ [ 2 ] とサイズが一致していません");
  // 0xFFFFFFFF in the second-map slot passes, but bitmap 1 there is checked and refused because it
  // is not a vector map.
  expectError(0x90, 0x1A, {2, 1, 3, 1, 0, 0},
              "第二ベクトルマップとして指定されたビットマップ [ 1 ]");
  expectError(
      0x90, 0x1A, {2, 5, 3, 0xFFFFFFFF, 0, 0},
      "格納先ビットマップ [ 2 ] と参照元ビットマップ [ 5 ] のピクセルモードが一致していません");
  // Source 1 is a single colour, so wherever a pixel samples, it reads 0x112233.
  ASSERT_TRUE(run(0x90, 0x1A, {2, 1, 3, 0xFFFFFFFF, 0, 1}));
  EXPECT_EQ(px(view(2), 3, 3), 0x112233u);
}

TEST_F(EffectInstructions, TransformMessages) {
  make(1, 4, 4, kModeX8R8G8B8, 0x445566);
  make(2, 4, 4, kModeX8R8G8B8);
  make(3, 4, 4, kModeGray);
  make(4, 3, 4, kModeGray);
  make(5, 4, 4, kModeX1R5G5B5);
  // Masked wipe: numbers, level, existence, mask kind and size; the mode check only on overlap.
  expectError(0x90, 0x19, {2, 0, 0, 1, 4096, 0, 0}, "無効なビットマップ番号 [ 4096 ]");
  expectError(0x90, 0x19, {2, 0, 0, 1, 3, 0, 300}, "[ 300 ] が指定されました");
  expectError(0x90, 0x19, {2, 0, 0, 1, 1, 0, 0}, "[ 1 ] はグレイスケールではありません");
  expectError(0x90, 0x19, {2, 0, 0, 1, 4, 0, 0}, "参照元グレイスケール [ 4 ] はサイズが無効です");
  // Bitmap 5 is X1R5G5B5 and source 1 is X8R8G8B8, yet with 50 as the second operand no mode error
  // is raised, while the same call with 0 is refused.
  EXPECT_TRUE(run(0x90, 0x19, {5, 50, 0, 1, 3, 0, 0}));
  expectError(0x90, 0x19, {5, 0, 0, 1, 3, 0, 0}, "のピクセルモードには互換性がありません");
  ASSERT_TRUE(run(0x90, 0x19, {2, 1, 1, 1, 3, 0, 0}));
  EXPECT_EQ(px(view(2), 1, 1), 0x445566u);
  EXPECT_EQ(px(view(2), 0, 0), 0u);

  expectError(0x90, 0x1B, {2, 1, 2, 0}, "無効なグラデーションタイプ [ 2 ]");
  expectError(0x90, 0x1B, {2, 1, 0, 257}, "無効なエフェクトレベル [ 257 ]");
  expectError(0x90, 0x1B, {2, 5, 0, 1}, "のサイズ又はピクセルモードが一致していません");
  expectError(0x90, 0x1C, {2, 0, 0, 1, 4, 1, 0, 0, 4, 4},
              "無効な出力範囲 [ 1, 4 ] が指定されました");
  expectError(0x90, 0x1C, {2, 0, 0, 4, 4, 1, 0, 0, 1, 4},
              "無効な参照範囲 [ 1, 4 ] が指定されました");
  expectError(0x90, 0x1C, {2, 0, 0, 4, 4, 5, 0, 0, 4, 4}, "のピクセルモードが一致していません");
  expectError(0x90, 0x1D, {2, 1, 0, 0}, "無効な伸縮倍率 [ 0 ] が指定されました");
  expectError(0x90, 0x1D, {2, 5, 65536, 0},
              "ビットマップ [ 2 ] とビットマップ [ 5 ] には互換性がありません");
  // A scale of 65536, one in 16.16 fixed point, copies the source pixel unchanged.
  ASSERT_TRUE(run(0x90, 0x1D, {2, 1, 65536, 0}));
  EXPECT_EQ(px(view(2), 0, 0), 0x445566u);
  expectError(0x90, 0x1E, {9, 0, 0, 1, 0, 0, 1, 1},
              "指定された転送先ビットマップ [ 9 ] は無効です");
  expectError(0x90, 0x1E, {2, 0, 0, 9, 0, 0, 1, 1},
              "指定された転送元ビットマップ [ 9 ] は無効です");
  // Unlike the other transforms, this transfer returns without error when the modes are
  // incompatible.
  EXPECT_TRUE(run(0x90, 0x1E, {2, 0, 0, 5, 0, 0, 4, 4})) << "incompatible modes are silent";
  expectError(0x91, 0x1E, {9, 3, 0, 0}, "指定された対象ビットマップ [ 9 ] は無効です");
  expectError(0x91, 0x1E, {1, 1, 0, 0},
              "指定された参照元ビットマップ [ 1 ] はグレイスケールではありません");
  EXPECT_EQ(thread.operandIndex(), 0u);
}

TEST_F(EffectInstructions, NewBitmapInstructions) {
  make(1, 6, 3, kModeX8R8G8B8, 0x203040);
  expectError(0x90, 0x1F, {2, 9, 0, 0, 2, 2}, "指定された複写元ビットマップ [ 9 ] は無効です");
  expectError(0x90, 0x1F, {2, 1, 0, 0, 0, 2}, "無効な複写範囲 [ 0 , 2 ] が指定されました");
  expectError(0x90, 0x1F, {4096, 1, 0, 0, 2, 2},
              "指定された出力先ビットマップ [ 4096 ] は無効です");
  // A negative width of -5 is reported against the output bitmap rather than as a range.
  expectError(0x90, 0x1F, {2, 1, 0, 0, static_cast<uint32_t>(-5), 2},
              "指定された出力先ビットマップ [ 2 ] は無効です");
  // x = -10: the first ten columns lie outside the source and stay zero.
  ASSERT_TRUE(run(0x90, 0x1F, {2, 1, static_cast<uint32_t>(-10), 1, 12, 2}));
  EXPECT_EQ(px(view(2), 9, 0), 0u);
  // Column 10 of the new bitmap is source column 0.
  EXPECT_EQ(px(view(2), 10, 0), 0x203040u);
  EXPECT_EQ(px(view(2), 11, 1), 0x203040u);
  // The new bitmap may replace its own source.
  ASSERT_TRUE(run(0x90, 0x1F, {1, 1, 2, 1, 3, 2}));
  EXPECT_EQ(view(1).width, 3);
  EXPECT_EQ(px(view(1), 2, 1), 0x203040u);

  make(3, 3, 2, kModeX8R8G8B8, 0x102030);
  make(4, 3, 2, kModeGray);
  expectError(0x91, 0x1C, {5, 9, 65536, 65536, 0}, "指定された参照元ビットマップ [ 9 ] は無効です");
  expectError(0x91, 0x1C, {5, 4, 65536, 65536, 0}, "[ 4 ] はTRUECOLORではありません");
  expectError(0x91, 0x1C, {5, 3, 0x5000, 65536, 0},
              "無効なストレッチレート [ 20480 , 65536 ] は無効です");
  expectError(0x91, 0x1C, {-1u, 3, 65536, 65536, 0},
              "指定された格納先ビットマップ [ -1 ] は無効です");
  // Bitmap 3 is 3x2, and the rates 0x8000 and 0x20000 are a half and two in 65536ths, so the width
  // 3 * 0.5 = 1.5 truncates to 1 and the height 2 * 2 = 4.
  ASSERT_TRUE(run(0x91, 0x1C, {3, 3, 0x8000, 0x20000, 1}));
  EXPECT_EQ(view(3).width, 1);
  EXPECT_EQ(view(3).height, 4);

  expectError(0x92, 0x18, {5, 9}, "生成元に指定されたビットマップ [ 9 ] は無効です");
  expectError(0x92, 0x18, {5000, 1}, "格納先に指定されたビットマップ [ 5000 ] は無効です");
  ASSERT_TRUE(run(0x92, 0x18, {1, 1}));
  EXPECT_EQ(view(1).mode, kModeGray);
  // Gray from 0x203040 weights green by 151, red by 77 and blue by 28, which sum to 256: (7248 +
  // 2464 + 1792) >> 8 = 44.
  EXPECT_EQ(px(view(1), 0, 1), (151u * 0x30 + 77u * 0x20 + 28u * 0x40) >> 8);

  // Unlike the other instructions here, $92 $19 pushes a result, which is 0 for bitmap 3.
  ASSERT_TRUE(run(0x92, 0x19, {3}));
  EXPECT_EQ(thread.pop(), 0u) << "a mode-1 bitmap is not inverted";
  ASSERT_TRUE(run(0x92, 0x19, {1}));
  EXPECT_EQ(thread.pop(), 1u);
  // On the gray bitmap it pushes 1 and inverts each value: 255 - 44 = 211.
  EXPECT_EQ(px(view(1), 0, 1), 255 - ((151u * 0x30 + 77u * 0x20 + 28u * 0x40) >> 8));
}

}  // namespace
}  // namespace orv
