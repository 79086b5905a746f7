#include "effects/effect_vectors.h"

#include <algorithm>
#include <atomic>

#include "graphics/blit_kernels.h"

namespace orv {

namespace {

std::atomic<EffectVectors> vectorCap{EffectVectors::Avx2};

EffectVectors widestSet() {
#if defined(__SSE2__)
  static const EffectVectors widest = cpuHasAvx2() ? EffectVectors::Avx2 : EffectVectors::Sse2;
  return widest;
#else
  return EffectVectors::Scalar;
#endif
}

}  // namespace

EffectVectors effectVectors() {
  return std::min(vectorCap.load(std::memory_order_relaxed), widestSet());
}

void setEffectVectors(EffectVectors cap) { vectorCap.store(cap, std::memory_order_relaxed); }

}  // namespace orv
