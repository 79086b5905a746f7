#include "effects/effect_vectors.h"

#include <algorithm>
#include <atomic>

#include "graphics/blit_kernels.h"

namespace orv {

namespace {

std::atomic<EffectVectors> vectorCap{EffectVectors::Avx512};

#if defined(__SSE2__)
// The processor's and the system's support for the 512-bit registers and their byte and word
// lanes.
bool cpuHasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}
#endif

EffectVectors widestSet() {
#if defined(__SSE2__)
  static const EffectVectors widest = !cpuHasAvx2()    ? EffectVectors::Sse2
                                      : cpuHasAvx512() ? EffectVectors::Avx512
                                                       : EffectVectors::Avx2;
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
