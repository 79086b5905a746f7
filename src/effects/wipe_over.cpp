// The rule transition's frame: the picture under copied and the new one wiped in over it. Done
// as two passes it writes the whole destination twice and reads it back once; in one pass
// each destination pixel is written once, from the two pictures.

#include <algorithm>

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
  // The placement in 64 bits, as the two calls place their pictures.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + src.width - 1, int64_t{dst.width} - 1);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + src.height - 1, int64_t{dst.height} - 1);
  if (right < left || bottom < top) return kTransformNoOverlap;
  const Rect d{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
               static_cast<int32_t>(bottom)};
  const Rect s{static_cast<int32_t>(left - x), static_cast<int32_t>(top - y),
               static_cast<int32_t>(right - x), static_cast<int32_t>(bottom - y)};
  const int64_t k = 256 - ((int64_t{1} << c) + 1) * level;
  wipeAvx512(dst.sub(d), under.sub(s), src.sub(s), mask.sub(s), c, k);
  return kTransformDone;
}

}  // namespace orv
