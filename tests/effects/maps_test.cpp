// The map generators and the ripple tables: the stated cases, the guarded overflows and
// the sampling bounds.

#include "effects/maps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/effects_fixture.h"

namespace orv {
namespace {

using test::distanceEntry;
using test::filled;
using test::vectorX;
using test::vectorY;

TEST(Maps, ZoomMapStretchesTheRectangleOverTheMap) {
  OwnedImage map = filled(100, 100, kModeVectorMap, 0);
  zoomMap(map.view, 25, 25, 50, 50);
  EXPECT_EQ(vectorX(map.view, 0, 0), 400);
  EXPECT_EQ(vectorY(map.view, 0, 0), 400);
  EXPECT_EQ(vectorX(map.view, 99, 99), -392);
  EXPECT_EQ(vectorY(map.view, 99, 99), -392);
  // Large rectangles: the products are formed in 64 bits, then the low 16 bits are kept.
  zoomMap(map.view, 0, 0, 0x40000000u, 1);
  EXPECT_EQ(vectorX(map.view, 99, 0),
            static_cast<int16_t>(static_cast<uint16_t>(16ll * 99 * 0x40000000 / 100 - 16 * 99)));
}

TEST(Maps, ScatterWithRadiusZeroIsZeroButDraws) {
  OwnedImage map = filled(3, 2, kModeVectorMap, 0x12345678);
  int draws = 0;
  scatterMap(map.view, 0, [&] { return static_cast<uint32_t>(++draws * 7919); });
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(vectorX(map.view, x, y) | vectorY(map.view, x, y), 0);
  EXPECT_EQ(draws, 6 * 4);  // two 15-bit draws per component
  // Spread over -r..r; extreme radii neither divide by zero nor overflow.
  scatterMap(map.view, 5, [&] { return static_cast<uint32_t>(++draws * 7919) & 0x7FFF; });
  for (int32_t x = 0; x < 3; ++x) EXPECT_LE(std::abs(vectorX(map.view, x, 0)), 5);
  for (int32_t r : {-1, INT32_MAX, INT32_MIN}) scatterMap(map.view, r, [] { return 0x7FFFu; });
}

TEST(Maps, GradientPointsTowardsTheLargerValue) {
  OwnedImage map = filled(1, 1, kModeVectorMap, 0);
  const uint32_t grid[4] = {3, 5, 3, 0};  // (0,0)=3, (1,0)=5, (0,1)=3
  gradientMap(map.view, grid, 1);
  EXPECT_EQ(vectorX(map.view, 0, 0), 8);  // (25 - 9) / 2
  EXPECT_EQ(vectorY(map.view, 0, 0), 0);
  const uint32_t down[4] = {5, 5, 3, 0};
  gradientMap(map.view, down, 0);  // k 0 counts as 1
  EXPECT_EQ(vectorY(map.view, 0, 0), -8);
  const uint32_t huge[4] = {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
  gradientMap(map.view, huge, 1);  // the squares need 65 bits; the result clamps
  EXPECT_EQ(vectorX(map.view, 0, 0), 32767);
}

TEST(Maps, GeneratorsStatedCases) {
  OwnedImage map = filled(20, 20, kModeVectorMap, 0x11111111);
  circularWaveMap(map.view, 10, 10, 7, 0, 0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x)
      ASSERT_EQ(vectorX(map.view, x, y) | vectorY(map.view, x, y), 0);

  sphericalBendMap(map.view, 10, 10, 45 * 65536, 5);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const double r = std::hypot(x - 10, y - 10);
      if (r >= 5 || r == 0) {
        ASSERT_EQ(vectorX(map.view, x, y) | vectorY(map.view, x, y), 0) << x << "," << y;
      }
    }
  EXPECT_NE(vectorX(map.view, 12, 10), 0);

  // Non-finite intermediate values (a perspective that divides by zero, huge amplitudes) are
  // stored as defined values.
  polarMap(map.view, 10, 10, 90 * 65536 - 1, 0);
  polarMap(map.view, 0, 0, 30 * 65536, -5);
  circularWaveMap(map.view, INT32_MAX, INT32_MIN, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
  lensMap(map.view, 10, 10, -1, INT32_MAX);
  lensMap(map.view, 10, 10, INT32_MIN, 3);
}

TEST(Maps, DistanceMaps) {
  OwnedImage map = filled(10, 4, kModeVectorDistance, 0);
  int16_t e[3];
  straightDistanceMap(map.view, 2);
  distanceEntry(map.view, 9, 3, e);
  EXPECT_EQ(e[0], 32767);
  EXPECT_EQ(e[1], 0);
  EXPECT_EQ(e[2], 36);
  straightDistanceMap(map.view, 3);
  distanceEntry(map.view, 9, 3, e);
  EXPECT_EQ(e[1], 32767);
  EXPECT_EQ(e[2], 12);

  radialDistanceMap(map.view, 0, 0, 0, 0);
  distanceEntry(map.view, 3, 0, e);
  EXPECT_EQ(e[0], 32767);
  EXPECT_EQ(e[2], 12);
  distanceEntry(map.view, 0, 0, e);
  EXPECT_EQ(e[0] | e[1] | e[2], 0);  // the centre has no direction
  radialDistanceMap(map.view, 1, 0, 0, 2);
  distanceEntry(map.view, 3, 0, e);
  EXPECT_EQ(e[1], 32767);  // type 1 exchanges the components
  EXPECT_EQ(e[2], 12 % 8);
  // 4P would wrap to 0 in 32 bits.
  radialDistanceMap(map.view, 0, 5, 5, 0x40000000u);
}

TEST(Maps, RippleRegistrationAndSampling) {
  RippleTables ripples;
  ASSERT_TRUE(ripples.registerTable(3, 2, 1000, 3, 2));
  EXPECT_EQ(ripples.cycle(3), 24);
  EXPECT_EQ(ripples.length(3), 48);
  for (int64_t i : {8, 15, 23, 32, 47}) EXPECT_EQ(ripples.at(3, i), 0) << i;
  EXPECT_EQ(ripples.at(3, 2), 1000);  // sin of a quarter wave
  EXPECT_EQ(ripples.at(3, 26), 1000);

  uint32_t out[48];
  ASSERT_EQ(ripples.sample(out, 3, 0, 256, 12), kRippleOk);
  EXPECT_EQ(out[2], (1000u << 16) | 1000u);
  // Phase 1 starts at sample 20: four from the end, so three more do not fit.
  EXPECT_EQ(ripples.fit(3, 1, 7), kRippleOk);
  EXPECT_EQ(ripples.fit(3, 1, 8), kRippleDoesNotFit);
  ASSERT_EQ(ripples.sample(out, 3, 1, 128, 1), kRippleOk);
  EXPECT_EQ(out[0], 0u);  // sample 20 is in the pause
  ASSERT_EQ(ripples.sample(out, 3, 1, 128, 2), kRippleOk);
  EXPECT_EQ(static_cast<int16_t>(out[4] & 0xFFFF), 0);
  EXPECT_EQ(static_cast<int16_t>(out[6] & 0xFFFF), 500);  // sample 26 at level 128
  // A negative phase must not start past the end and wrap into a fit.
  EXPECT_EQ(ripples.fit(3, -100, 1), kRippleDoesNotFit);
  EXPECT_EQ(ripples.fit(3, INT32_MIN, 0), kRippleDoesNotFit);
  EXPECT_EQ(ripples.fit(3, INT32_MAX, 1), kRippleOk);
  EXPECT_EQ(ripples.fit(8, 0, 1), kRippleBadNumber);
  EXPECT_EQ(ripples.fit(0xFFFFFFFFu, 0, 1), kRippleBadNumber);
  EXPECT_EQ(ripples.fit(4, 0, 1), kRippleNotRegistered);
  // Negative levels scale towards minus infinity.
  ASSERT_EQ(ripples.sample(out, 3, 0, -1, 1), kRippleOk);
  EXPECT_EQ(static_cast<int16_t>(out[1] & 0xFFFF), -3);  // (707 * -1) >> 8

  // Oversized tables are refused before the old table goes.
  EXPECT_FALSE(ripples.registerTable(3, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_FALSE(ripples.registerTable(3, 1 << 20, 1, 1 << 20, 1));
  EXPECT_FALSE(ripples.registerTable(8, 1, 1, 1, 1));
  EXPECT_EQ(ripples.length(3), 48);
  ASSERT_TRUE(ripples.registerTable(3, 0, 5, 0, 0));  // zeros count as 1
  EXPECT_EQ(ripples.length(3), 4);
}

}  // namespace
}  // namespace orv
