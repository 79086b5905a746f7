#pragma once
// The pixel routines display objects draw themselves with: the two-picture mix, ripple drawing,
// mosaic, colour filters, and the grayscale combine of sprite masks.
//
// Each works on views of equal size that the caller has already clipped (where sizes differ the
// common top-left part is used) and writes only inside the destination view. Colours are
// 0xAARRGGBB; levels and transparencies run 0..256. Arithmetic is the exact lane arithmetic of
// the rules: signed lanes, arithmetic shifts, saturation to 0..255 when packing.

#include <cstdint>

#include "graphics/image_view.h"

namespace orv {

enum DrawResult : int {
  kDrawDone = 0,
  kDrawModesDiffer = 1,
  kDrawMaskNotGray = 7,
  kDrawPictureNotAlpha = 9,
  kDrawTargetNotX8 = 10,
  kDrawMapDoesNotFit = 12,
  kDrawTargetNotOpaque = 15,
};

// Fades P and Q by t, premultiplies them by their alpha, mixes them by r (0 shows P, 256 Q)
// and draws the mix over a mode-1 destination.
int twoPictureMix(const ImageView& dst, const ImageView& p, const ImageView& q, int32_t ratio,
                  int32_t transparency);

// Ripple values are one 32-bit word per distance, both halves holding the same signed value,
// as ripple sampling writes them. A distance outside 0..count-1 moves nothing.
struct RippleValues {
  const uint32_t* values = nullptr;
  uint32_t count = 0;
};

// Each destination pixel takes the source pixel moved along the map's direction by the ripple
// value at the map's distance. `buffer` is the whole source image that `src` lies in: samples
// wrap around it, so they never leave it.
int rippleDraw(const ImageView& dst, const ImageView& src, const ImageView& buffer,
               const ImageView& map, RippleValues ripple);
// As rippleDraw, blended over a mode-1 destination with transparency t.
int rippleDrawTransparent(const ImageView& dst, const ImageView& src, const ImageView& buffer,
                          const ImageView& map, RippleValues ripple, int32_t transparency);

// Blocks of (k + 1) x (k + 1) pixels from the source's top-left corner, each showing its first
// pixel; transparency t blends the mosaic over the destination.
int mosaic(const ImageView& dst, const ImageView& src, int32_t blocks, int32_t transparency);
// The linked mosaic transition's two steps: the bytes of mosaic(dst, back, backBlocks, 0) and
// then mosaic(dst, front, frontBlocks, transparency), in one pass where the three pictures are
// of one size and mode and apart.
void mosaicOver(const ImageView& dst, const ImageView& back, int32_t backBlocks,
                const ImageView& front, int32_t frontBlocks, int32_t transparency);

void colourBlendFilter(const ImageView& dst, const ImageView& src, uint32_t colour, int32_t level);
void darkenFilter(const ImageView& dst, const ImageView& src, int32_t level);
void addColourFilter(const ImageView& dst, const ImageView& src, uint32_t colour, int32_t level);
void xorColourFilter(const ImageView& dst, const ImageView& src, uint32_t colour, int32_t level);
void monotoneFilter(const ImageView& dst, const ImageView& src, uint32_t colour, int32_t level);
// A wipe of the plain colour into a mode-1 destination through a grayscale mask; softness is
// limited to 0..31.
void maskedColourFilter(const ImageView& dst, const ImageView& mask, uint32_t colour,
                        int32_t softness, int32_t level);

// A mode-2 target takes the picture's colours and an alpha from the mask (times the picture's
// alpha for a mode-2 picture).
int grayscaleCombine(const ImageView& target, const ImageView& picture, const ImageView& mask);

}  // namespace orv
