/*
 * Checks blit requests, clips a picture's placement against the destination, picks a kernel for
 * each effect mode and pair of pixel modes, and runs it from the table activeKernels returns. blit
 * narrows both views with placeOnto and hands them to applyEffect, which validates, asks
 * planEffect for a Plan, snapshots the source when its bytes overlap the destination's, and then
 * calls the kernel. blitOver either makes two blit calls or runs the copy and draw kernels
 * together over bands of rows. When the pair is a byte copy followed by Transp11, it runs a single
 * fused fade kernel instead.
 */
#include "graphics/blitter.h"

#include <cstring>
#include <memory>
#include <optional>

#include "graphics/blit_kernels.h"

namespace orv {

bool isValidEffectMode(int32_t mode) {
  switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 32:
    case 33:
    case 34:
    case 35:
    case 64:
    case 65:
    case 128:
    case 192:
    case 193:
    case 240:
    case 255: return true;
    default: return false;
  }
}

namespace {

// The level in a Plan can differ from the caller's: modes 33..35 pass 256 - L, and copies pass 0.
struct Plan {
  Kernel kernel;
  uint32_t level;
};

bool is32(int32_t m) { return m == kModeX8R8G8B8 || m == kModeA8R8G8B8; }

// Chooses the kernel for a valid mode, a level 0..256 and compatible pixel modes; nothing when
// the pair draws nothing in that mode.
std::optional<Plan> planEffect(int32_t mode, uint32_t L, int32_t sm, int32_t dm) {
  using K = Kernel;
  // An absent kernel becomes an absent Plan, which applyEffect treats as done with nothing drawn.
  auto pick = [&](std::optional<K> k, uint32_t level) -> std::optional<Plan> {
    if (!k) return std::nullopt;
    return Plan{*k, level};
  };
  // Chooses by source mode first. A 16-bit source takes k00. An X8 source takes k11 onto X8 and
  // k12 onto any other destination. An A8 source takes k21 onto X8 and k22 otherwise. Any other
  // source mode draws nothing.
  auto pairs = [&](std::optional<K> k00, std::optional<K> k11, std::optional<K> k12,
                   std::optional<K> k21, std::optional<K> k22) -> std::optional<K> {
    if (sm == kModeX1R5G5B5) return k00;
    if (sm == kModeX8R8G8B8) return dm == kModeX8R8G8B8 ? k11 : k12;
    if (sm == kModeA8R8G8B8) return dm == kModeX8R8G8B8 ? k21 : k22;
    return std::nullopt;
  };
  const std::optional<K> none;
  switch (mode) {
    case 0:
    normal:
      if (sm == kModeX1R5G5B5) return pick(K::Normal00, 0);
      if (sm == kModeX8R8G8B8 && dm == kModeX8R8G8B8) return pick(K::Copy, 0);
      return pick(pairs(none, none, K::Normal12, K::Normal21, K::Normal22), 0);
    case 1:
    case 32:
      // Transparency 0 draws as mode 0. A level of 256 or more is fully transparent and draws
      // nothing.
      if (L == 0) goto normal;
      if (L >= 256) return std::nullopt;
      return pick(pairs(K::Transp00, K::Transp11, K::Transp12, K::Transp21, K::Transp22), L);
    case 2:
    case 33:
      // Level 64 becomes L = 192 here. Level 256 becomes 0 and so draws nothing.
      if (mode == 33) L = 256 - L;
      if (L == 0) return std::nullopt;
      return pick(pairs(K::Add00, K::Add11, K::Add12, K::Add21, K::Add22), L);
    case 3:
    case 34:
      if (mode == 34) L = 256 - L;
      if (L == 0) return std::nullopt;
      return pick(pairs(none, none, none, K::Sub21, none), L);
    case 4:
    case 35:
      if (mode == 35) L = 256 - L;
      if (L == 0) return std::nullopt;
      // A gray source takes Mul33 whatever the destination mode is.
      if (sm == kModeGray) return pick(K::Mul33, L);
      return pick(pairs(none, K::Mul11, none, K::Mul21, none), L);
    case 5:
    case 192:
      // A fade at level 0 leaves the source unchanged, so it is drawn as a plain copy.
      if (L == 0) goto copy;
      return pick(pairs(K::Black00, K::Black11, none, K::Black21, K::Black22), L);
    case 193: return pick(pairs(K::White00, K::White11, none, none, none), L);
    // Both X8 source pairs share Cut11, and both A8 source pairs share CutAlpha.
    case 64: return pick(pairs(K::Cut00, K::Cut11, K::Cut11, K::CutAlpha, K::CutAlpha), L);
    case 65: return pick(K::Clear, 0);
    case 128:
    copy:
      // X8 onto another 32-bit mode goes through Normal12, which forces alpha to 255. A8 onto X8
      // goes through Copy21. A 16-bit source onto a different mode draws nothing.
      if (sm == dm) return pick(K::Copy, 0);
      return pick(pairs(none, none, K::Normal12, K::Copy21, none), 0);
    case 240:
      if (L == 0) goto copy;
      if (L >= 256) return std::nullopt;
      // The cross-fade reuses Transp11 for both 32-bit source modes, whatever the destination.
      if (sm == kModeX1R5G5B5) return pick(K::Cross00, L);
      if (is32(sm)) return pick(K::Transp11, L);
      return std::nullopt;
    case 255:
      // Levels 4 and up draw as mode 0; levels 0..3 go to Channel with that level.
      if (L >= 4) goto normal;
      if (is32(sm)) return pick(K::Channel, L);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Each view spans from its first byte to the end of its last row's last pixel, end = pixels +
// (height - 1) * stride + width * bpp. Two spans overlap when each starts before the other ends.
bool sharesMemory(const ImageView& a, const ImageView& b) {
  auto end = [](const ImageView& v) {
    return v.pixels + static_cast<intptr_t>(v.height - 1) * v.stride +
           static_cast<intptr_t>(v.width) * v.bpp;
  };
  return a.pixels < end(b) && b.pixels < end(a);
}

}  // namespace

int applyEffect(const ImageView& dst, const ImageView& src, int32_t mode, int32_t level) {
  // When several checks fail, this order decides which error code is returned.
  if (!modesCompatible(src.mode, dst.mode)) return kBlitIncompatible;
  if (!isValidEffectLevel(level)) return kBlitBadLevel;
  if (!isValidEffectMode(mode)) return kBlitBadMode;
  // When the sizes differ, only the common top-left part is drawn.
  const int32_t width = std::min(dst.width, src.width);
  const int32_t height = std::min(dst.height, src.height);
  if (width <= 0 || height <= 0) return kBlitDone;
  const std::optional<Plan> plan =
      planEffect(mode, static_cast<uint32_t>(level), src.mode, dst.mode);
  if (!plan) return kBlitDone;

  // The kernel steps through pixels using the destination's bytes per pixel.
  BlitRows rows{dst.pixels, src.pixels, dst.stride, src.stride, width, height, dst.bpp};
  std::unique_ptr<uint8_t[]> snapshot;
  // The snapshot packs its rows tightly: width 100 at 4 bytes gives a stride of 400. The kernel
  // then reads the source as it was before any of its own writes.
  if (plan->kernel != Kernel::Clear && sharesMemory(dst, src)) {
    const size_t rowBytes = static_cast<size_t>(width) * src.bpp;
    snapshot.reset(new uint8_t[rowBytes * height]);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(snapshot.get() + y * rowBytes, src.row(y), rowBytes);
    rows.src = snapshot.get();
    rows.srcStride = static_cast<intptr_t>(rowBytes);
  }
  activeKernels()[plan->kernel](rows, plan->level);
  return kBlitDone;
}

// The rectangles are inclusive. Example: dst width 640, x = -10, w = 100 gives left 0 and right
// min(89, 639) = 89, so d spans 0..89 and s spans 10..99.
bool placeOnto(const ImageView& dst, int32_t x, int32_t y, int32_t w, int32_t h, Rect& d, Rect& s) {
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + w - 1, int64_t{dst.width} - 1);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + h - 1, int64_t{dst.height} - 1);
  if (right < left || bottom < top) return false;
  d = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
       static_cast<int32_t>(bottom)};
  s = {static_cast<int32_t>(left - x), static_cast<int32_t>(top - y),
       static_cast<int32_t>(right - x), static_cast<int32_t>(bottom - y)};
  return true;
}

