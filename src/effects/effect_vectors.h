#pragma once
// The choice between the effect routines' vector paths and their plain scalar reference.
//
// The scalar code is the reference: it follows the lane arithmetic literally. The vector paths
// (SSE2, the x86-64 baseline, AVX2 and AVX-512F/BW where the processor has them) must give the same
// bytes for every input; tests run each routine on every set on random pictures and compare.

#include <cstdint>

namespace orv {

enum class EffectVectors : uint8_t { Scalar, Sse2, Avx2, Avx512 };

// The set the routines use: the widest the processor has, capped by setEffectVectors. The
// processor is asked once, at the first call.
EffectVectors effectVectors();
// Caps the set (Avx512, the default, means "the widest there is"); for tests and benchmarks.
void setEffectVectors(EffectVectors cap);

// True unless the routines are held to the scalar reference.
inline bool effectVectorsEnabled() { return effectVectors() != EffectVectors::Scalar; }
inline void setEffectVectorsEnabled(bool enabled) {
  setEffectVectors(enabled ? EffectVectors::Avx512 : EffectVectors::Scalar);
}

}  // namespace orv
