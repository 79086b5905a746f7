// The font, ruby and text-to-bitmap instructions: results, settings and every error they report.

#include "text_fixture.h"

namespace orv::test {
namespace {

using TextOpsTest = TextFixture;

// Each case pushes its operands, calls the handler straight from its group's dispatch table and
// catches ScriptAbort; the error text then only has to contain the case's message, so extra words
// around it are allowed.
TEST_F(TextOpsTest, BadOperandsGetTheirMessages) {
  // Bitmap 1 exists, so cases naming it get past the bitmap check and fail on a later operand,
  // while bitmap 9 is never created and must be refused.
  ASSERT_TRUE(engine.bitmaps.create(1, 64, 32, kModeA8R8G8B8));
  const uint32_t s = text(0x40, "あ");
  struct Case {
    const InstructionGroup& group;
    uint8_t op;
    std::vector<uint32_t> operands;
    const char* message;
  };
  // Operands of 0xFFFFFFFF are reported as -1 in the messages, so these handlers read them as
  // signed.
  const Case cases[] = {
      {graphicsGroup(), 0x0D, {3}, "無効なアンチエイリアスレベル [ 3 ]"},
      {graphicsGroup(), 0x0E, {2, 16, 100, 0, 64}, "無効なフォント番号 [ 2 ]"},
      {graphicsGroup(), 0x0E, {0, 3, 100, 0, 64}, "無効なフォントサイズ [ 3 ]"},
      {graphicsGroup(), 0x0E, {0, 16, 201, 0, 64}, "無効なフォント幅 [ 201 ]"},
      {graphicsGroup(), 0x0E, {0, 16, 100, 0, 1}, "無効なキャッシュ量 [ 1 ]"},
      {graphicsGroup(), 0x9D, {0, 0xFFFFFFFF, 0}, "無効な座標 [ 0 , -1 ]"},
      {graphicsGroup(), 0x9D, {0, 0, 257}, "無効な濃度 [ 257 ]"},
      {graphics2Group(), 0x98, {50, 10, 0, 24, 0, 0}, "無効な読み仮名のサイズレート [ 24 ]"},
      {graphics2Group(), 0x98, {50, 10, 0, 40, 0xFFFFFFFF, 0}, "余白サイズ [ -1 ]"},
      {graphics3Group(),
       0x1C,
       {4096, 0, 0, s, 0, 16, 100, 0, 0, 0},
       "無効なビットマップ番号 [ 4096 ]"},
      {graphics3Group(), 0x1C, {1, 0, 0, s, 5, 16, 100, 0, 0, 0}, "無効なフォント番号 [ 5 ]"},
      {graphics3Group(),
       0x1C,
       {9, 0, 0, s, 0, 16, 100, 0, 0, 0},
       "ビットマップ [ 9 ] は存在しません"},
      {graphics3Group(),
       0x1C,
       {1, 0, 0, s, 0, 201, 100, 0, 0, 0},
       "フォントサイズ [ 201 ] は無効です"},
      {graphics3Group(), 0x1D, {1, 0, 0, s, 0, 16, 10, 0, 0, 0, 0}, "フォント幅 [ 10 ] は無効です"},
      {graphics3Group(), 0x1E, {1, 0, 0, s, 0, 7, 0, 0, 0}, "フォントサイズ [ 7 ] は無効です"},
      {graphics3Group(), 0x1C, {1, 0, 0, 0, 0, 16, 100, 0, 0, 0}, "NULLポインタ"},
      {graphics2Group(), 0x9C, {1, 0, 0, s, 0, 0, 0, 16, 100, 0, 0, 1, 0, 0}, ""},
      {graphics2Group(),
       0x9D,
       {1, 0, 0, s, 0, 0, 0, 4, 300, 0, 0, 1, 0, 0, 0},
       "フォント幅 [ 300 ]"},
  };
  for (const Case& c : cases) {
    for (uint32_t v : c.operands) thread.push(v);
    bool ok = true;
    try {
      c.group.dispatch[c.op](thread);
    } catch (const ScriptAbort&) {
      ok = false;
    }
    // An empty message marks a case that must succeed; it leaves one result on the stack, popped
    // so the next case starts at the same depth.
    if (*c.message == 0) {
      EXPECT_TRUE(ok) << lastError();
      thread.pop();
      continue;
    }
    EXPECT_FALSE(ok) << c.message;
    EXPECT_NE(lastError().find(c.message), std::string::npos) << lastError();
  }
}

TEST_F(TextOpsTest, SettingsInstructions) {
  EXPECT_TRUE(run(graphicsGroup(), 0x0D, {2}));
  EXPECT_EQ(ts().antiAliasLevel, 2);
  // The cache count 5 is read back by face, size 20, width 50 and the bold flag, the same keys the
  // call set.
  EXPECT_TRUE(run(graphicsGroup(), 0x0E, {1, 20, 50, 1, 5}));
  EXPECT_EQ(ts().cacheCountFor(ts().faceName(1), 20, 50, true), 5);
  EXPECT_TRUE(run(graphicsGroup(), 0x9C, {1}));
  // An operand of 64 reads back as a level of 192, so the stored level differs from the operand
  // itself.
  EXPECT_TRUE(run(graphicsGroup(), 0x9D, {10, 20, 64}));
  EXPECT_EQ(ts().shadow.level, 192);
  // An x of 101 leaves the x percent and the level as they were, yet the call still succeeds.
  EXPECT_TRUE(run(graphicsGroup(), 0x9D, {101, 20, 0}));  // ignored without a message
  EXPECT_EQ(ts().shadow.xPercent, 10);
  EXPECT_EQ(ts().shadow.level, 192);
  // The first operand 120 reads back as 12 delay ticks.
  EXPECT_TRUE(run(graphics2Group(), 0x98, {120, 8, 3, 50, 2, 1}));
  EXPECT_EQ(ts().display.delayTicks, 12);
  EXPECT_EQ(ts().display.fadeLength, 8);
  EXPECT_TRUE(ts().display.hangingIndent);
}

// Instruction 0x94 adds or removes a dictionary entry; 0x95 writes the entries found in a sentence
// as base, backslash, reading and line feed, and pushes how many it wrote.
TEST_F(TextOpsTest, RubyDictionaryAndSearch) {
  const uint32_t kanji = text(0x40, "漢字"), reading = text(0x50, "かんじ");
  const uint32_t ji = text(0x60, "字"), jiReading = text(0x68, "じ");
  EXPECT_TRUE(run(graphics2Group(), 0x94, {kanji, reading}));
  EXPECT_TRUE(run(graphics2Group(), 0x94, {ji, jiReading}));
  const uint32_t empty = text(0x70, "");
  EXPECT_TRUE(run(graphics2Group(), 0x94, {empty, reading}));  // an empty base is not kept
  EXPECT_EQ(ts().ruby.entries().size(), 2u);
  const uint32_t sentence = text(0x80, "漢字と字");
  // 0x10000100 is the stack memory that stack(0x100) reads below.
  EXPECT_TRUE(run(graphics2Group(), 0x95, {0x10000100, sentence}));
  EXPECT_EQ(thread.pop(), 2u);
  // 字 occurs twice in the sentence but its entry is written once.
  EXPECT_EQ(cp932ToUtf8(reinterpret_cast<const char*>(stack(0x100))), "漢字\\かんじ\n字\\じ\n");
  // Lines that would not fit what is left of the area are not written.
  const uint32_t nearEnd = kStackBase + 0x10000 - 16;
  EXPECT_TRUE(run(graphics2Group(), 0x95, {nearEnd, sentence}));
  EXPECT_EQ(thread.pop(), 1u);
  EXPECT_EQ(cp932ToUtf8(reinterpret_cast<const char*>(stack(0x10000 - 16))), "漢字\\かんじ\n");
  // A null reading removes the entry for 字; null for both operands then empties the dictionary.
  EXPECT_TRUE(run(graphics2Group(), 0x94, {ji, 0}));
  EXPECT_EQ(ts().ruby.entries().size(), 1u);
  EXPECT_TRUE(run(graphics2Group(), 0x94, {0, 0}));
  EXPECT_TRUE(ts().ruby.empty());
}

TEST_F(TextOpsTest, TextIntoBitmapsReportsItsMeasures) {
  ASSERT_TRUE(engine.bitmaps.create(1, 80, 64, kModeX1R5G5B5));
  const uint32_t s = text(0x40, "あいうえおか");
  EXPECT_TRUE(run(graphics3Group(), 0x1C, {1, 0, 0, s, 0, 16, 100, 0, 0, 0xFFFFFF}));
  // 96 is six characters of 16 pixels; on the 80-pixel bitmap the next call reports two lines.
  EXPECT_EQ(thread.pop(), 96u);
  EXPECT_TRUE(run(graphics3Group(), 0x1D, {1, 0, 0, s, 0, 16, 100, 0, 0, 0xFFFFFF, 0}));
  EXPECT_EQ(thread.pop(), 2u);
  EXPECT_TRUE(run(graphics3Group(), 0x1E, {1, 0, 0, s, 0, 16, 0, 2, 0xFFFFFF}));
  // 108 is 6 × 18, eighteen pixels a character with this call's operands.
  EXPECT_EQ(thread.pop(), 6u * 18);
  EXPECT_TRUE(run(graphics2Group(), 0x9C, {1, 0, 0, s, 0, 0, 0, 16, 100, 0, 0, 1, 25, 0xFFFFFF}));
  EXPECT_EQ(thread.pop(), 2u);
  // Something was drawn, and only in the bitmap.
  const ImageView& v = *engine.bitmaps.view(1);
  // X1R5G5B5 pixels are 16 bits, so any nonzero halfword counts as ink.
  int ink = 0;
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) ink += *reinterpret_cast<uint16_t*>(v.at(x, y)) != 0;
  EXPECT_GT(ink, 100);
  // Text far outside the bitmap, and text longer than any buffer, draw nothing and do not fail.
  std::string longText(0x8000, 'x');
  const uint32_t big = bytes(0x1000, longText);
  // Coordinates near the largest signed 32-bit value put the text far off the bitmap, yet the
  // measure is still returned.
  EXPECT_TRUE(run(graphics3Group(), 0x1D,
                  {1, 0x7FFFFFF0, 0x7FFFFFF0, big, 0, 16, 100, 0, 1, 0xFFFFFF, 800}));
  EXPECT_GT(thread.pop(), 1000u);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// The dump is drawn at (4, 2) in bitmap 1 from 20 bytes at size 12; 20 bytes need two rows, one of
// 16 and one of 4.
TEST_F(TextOpsTest, MemoryDumpDrawsOneRowPerSixteenBytes) {
  ASSERT_TRUE(engine.bitmaps.create(1, 400, 60, kModeA8R8G8B8));
  for (int i = 0; i < 20; ++i) *stack(0x40 + i) = static_cast<uint8_t>(i * 13);
  EXPECT_TRUE(run(baseGroup(), 0x7D, {1, 4, 2, kStackBase + 0x40, 20, 12, 0xFFFFFF}));
  const ImageView& v = *engine.bitmaps.view(1);
  auto rowsWithGround = [&](int32_t y0, int32_t y1) {
    int n = 0;
    // Byte 3 of an A8R8G8B8 pixel is alpha, so only the translucent ground or ink counts.
    for (int32_t y = y0; y < y1; ++y) n += v.at(4, y)[3] != 0;
    return n;
  };
  // Two rows of 12 pixels on their translucent ground, 27 sizes wide; nothing below.
  EXPECT_EQ(rowsWithGround(2, 26), 24);
  EXPECT_EQ(rowsWithGround(26, 60), 0);
  // The ground is 27 × 12 = 324 pixels wide from x = 4: column 327 is covered, 328 is not.
  EXPECT_NE(v.at(4 + 27 * 12 - 1, 2)[3], 0);
  EXPECT_EQ(v.at(4 + 27 * 12, 2)[3], 0);
  // The font size is checked by the font code; the data by its area.
  EXPECT_FALSE(run(baseGroup(), 0x7D, {1, 0, 0, kStackBase + 0x40, 20, 300, 0}));
  EXPECT_NE(lastError().find("指定されたフォントサイズ [ 300 ] は無効です"), std::string::npos);
  // Sixteen bytes starting 8 before the end of the checked area reach past it, so the call fails.
  EXPECT_FALSE(run(baseGroup(), 0x7D, {1, 0, 0, kStackBase + 0x10000 - 8, 16, 12, 0}));
}

}  // namespace
}  // namespace orv::test
