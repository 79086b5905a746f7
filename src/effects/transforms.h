#pragma once
// Whole-image operations on bitmap views: the masked wipe, the vector-map warp, the horizontal
// gradation, the rectangle stretch, rotation with zoom, transfer and the helpers of the
// instructions that make new bitmaps (duplicate, scale, grayscale copy).
//
// Every routine writes only inside the destination view it is given (or the part the placement
// leaves of it) and reads only inside its source views; source positions outside the source
// read as 0. When the source shares memory with the destination the source is read as it was
// before the call. Angles are in 1/65536 degree, scales and positions in 16.16 fixed point.

#include <cstdint>

#include "graphics/image_view.h"

namespace orv {

enum TransformResult : int {
  kTransformDone = 0,
  kTransformIncompatible = 1,  // pixel modes that the instruction reports
  kTransformNoOverlap = 2,
  kTransformBadOperand = 3,  // sizes or values the routine cannot work with; nothing drawn
};

// Sampling rules of the stretch and the rotation when display objects call them.
enum class Filter : uint8_t { Nearest, Bilinear128 };

// Places source and mask (which must have the source's size) at (x, y) of the destination and
// wipes the source in through the mask: at level 0 the whole source shows, at 256 none of it.
// Draws only when both images are of mode 1; softness uses its low five bits.
int maskedWipe(const ImageView& dst, int32_t x, int32_t y, const ImageView& src,
               const ImageView& mask, int32_t softness, int32_t level);

// Copies `under` (blit mode 128) and then wipes `src` in over it, both placed at (x, y): the
// bytes of those two calls, with the wipe's result. Pictures of one size and mode 1 that share
// no memory with the destination go in one pass.
int maskedWipeOver(const ImageView& dst, int32_t x, int32_t y, const ImageView& under,
                   const ImageView& src, const ImageView& mask, int32_t softness, int32_t level);

// Each destination pixel takes the source at its position moved by the vector map(s) (mode 4,
// destination size); `second` may be null. Level 0..256.
int vectorWarp(const ImageView& dst, const ImageView& src, const ImageView& first,
               const ImageView* second, int32_t level, bool bilinear);

// A box blur of radius 0..256 along every row; type 0 reads 0 beyond a row's ends, type 1 the
// row's end pixels. Source and destination of one size and mode; they may be one bitmap.
int horizontalGradation(const ImageView& dst, const ImageView& src, int32_t type, int32_t radius);

struct StretchRect {
  int32_t x, y, width, height;
};
// Maps the reference rectangle of the source onto the output rectangle of the destination.
// Output and reference widths and heights must be at least 2.
int stretchRectangle(const ImageView& dst, StretchRect out, const ImageView& src,
                     StretchRect reference, Filter filter);

// Fills the whole destination with the source turned by `angle` and zoomed by `scale` about
// both centres. Scale must not be 0.
int rotateZoom(const ImageView& dst, const ImageView& src, int32_t scale, int32_t angle,
               Filter filter);

// As rotateZoom, turning about the source point (cx, cy) instead of the source's centre.
int rotateZoomAbout(const ImageView& dst, const ImageView& src, int32_t scale, int32_t angle,
                    double cx, double cy, Filter filter);

// Copies the source rectangle, clipped to the source, to (x, y) of the destination.
int transferRectangle(const ImageView& dst, int32_t x, int32_t y, const ImageView& src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height);

// The size of the bitmap that scaling a width x height source by the 16.16 rates makes; false
// when a side would be 0 (or the smooth kernels could not work with a rate).
bool scaledSize(int32_t width, int32_t height, uint32_t xRate, uint32_t yRate, bool smooth,
                int32_t& outWidth, int32_t& outHeight);
// Fills `dst`, of the size scaledSize gave, from the source (mode 1 or 2, same mode as dst).
int scaleInto(const ImageView& dst, const ImageView& src, uint32_t xRate, uint32_t yRate,
              bool smooth);

// Writes the gray level of every source pixel (mode 1 or 2) into the mode-3 destination of the
// same size; other source modes leave it as it is.
void grayscaleInto(const ImageView& dst, const ImageView& src);
// Every byte of a grayscale view becomes 255 minus itself.
void invertGray(const ImageView& gray);
// Multiplies the alpha of a mode-2 target by the grayscale mask pixel at (x + dx, y + dy), over
// the pixels the two share; other target modes are left alone.
void alphaFromGray(const ImageView& target, const ImageView& mask, int32_t dx, int32_t dy);

}  // namespace orv
