#pragma once
// The switch between the effect routines' vector paths and their plain scalar reference.
//
// The scalar code is the reference: it follows the lane arithmetic literally. The vector paths
// (SSE2, the x86-64 baseline) must give the same bytes for every input; tests run each routine
// both ways on random pictures and compare.

namespace orv {

// On by default; the vector paths exist only where the compiler targets SSE2.
bool effectVectorsEnabled();
void setEffectVectorsEnabled(bool enabled);

}  // namespace orv
