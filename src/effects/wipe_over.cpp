// The rule transition's frame: the picture under copied and the new one wiped in over it. Done
// as two passes it writes the whole destination twice and reads it back once; in one pass
// each destination pixel is written once, from the two pictures.

#include "effects/effect_kernels.h"
#include "effects/effect_vectors.h"
#include "effects/sampling.h"
#include "effects/transforms.h"
#include "graphics/blitter.h"

namespace orv {

int maskedWipeOver(const ImageView& dst, int32_t x, int32_t y, const ImageView& under,
                   const ImageView& src, const ImageView& mask, int32_t softness, int32_t level) {
  const int32_t c = softness & 31;
  const bool together =
      effectVectors() >= EffectVectors::Avx512 && c <= 8 && isValidEffectLevel(level) &&
      mask.mode == kModeGray && mask.width == src.width && mask.height == src.height &&
      under.width == src.width && under.height == src.height && src.width > 0 && src.height > 0 &&
      under.mode == kModeX8R8G8B8 && src.mode == kModeX8R8G8B8 && dst.mode == kModeX8R8G8B8 &&
      !viewsShareMemory(dst, under) && !viewsShareMemory(dst, src) && !viewsShareMemory(dst, mask);
  if (!together) {
    blit(dst, x, y, under, 128, 0);
    return maskedWipe(dst, x, y, src, mask, softness, level);
  }
  Rect d, s;
  if (!placeOnto(dst, x, y, src.width, src.height, d, s)) return kTransformNoOverlap;
  const int64_t k = 256 - ((int64_t{1} << c) + 1) * level;
  wipeAvx512(dst.sub(d), under.sub(s), src.sub(s), mask.sub(s), c, k);
  return kTransformDone;
}

}  // namespace orv
