#include "platform/window_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace orv::test {
namespace {

TEST(WindowPlacement, KeepsAReachableWindowAndPullsALostOneOntoADisplay) {
  // Two displays side by side, the second lower and smaller.
  const std::vector<DisplayArea> two{{0, 0, 1920, 1080}, {1920, 200, 1280, 720}};
  struct Case {
    const char* what;
    int32_t x, y;
    std::pair<int32_t, int32_t> expected;
  } cases[] = {
      {"inside the first", 100, 50, {100, 50}},
      {"across both", 1500, 300, {1500, 300}},
      {"on the second", 2500, 300, {2500, 300}},
      {"grip just on the first's right edge", 1920 - 64, 10, {1920 - 64, 10}},
      {"grip off both, mostly over the second", 1920 - 63, 10, {1920, 200}},
      {"grip below the first", 100, 1060, {100, 1080 - 600}},
      {"above the second, past its right", 2500, 100, {3200 - 800, 200}},
      {"far left", -5000, 100, {0, 100}},
      {"far beyond, over neither", 90000, 90000, {1920 - 800, 1080 - 600}},
      {"extremes", INT_MIN, INT_MAX, {0, 1080 - 600}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reachableWindowPosition(c.x, c.y, 800, 600, two), c.expected) << c.what;

  // A window larger than its display keeps its top-left corner on it.
  const std::vector<DisplayArea> small{{0, 0, 640, 480}};
  EXPECT_EQ(reachableWindowPosition(-3000, -3000, 800, 600, small), std::make_pair(0, 0));
  // With no displays known nothing can be judged, so the position stays.
  EXPECT_EQ(reachableWindowPosition(-3000, 7, 800, 600, {}), std::make_pair(-3000, 7));
}

}  // namespace
}  // namespace orv::test
