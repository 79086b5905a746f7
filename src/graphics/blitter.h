#pragma once
// The blitter: draws a source image onto a destination image at a position, combining the two
// pixel by pixel according to an effect mode and a level 0..256.
//
// Writes stay inside the two narrowed views. When source and destination share memory the
// source part is read as it was before the call (a snapshot), so scrolling a bitmap onto itself
// works.

#include <cstdint>

#include "graphics/image_view.h"

namespace orv {

enum BlitResult : int {
  kBlitDone = 0,
  kBlitIncompatible = 1,
  kBlitBadMode = 2,
  kBlitBadLevel = 3,
  kBlitNoOverlap = 4,
};

// The effect modes the blitter knows: 0..5, 32..35, 64, 65, 128, 192, 193, 240 and 255.
bool isValidEffectMode(int32_t mode);
constexpr bool isValidEffectLevel(int32_t level) { return static_cast<uint32_t>(level) <= 256; }

// Where a picture of w x h whose pixel (u, v) lands on the destination's (u + x, v + y) meets
// the destination: the destination's part d and the picture's part s, false when they do not
// meet. The sums go in 64 bits, so positions near the int32 limits cannot wrap into the picture.
bool placeOnto(const ImageView& dst, int32_t x, int32_t y, int32_t w, int32_t h, Rect& d, Rect& s);

// Places the source's pixel (u, v) on the destination's (u + x, v + y), narrows both views to
// the overlap (4 when there is none), then applies the effect.
int blit(const ImageView& dst, int32_t x, int32_t y, const ImageView& src, int32_t mode,
         int32_t level);

// Copies `under` (mode 128) and then draws `over` with the mode and level, both placed at
// (x, y): the bytes of those two blit calls, with the result of the second. When the two
// pictures have one size and pixel mode and neither shares memory with the destination they
// are drawn together in bands of rows, so each destination row is still in the cache for the
// second picture.
int blitOver(const ImageView& dst, int32_t x, int32_t y, const ImageView& under,
             const ImageView& over, int32_t mode, int32_t level);

// The effect on two views of the same size, without placement: 0, 1, 2 or 3.
int applyEffect(const ImageView& dst, const ImageView& src, int32_t mode, int32_t level);

}  // namespace orv
