#pragma once
// Where a window asked for at a remembered position may go so the player can still reach it:
// a position saved on another set of displays must not leave the window out of sight.

#include <cstdint>
#include <span>
#include <utility>

namespace orv {

// A display's area on the desktop.
struct DisplayArea {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The top-left corner for a window of the given size asked for at (x, y). The position stays
// when a grip of the window's top edge (64 x 32, or the whole window when it is smaller) lies
// on one display. Otherwise the window moves inside the display it overlaps most (the first
// when it overlaps none), its top-left corner kept on that display when the window is the
// larger. With no displays known the position stays.
std::pair<int32_t, int32_t> reachableWindowPosition(int32_t x, int32_t y, int32_t width,
                                                    int32_t height,
                                                    std::span<const DisplayArea> displays);

}  // namespace orv
