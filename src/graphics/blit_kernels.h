#pragma once
// The per-pixel-pair kernels behind the effect modes, as rows of equal size.
//
// Every kernel has a plain scalar reference (blit_reference.cpp) that follows the integer
// formulas of the effect modes literally. Vector versions replace some of them at start-up;
// each must give results identical to its reference for every input.
//
// Kernel names: effect, then source mode, then destination mode (0: X1R5G5B5, 1: X8R8G8B8,
// 2: A8R8G8B8, 3: grayscale). `level` is the level the kernel works with, after the reversed
// modes (33, 34, 35) have turned L into 256 - L.

#include <cstdint>

namespace orv {

struct BlitRows {
  uint8_t* dst;
  const uint8_t* src;
  intptr_t dstStride;
  intptr_t srcStride;
  int32_t width;   // pixels
  int32_t height;  // rows
  int32_t bpp;     // destination bytes per pixel (copy and clear work on bytes)
};

enum class Kernel : uint8_t {
  Copy,  // rows copied as bytes, any equal modes
  Clear,
  Normal00,
  Normal12,  // also copy 1 -> 2: d := s with A 255
  Normal21,
  Normal22,
  Transp00,
  Transp11,  // also cross-fade between any 32-bit pair: the same formula
  Transp12,
  Transp21,
  Transp22,
  Add00,
  Add11,
  Add12,
  Add21,
  Add22,
  Sub21,
  Mul11,
  Mul21,
  Mul33,
  Black00,
  Black11,
  Black21,
  Black22,
  White00,
  White11,
  Cut00,
  Cut11,     // also 1 -> 2
  CutAlpha,  // 2 -> 1 and 2 -> 2; level 0 cuts only under opaque pixels
  Copy21,
  Cross00,
  Channel,  // level 0..3; source and destination 32-bit
  Count
};
constexpr int kKernelCount = static_cast<int>(Kernel::Count);

using KernelFn = void (*)(const BlitRows& rows, uint32_t level);

struct KernelTable {
  KernelFn fn[kKernelCount];
  constexpr KernelFn operator[](Kernel k) const { return fn[static_cast<int>(k)]; }
  constexpr KernelFn& operator[](Kernel k) { return fn[static_cast<int>(k)]; }
};

// A destination and two sources of its size, 32-bit pixels.
struct FadeRows {
  uint8_t* dst;
  const uint8_t* under;
  const uint8_t* over;
  intptr_t dstStride;
  intptr_t underStride;
  intptr_t overStride;
  int32_t width;   // pixels
  int32_t height;  // rows
};
// Transp11 at `level` (1..255) drawn over a copy of `under`, in one pass: the bytes of the Copy
// kernel followed by the Transp11 kernel.
using FadeFn = void (*)(const FadeRows& rows, uint32_t level);

const KernelTable& referenceKernels();
// The table the blitter uses: the reference with the vector kernels the processor supports.
const KernelTable& activeKernels();
// Vector kernel sets, each over the reference table; for tests and benchmarks.
KernelTable sse2Kernels();
KernelTable avx2Kernels();    // the SSE2 set when the processor lacks AVX2
KernelTable avx512Kernels();  // the AVX2 set when the processor lacks AVX-512F/BW
// The one-pass cross-fade of the widest set the processor has (AVX-512F/BW or AVX2), else null.
FadeFn fadeOverKernel();
FadeFn avx2FadeOver();  // null when the processor lacks AVX2
bool cpuHasAvx2();
bool cpuHasAvx512Bw();  // AVX-512F and BW

}  // namespace orv
