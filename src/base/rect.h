#pragma once
// The engine's one rectangle type: integer pixel coordinates, edges inclusive.

#include <algorithm>
#include <cstdint>

namespace orv {

// Left, top, right, bottom, all inclusive.
struct Rect {
  int32_t left = 0, top = 0, right = -1, bottom = -1;

  bool empty() const { return right < left || bottom < top; }
  bool contains(int32_t x, int32_t y) const {
    return left <= x && x <= right && top <= y && y <= bottom;
  }
  // Narrows this rectangle to its intersection with b; true when the result is non-empty.
  bool intersect(const Rect& b) {
    left = std::max(left, b.left);
    top = std::max(top, b.top);
    right = std::min(right, b.right);
    bottom = std::min(bottom, b.bottom);
    return !empty();
  }
  bool overlaps(const Rect& b) const {
    return !(b.right < left || right < b.left || b.bottom < top || bottom < b.top);
  }
  bool inside(const Rect& b) const {
    return left >= b.left && right <= b.right && top >= b.top && bottom <= b.bottom;
  }
  // Offsets wrap rather than overflow; callers keep coordinates within the int32 range.
  void offset(int32_t dx, int32_t dy) {
    left = static_cast<int32_t>(static_cast<uint32_t>(left) + static_cast<uint32_t>(dx));
    right = static_cast<int32_t>(static_cast<uint32_t>(right) + static_cast<uint32_t>(dx));
    top = static_cast<int32_t>(static_cast<uint32_t>(top) + static_cast<uint32_t>(dy));
    bottom = static_cast<int32_t>(static_cast<uint32_t>(bottom) + static_cast<uint32_t>(dy));
  }
  bool operator==(const Rect&) const = default;
};

}  // namespace orv
