/*
 * Checks the motion curves and ObjectControl, which moves a display object's position and level in
 * steps over a duration. positionFraction and levelFraction give, in units of 1/65536, the share
 * of the way done after h of n steps on a given curve, and they are checked against a 128-bit
 * reference. pathPoints gives the points of a path through a via point. The fixture tests fill a
 * MotionSetup, build an ObjectControl on the test thread, advance the backend clock and poll. A
 * poll that returns nonzero ends the motion and leaves two values on the thread stack, the end
 * reason on top.
 */
#include <cmath>
#include <cstdint>
#include <numbers>
#include <tuple>

#include "display/object_control.h"
#include "display_fixture.h"

namespace orv::test {
namespace {

using MotionTest = DisplayFixture;

TEST(MotionCurves, CurveOneFromZeroToHundredInFourSteps) {
  std::vector<int64_t> xs;
  // Curve 1 eases in and out: after 1, 2 and 3 of 4 steps the object stands at 14, 50 and 85 of
  // 100.
  for (int h = 1; h < 4; ++h) xs.push_back(100 * int64_t{positionFraction(1, h, 4)} >> 16);
  EXPECT_EQ(xs, (std::vector<int64_t>{14, 50, 85}));
  // Level curve 2 squares the share: (1/2)^2 * 65536 = 16384. Curve 3 mirrors it: 65536 - (1/2)^2
  // * 65536 = 49152. Curve 0 is linear, giving 3/4 * 65536 = 49152.
  EXPECT_EQ(levelFraction(2, 1, 2), 16384);
  EXPECT_EQ(levelFraction(3, 1, 2), 49152);
  EXPECT_EQ(positionFraction(0, 3, 4), 49152);
}

// The curves with 128-bit integer arithmetic and the same trigonometry: the reference for step
// counts whose squares pass 64 bits.
int32_t wideFraction(bool level, int32_t curve, int64_t h, int64_t n) {
  using Wide = __int128;
  // The angle is h * whole / n in 1/256 degree, truncated toward zero and then turned to radians.
  // 46080 is 180 degrees and 23040 is 90.
  const auto angle = [&](int64_t whole) {
    return static_cast<double>(static_cast<int64_t>(Wide{h} * whole / n)) * std::numbers::pi /
           (180.0 * 256.0);
  };
  // Level curves 2 and 3 are quadratic in h / n. Every level curve other than 1, 2 and 3 falls
  // back to linear.
  if (level && curve == 2) return static_cast<int32_t>(Wide{h} * h * 65536 / (Wide{n} * n));
  if (level && curve == 3)
    return static_cast<int32_t>(65536 - Wide{n - h} * (n - h) * 65536 / (Wide{n} * n));
  if (level && curve != 1) curve = 0;
  switch (curve) {
    // Curve 1 is half a cosine period from 0 to 180 degrees, curve 2 a sine quarter and curve 3
    // one minus a cosine quarter. Curve 0 and every other curve is linear, (h << 16) / n.
    case 1: return 65536 - static_cast<int32_t>((std::cos(angle(46080)) + 1.0) * 32768.0);
    case 2: return static_cast<int32_t>(std::sin(angle(23040)) * 65536.0);
    case 3: return 65536 - static_cast<int32_t>(std::cos(angle(23040)) * 65536.0);
    default: return static_cast<int32_t>((Wide{h} << 16) / n);
  }
}

TEST(MotionCurves, FractionsMatchWideArithmeticUpToTheLargestStepCount) {
  // 46341 is the smallest count whose square exceeds INT32_MAX. INT32_MAX - 1 is the largest step
  // count ObjectControl makes, as the test further down shows.
  const int64_t counts[] = {1, 2, 3, 60, 46341, 3000000, 16777217, 1000000007, INT32_MAX - 1};
  for (int64_t n : counts) {
    const int64_t steps[] = {0, 1, n / 3, n / 2, n - 1, n};
    for (int64_t h : steps) {
      for (int32_t curve = 0; curve <= 4; ++curve) {
        SCOPED_TRACE(testing::Message() << "n " << n << ", h " << h << ", curve " << curve);
        EXPECT_EQ(positionFraction(curve, h, n), wideFraction(false, curve, h, n));
        EXPECT_EQ(levelFraction(curve, h, n), wideFraction(true, curve, h, n));
      }
    }
  }
  // Half way: a quarter and three quarters exactly.
  EXPECT_EQ(levelFraction(2, INT32_MAX / 2, INT32_MAX - 1), 16384);
  EXPECT_EQ(levelFraction(3, INT32_MAX / 2, INT32_MAX - 1), 49152);
}

TEST(MotionCurves, PathsPassThroughTheViaPointAndSurviveSharedKnots) {
  // Four steps give five points: the start, the via point at index 2 and the target at index 4.
  auto p = pathPoints(0, 0, 50, 40, 100, 0, 4);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0], std::make_pair(0, 0));
  EXPECT_EQ(p[2], std::make_pair(50, 40));
  EXPECT_EQ(p[4], std::make_pair(100, 0));
  auto mirrored = pathPoints(100, 0, 50, 40, 0, 0, 4);
  EXPECT_EQ(mirrored[2], std::make_pair(50, 40));
  EXPECT_EQ(mirrored[4], std::make_pair(0, 0));
  // Every knot shares x 10, yet the path still passes the via point and reaches the target.
  auto shared = pathPoints(10, 0, 10, 30, 10, 60, 4);  // every knot at x 10
  EXPECT_EQ(shared[2], std::make_pair(10, 30));
  EXPECT_EQ(shared[4], std::make_pair(10, 60));
}

