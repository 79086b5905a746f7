#include "effects/effect_vectors.h"

#include <atomic>

namespace orv {

namespace {
std::atomic<bool> vectorsEnabled{true};
}  // namespace

bool effectVectorsEnabled() { return vectorsEnabled.load(std::memory_order_relaxed); }
void setEffectVectorsEnabled(bool enabled) {
  vectorsEnabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace orv
