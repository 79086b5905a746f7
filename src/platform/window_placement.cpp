#include "platform/window_placement.h"

#include <algorithm>

namespace orv {

namespace {

// The length of [a0, a1) within [b0, b1), 0 when they are apart.
int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

std::pair<int32_t, int32_t> reachableWindowPosition(int32_t x, int32_t y, int32_t width,
                                                    int32_t height,
                                                    std::span<const DisplayArea> displays) {
  if (displays.empty()) return {x, y};
  // 64-bit throughout: a damaged file may hold any 32-bit position.
  const int64_t w = std::max(width, 1), h = std::max(height, 1);
  const int64_t gripW = std::min<int64_t>(w, 64), gripH = std::min<int64_t>(h, 32);
  const DisplayArea* best = &displays.front();
  int64_t bestArea = -1;
  for (const DisplayArea& d : displays) {
    const int64_t dx0 = d.x, dx1 = dx0 + d.width, dy0 = d.y, dy1 = dy0 + d.height;
    if (overlap(x, x + w, dx0, dx1) >= gripW && y >= dy0 && y + gripH <= dy1) return {x, y};
    const int64_t area = overlap(x, x + w, dx0, dx1) * overlap(y, y + h, dy0, dy1);
    if (area > bestArea) {
      bestArea = area;
      best = &d;
    }
  }
  auto fit = [](int64_t at, int64_t size, int64_t start, int64_t length) {
    // Right or bottom edge first, so a window larger than the display keeps its corner on it.
    return static_cast<int32_t>(std::max(std::min(at, start + length - size), start));
  };
  return {fit(x, w, best->x, best->width), fit(y, h, best->y, best->height)};
}

}  // namespace orv