TEST_F(MotionTest, StepsFollowTheRateAndTheResultsArriveAfterTheLastInterval) {
  struct Case {
    int32_t duration, rate;
    int32_t steps;
    uint32_t interval;
  } cases[] = {{1000, 60, 60, 16}, {10, 60, 1, 10}, {0, 60, 1, 0}};
  filledBitmap(1, 4, 4, kModeX8R8G8B8, 0xFF);
  for (const Case& c : cases) {
    const uint32_t s = shownSprite(1, 0, 0, 128, 0, 1);
    MotionSetup m;
    m.handle = s;
    m.movePosition = true;
    m.x = 100;
    m.duration = c.duration;
    m.rate = c.rate;
    // The control is built directly, without the instruction handler, so its step count and
    // interval can be read.
    ObjectControl control(thread, display(), m);
    EXPECT_EQ(control.steps(), c.steps);
    EXPECT_EQ(control.interval(), c.interval);
  }
}

TEST_F(MotionTest, ACatchUpLimitResynchronisesAThreadFarBehind) {
  filledBitmap(1, 4, 4, kModeX8R8G8B8, 0xFF);
  const uint32_t s = shownSprite(1, 0, 0, 128, 0, 1);
  for (int32_t limit : {0, 2}) {
    ASSERT_TRUE(call(&op_moveTo, {s, 0, 0}));
    MotionSetup m;
    m.handle = s;
    m.movePosition = true;
    m.x = 100;
    m.duration = 1000;
    // At 560 ms four steps are due, since 4 * 125 = 500. A limit of 0 takes all four at once (x
    // 50); a limit of 2 takes two (x 25) and leaves the rest for later polls.
    m.rate = 8;  // eight steps of 125 ms
    m.catchUp = limit;
    ObjectControl control(thread, display(), m);
    backend.clock.advance(560);  // four steps late
    EXPECT_EQ(control.poll(), 0);
    int32_t x, y;
    display().resolve(s)->position(x, y);
    EXPECT_EQ(x, limit == 0 ? 50 : 25);
    backend.clock.advance(1000);
    while (control.poll() == 0) backend.clock.advance(100);
    display().resolve(s)->position(x, y);
    EXPECT_EQ(x, 100);
    // The value under the end reason is dropped.
    EXPECT_EQ(static_cast<int32_t>(thread.pop()), 0);  // ran to the end
    thread.pop();
  }
}