int blit(const ImageView& dst, int32_t x, int32_t y, const ImageView& src, int32_t mode,
         int32_t level) {
  Rect d, s;
  if (!placeOnto(dst, x, y, src.width, src.height, d, s)) return kBlitNoOverlap;
  return applyEffect(dst.sub(d), src.sub(s), mode, level);
}

int blitOver(const ImageView& dst, int32_t x, int32_t y, const ImageView& under,
             const ImageView& over, int32_t mode, int32_t level) {
  // The sizes must match so that one placement serves both pictures. The validity checks are
  // repeated so that any error is reported by the fallback's blit calls.
  const bool together = under.width == over.width && under.height == over.height &&
                        under.mode == over.mode && under.width > 0 && under.height > 0 &&
                        modesCompatible(under.mode, dst.mode) && isValidEffectLevel(level) &&
                        isValidEffectMode(mode) && !sharesMemory(dst, under) &&
                        !sharesMemory(dst, over);
  if (!together) {
    // The under copy's result is dropped; the result of drawing over is the one returned.
    blit(dst, x, y, under, 128, 0);
    return blit(dst, x, y, over, mode, level);
  }
  Rect d, s;
  if (!placeOnto(dst, x, y, over.width, over.height, d, s)) return kBlitNoOverlap;
  const ImageView out = dst.sub(d), below = under.sub(s), above = over.sub(s);
  // Either plan may be empty; an empty one is skipped in every band.
  const std::optional<Plan> copy = planEffect(128, 0, under.mode, dst.mode);
  const std::optional<Plan> draw =
      planEffect(mode, static_cast<uint32_t>(level), over.mode, dst.mode);
  // Looked up once per process; fadeOverKernel can return no function, and the check below then
  // falls through to the banded path.
  static const FadeFn fade = fadeOverKernel();
  // The fused path reads under and over in one pass and writes each destination pixel once, with
  // the Transp11 level.
  if (fade && copy && copy->kernel == Kernel::Copy && draw && draw->kernel == Kernel::Transp11 &&
      out.bpp == 4) {
    fade({out.pixels, below.pixels, above.pixels, out.stride, below.stride, above.stride, out.width,
          out.height},
         draw->level);
    return kBlitDone;
  }
  const KernelTable& kernels = activeKernels();
  // Every kernel works pixel by pixel, so the pictures may go in bands; a band of about
  // 16 KiB of destination stays in the first-level cache between the two kernels.
  const size_t rowBytes = static_cast<size_t>(out.width) * out.bpp;
  // For example, width 640 at 4 bytes is 2560 bytes a row, so 16384 / 2560 gives 6 rows. A row
  // wider than 16 KiB gives bands of 1 row.
  const int32_t band = static_cast<int32_t>(std::max<size_t>(1, 16384 / rowBytes));
  for (int32_t row = 0; row < out.height; row += band) {
    const int32_t rows = std::min(band, out.height - row);
    // Copy must finish a band before draw reads those destination rows.
    if (copy)
      kernels[copy->kernel](
          {out.row(row), below.row(row), out.stride, below.stride, out.width, rows, out.bpp},
          copy->level);
    if (draw)
      kernels[draw->kernel](
          {out.row(row), above.row(row), out.stride, above.stride, out.width, rows, out.bpp},
          draw->level);
  }
  return kBlitDone;
}

}  // namespace orv
