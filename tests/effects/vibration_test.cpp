// The screen vibration: its motion per frame, decay and random points, the operand checks,
// the picture shown at the offsets, and the wait's end by count, by input and while skipping.

#include "effects/vibration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/gfx_fixture.h"

namespace orv {
namespace {

// Runs the motion for the given number of frames, starting each step from offsets of zero, and
// collects x. It expects y to stay 0 on every step, so it only suits a motion that never moves
// vertically.
std::vector<int32_t> cycleX(VibrationMotion& m, int frames) {
  std::vector<int32_t> xs;
  for (int i = 0; i < frames; ++i) {
    int32_t x = 0, y = 0;
    m.step(x, y);
    EXPECT_EQ(y, 0);
    xs.push_back(x);
  }
  return xs;
}

TEST(VibrationMotion, SwingsOutAndBackOncePerCycle) {
  VibrationParams p{0, 8, 10, 2, 0, 60, false};
  VibrationMotion m(p, [] { return 0u; });
  // 60 frames a second at 10 cycles a second gives 6 steps per cycle.
  EXPECT_EQ(m.framesPerCycle(), 6);
  // 16384 is 4 × 4096: the 8 operand split into 4 pixels on each side, in 1/4096 pixel units.
  EXPECT_EQ(m.amplitude(), 16384);  // 4 pixels either way
  // Step 10922: 0 -> A -> 0 -> -A -> 0 in six frames, in 1/4096 pixel shifted to pixels.
  EXPECT_EQ(cycleX(m, 6), (std::vector<int32_t>{2, 2, 0, -3, -3, -1}));
  EXPECT_FALSE(m.ended());
  EXPECT_EQ(cycleX(m, 6), (std::vector<int32_t>{2, 2, 0, -3, -3, -1}));
  // The fourth operand is 2, so the motion ends only after the second full cycle of 6 steps.
  EXPECT_TRUE(m.ended());
}

TEST(VibrationMotion, DecayAndRandomPoints) {
  VibrationParams p{2, 8, 10, 3, 50, 60, false};
  VibrationMotion m(p, [] { return 0u; });
  cycleX(m, 0);
  int32_t x, y;
  for (int i = 0; i < 6; ++i) m.step(x, y);
  // With 50 in the fifth operand, the amplitude halves at each cycle boundary: 16384, then 8192,
  // then 4096.
  EXPECT_EQ(m.amplitude(), 8192) << "halved after the first cycle";
  for (int i = 0; i < 6; ++i) m.step(x, y);
  EXPECT_EQ(m.amplitude(), 4096);

  uint32_t seed = 7;
  VibrationParams r{3, 20, 5, 8, 10, 60, false};
  // A linear congruential generator whose top bits are kept by the shift of 17, so each draw is a
  // 15-bit value from 0 to 32767.
  VibrationMotion random(r, [&] { return (seed = seed * 69069 + 1) >> 17; });
  while (!random.ended()) {
    random.step(x, y);
    // A size of 20 allows at most 10 pixels either way on each axis, whatever the draws are.
    ASSERT_LE(std::abs(x), 10);
    ASSERT_LE(std::abs(y), 10);
  }
  // Extreme operands stay defined.
  VibrationParams wild{3, -1, 1, 3, -2000000000, 1000, false};
  // 0x7FFF is the largest 15-bit draw. Together with the negative size and decay, the loop still
  // has to reach ended() after its three cycles.
  VibrationMotion w(wild, [] { return 0x7FFFu; });
  while (!w.ended()) w.step(x, y);
}

// Pushes the operands onto the fixture's thread in the listed order and dispatches extension
// instruction 0x08. It counts as started only when that returns kWaitInstalled, and a ScriptAbort
// counts as a rejected start.
class VibrationWait : public test::GfxFixture {
 protected:
  bool start(std::initializer_list<uint32_t> operands) {
    for (uint32_t v : operands) thread.push(v);
    try {
      return extensionGroup().dispatch[0x08](thread) == kWaitInstalled;
    } catch (const ScriptAbort&) {
      return false;
    }
  }
  // Polls once a frame with the clock moving 16 ms; the number of polls until the wait ended.
  int pollsUntilDone(int limit = 1000) {
    for (int i = 1; i <= limit; ++i) {
      // Returns the 1-based poll on which pollWait reported 1; the clock moves only after a poll
      // that has not ended. It returns -1 if the limit runs out first.
      if (thread.pollWait() == 1) return i;
      backend.clock.advance(16);
    }
    return -1;
  }
};

TEST_F(VibrationWait, OperandChecksInOrder) {
  struct Case {
    std::initializer_list<uint32_t> operands;
    const char* message;
  };
  // Each case breaks only one operand, so its message shows which check rejected it. 0xFFFFFFFF is
  // reported as -1, so the operand is read as signed.
  const Case cases[] = {
      {{4, 8, 10, 3, 0, 60, 0}, "無効な振動パターン [ 4 ] が指定されました"},
      {{0xFFFFFFFF, 8, 10, 3, 0, 60, 0}, "無効な振動パターン [ -1 ] が指定されました"},
      {{0, 8, 0, 3, 0, 60, 0}, "無効な周波数 [ 0 ] が指定されました"},
      {{0, 8, 10, 0, 0, 60, 0}, "無効な繰り返し回数 [ 0 ] が指定されました"},
      {{0, 8, 10, 3, 0, 0, 0}, "無効なフレームレート [ 0 ] が指定されました"},
      {{0, 8, 10, 3, 0, 5, 0}, "フレームレートは周波数より高くなければなりません"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(start(c.operands)) << c.message;
    EXPECT_NE(lastError().find(c.message), std::string::npos) << lastError();
  }
  // No rejected start may keep the presentation taken.
  EXPECT_TRUE(engine.surface.presentationFree());
}

TEST_F(VibrationWait, EndsAfterItsCyclesAndFreesThePresentation) {
  // Installing the wait takes the presentation until the wait ends.
  ASSERT_TRUE(start({0, 8, 10, 3, 50, 60, 0}));
  EXPECT_FALSE(engine.surface.presentationFree());
  // 3 cycles of 6 steps, one step per 16 ms poll.
  EXPECT_EQ(pollsUntilDone(), 18);
  EXPECT_TRUE(engine.surface.presentationFree());
}

TEST_F(VibrationWait, ShowsTheScreenAtItsOffsetsAndEndsUnshifted) {
  MainWindow& window = *engine.surface.window();
  // Presenting needs a real window; its 800×600 size matches the corner checked at (799, 599).
  if (!window.exists()) {
    ASSERT_TRUE(window.create("vibration", 800, 600));
  }
  // Keeps a copy of each presented frame so that the test can read what was shown.
  engine.surface.keepPresentedCopy(true);
  const ImageView& screen = engine.surface.view();
  const ImageView& shown = engine.surface.presentedCopy();
  for (int32_t y = 0; y < screen.height; ++y)
    for (int32_t x = 0; x < screen.width; ++x) {
      // Each pixel holds y*1000 + x, so any shown pixel gives away the screen position it came
      // from.
      const uint32_t p = static_cast<uint32_t>(y * 1000 + x);
      std::memcpy(screen.at(x, y), &p, 4);
    }
  auto px = [](const ImageView& v, int32_t x, int32_t y) {
    uint32_t p;
    std::memcpy(&p, v.at(x, y), 4);
    return p;
  };
  // Presents the unshifted screen first; the edge left uncovered by the shift keeps this frame.
  engine.surface.presentWhole();
  // Diagonal, 4 pixels either way, 6 steps a cycle: the first step is (2, 2).
  ASSERT_TRUE(start({2, 8, 10, 3, 0, 60, 0}));
  EXPECT_EQ(thread.pollWait(), 0);
  // The first step shifts by (+2, +2), so the shown pixel at (2, 2) is the screen's (0, 0).
  EXPECT_EQ(px(shown, 2, 2), px(screen, 0, 0));
  EXPECT_EQ(px(shown, 799, 599), px(screen, 797, 597));
  EXPECT_EQ(px(shown, 1, 300), px(screen, 1, 300)) << "the uncovered edge keeps the last frame";
  // After the last step the screen is presented again with no offset, which the row-by-row compare
  // checks.
  ASSERT_GT(pollsUntilDone(), 0);
  for (int32_t y = 0; y < screen.height; ++y) {
    ASSERT_EQ(std::memcmp(shown.row(y), screen.row(y), static_cast<size_t>(screen.width) * 4), 0)
        << "row " << y;
  }
}

TEST_F(VibrationWait, InputOrSkippingEndsIt) {
  // With 100 cycles, only input can end this wait within the test; the last operand 1 lets input
  // end it.
  ASSERT_TRUE(start({1, 8, 10, 100, 0, 60, 1}));
  EXPECT_EQ(thread.pollWait(), 0);
  engine.shell.inputActivity++;
  EXPECT_EQ(thread.pollWait(), 1);
  EXPECT_TRUE(engine.surface.presentationFree());

  ASSERT_TRUE(start({2, 8, 10, 100, 0, 2000, 0}));  // above 1000 steps a second
  // Turning waits off is the skipping mode; it ends even this fast wait at once.
  engine.waitsEnabled = false;
  EXPECT_EQ(thread.pollWait(), 1) << "while skipping it returns at the first poll";
}

}  // namespace
}  // namespace orv