TEST_F(MotionTest, AnEarlyEndLeavesTheObjectAtItsTargetsAndADeletedObjectFails) {
  filledBitmap(1, 4, 4, kModeX8R8G8B8, 0xFF);
  const uint32_t s = shownSprite(1, 0, 0, 128, 0, 1);
  MotionSetup m;
  m.handle = s;
  m.movePosition = true;
  m.x = 60;
  m.y = 30;
  m.level = 200;
  m.duration = 5000;
  m.rate = 50;
  {
    ObjectControl control(thread, display(), m);
    // The event makes the next poll jump to the targets, while the motion stays running until a
    // later poll.
    control.queueEvent(1, 1, 0);
    EXPECT_EQ(control.poll(), 0);
    int32_t x, y;
    display().resolve(s)->position(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(60, 30));
    EXPECT_EQ(display().resolve(s)->level(), 200);
    backend.clock.advance(20);
    // The later poll ends the motion, with reason 1 on top of the stack.
    EXPECT_EQ(control.poll(), 1);
    EXPECT_EQ(thread.pop(), 1u);
    thread.pop();
  }
  ObjectControl control(thread, display(), m);
  ASSERT_TRUE(call(&op_deleteSprite, {s}));
  // The poll raises a script error once the sprite under control has been deleted.
  EXPECT_THROW(control.poll(), ScriptAbort);
  EXPECT_NE(lastBoxText().find("オブジェクト制御中にハンドルが削除されました"), std::string::npos);
}

TEST_F(MotionTest, MotionsOfAnyStepCountCostTheSamePerPoll) {
  filledBitmap(1, 4, 4, kModeX8R8G8B8, 0xFF);
  const uint32_t s = shownSprite(1, 0, 0, 128, 0, 1);
  MotionSetup m;
  m.handle = s;
  m.movePosition = true;
  m.path = true;
  m.viaX = 50;
  m.viaY = 40;
  m.x = 100;
  m.duration = INT32_MAX;
  m.rate = 1000;  // the largest step count, one step a millisecond
  {
    ObjectControl control(thread, display(), m);
    // At one step a millisecond, 2^30 ms is about half of the INT32_MAX - 1 steps, which puts the
    // path at its via point (50, 40).
    ASSERT_EQ(control.steps(), INT32_MAX - 1);
    backend.clock.advance(1u << 30);  // half way
    EXPECT_EQ(control.poll(), 0);
    int32_t x, y;
    display().resolve(s)->position(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(50, 40));
  }
  // Above a thousand steps a second every step is due at once.
  ASSERT_TRUE(call(&op_moveTo, {s, 0, 0}));
  m.rate = INT32_MAX;
  ObjectControl control(thread, display(), m);
  // The interval is 0, so the first poll takes every step and ends at the target.
  ASSERT_EQ(control.interval(), 0u);
  EXPECT_EQ(control.poll(), 1);
  EXPECT_EQ(static_cast<int32_t>(thread.pop()), 0);  // ran to the end
  thread.pop();
  int32_t x, y;
  display().resolve(s)->position(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(100, 0));
}

TEST_F(MotionTest, WaitsSwitchedOffEndAMotionWhereItStands) {
  filledBitmap(1, 4, 4, kModeX8R8G8B8, 0xFF);
  const uint32_t s = shownSprite(1, 0, 0, 128, 0, 1);
  for (int32_t stepsTaken : {0, 1}) {
    SCOPED_TRACE(stepsTaken);
    ASSERT_TRUE(call(&op_moveTo, {s, 0, 0}));
    ASSERT_TRUE(call(&op_setLevel, {s, 0}));
    MotionSetup m;
    m.handle = s;
    m.movePosition = true;
    m.x = 100;
    m.level = 200;
    m.duration = 1000;
    m.rate = 4;  // four steps of 250 ms
    ObjectControl control(thread, display(), m);
    if (stepsTaken) {
      backend.clock.advance(250);
      EXPECT_EQ(control.poll(), 0);
    }
    // With waits switched off, the next poll ends the motion at once with reason -1.
    engine.waitsEnabled = false;
    EXPECT_EQ(control.poll(), 1);
    engine.waitsEnabled = true;
    EXPECT_EQ(static_cast<int32_t>(thread.pop()), -1);          // the end reason
    EXPECT_EQ(static_cast<int32_t>(thread.pop()), stepsTaken);  // polls that stepped * 4 / 4
    int32_t x, y;
    display().resolve(s)->position(x, y);
    // One step of four moves x to 100 / 4 = 25 and the level to 200 / 4 = 50. With no steps taken,
    // both stay at 0.
    EXPECT_EQ(std::make_tuple(x, y, display().resolve(s)->level()),
              std::make_tuple(25 * stepsTaken, 0, 50 * stepsTaken));
  }
}

TEST_F(MotionTest, PathMotionsRefuseAViaPointOutsideTheirSpan) {
  filledBitmap(1, 4, 4, kModeX8R8G8B8, 0xFF);
  const uint32_t s = shownSprite(1, 0, 0, 128, 0, 1);
  // From x 0, a via point at 100 lies outside the span to the target at 50, so the call is refused
  // and both numbers are named.
  EXPECT_FALSE(call(&op_pathObject, {s, 100, 0, 50, 0, 0, 0, 100, 50, 0, 0, 0}));
  EXPECT_NE(lastBoxText().find("指定された経由Ｘ座標 [ 100 ] / 目標Ｘ座標 [ 50 ]"),
            std::string::npos);
  // From x 100 the same via point and target 50 lie inside the span, and the handler installs a
  // wait.
  ASSERT_TRUE(call(&op_moveTo, {s, 100, 0}));
  EXPECT_TRUE(call(&op_pathObject, {s, 50, 0, 0, 0, 0, 0, 100, 50, 0, 0, 0}));
  EXPECT_TRUE(thread.waiting());
}

TEST_F(MotionTest, FadesAndMovesTakeTheirOperandsInOrder) {
  filledBitmap(1, 4, 4, kModeX8R8G8B8, 0xFF);
  struct Case {
    int (*op)(ScriptThread&);
    std::vector<int64_t> operands;  // after the handle, as pushed
    int32_t x, y, level;
  } cases[] = {
      {&op_fadeObject, {200, 100, 60, 0, 0}, 5, 6, 200},
      {&op_fadeObjectLimited, {100, 100, 60, 3, 0, 0}, 5, 6, 100},
      {&op_moveObject, {40, 50, 0, 90, 100, 60, 0, 0}, 40, 50, 90},
      {&op_moveObjectLimited, {70, 80, 1, 30, 100, 60, 3, 0, 0}, 70, 80, 30},
  };
  for (const Case& c : cases) {
    // Each sprite starts at (5, 6) with level 255. A fade must move only the level, and a move
    // must reach both its position and its level.
    const uint32_t s = shownSprite(1, 5, 6, 0, 255, 1);
    std::vector<int64_t> args{s};
    args.insert(args.end(), c.operands.begin(), c.operands.end());
    for (int64_t a : args) thread.push(static_cast<uint32_t>(a));
    ASSERT_EQ(c.op(thread), kWaitInstalled);
    while (thread.pollWait() == 0) backend.clock.advance(10);
    EXPECT_EQ(static_cast<int32_t>(thread.pop()), 0);  // ran to the end
    thread.pop();
    int32_t x, y;
    display().resolve(s)->position(x, y);
    EXPECT_EQ(std::make_tuple(x, y, display().resolve(s)->level()),
              std::make_tuple(c.x, c.y, c.level));
  }
}

}  // namespace
}  // namespace orv::test
