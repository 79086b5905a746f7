// The vector kernel sets against the scalar reference: exhaustive over alpha x level x channel
// value, exhaustive over source x destination channel pairs at chosen levels, and random
// pictures of every width (so the column tails are covered).

#include "graphics/blit_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace orv {
namespace {

struct Variant {
  const char* name;
  KernelTable table;
};

// Always returns the SSE2 set, and adds the AVX2 and AVX-512 BW sets only when the processor
// reports them, so every test here compares one to three sets against the scalar reference.
std::vector<Variant> vectorSets() {
  std::vector<Variant> v{{"sse2", sse2Kernels()}};
  if (cpuHasAvx2()) v.push_back({"avx2", avx2Kernels()});
  if (cpuHasAvx512Bw()) v.push_back({"avx512", avx512Kernels()});
  return v;
}

// Kernels with a vector version, with the levels they are called with.
struct Case {
  // The inclusive range of levels the kernel is tried with; a range of 0 to 0 runs it at level 0
  // only.
  Kernel kernel;
  uint32_t minLevel, maxLevel;
};
// The exhaustive test walks every level in each range, so a case such as Black21 with 1 to 256
// runs 256 full 256 x 256 pictures for each vector set.
const Case kVectorCases[] = {
    {Kernel::Normal21, 0, 0},   {Kernel::Normal12, 0, 0},  {Kernel::Transp11, 1, 255},
    {Kernel::Transp21, 1, 255}, {Kernel::Black21, 1, 256}, {Kernel::Black11, 1, 256},
    {Kernel::White11, 0, 256},  {Kernel::Add11, 1, 256},   {Kernel::Add21, 1, 256},
    {Kernel::Sub21, 1, 256},    {Kernel::Copy21, 0, 0},    {Kernel::Normal22, 0, 0},
};

// Wraps the buffers as tightly packed rows: both strides are width * 4 bytes. The final 4, like
// the 2 in the 16-bit test, matches the byte size of a pixel.
void run(KernelFn fn, std::vector<uint8_t>& dst, const std::vector<uint8_t>& src, int32_t width,
         int32_t height, uint32_t level) {
  BlitRows r{dst.data(), src.data(), width * 4, width * 4, width, height, 4};
  fn(r, level);
}

// Byte index of the first mismatch, or -1 when none. It reads b at a's indices, so callers keep
// both vectors the same length by copying them from one base.
int firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return -1;
}

TEST(BlitKernels, VectorSetsMatchReferenceOverAlphaLevelAndChannel) {
  const KernelTable& ref = referenceKernels();
  const std::vector<Variant> sets = vectorSets();
  // Row = alpha, column = channel value; the destination varies with both.
  std::vector<uint8_t> src(256 * 256 * 4), base(256 * 256 * 4);
  // Pixel index is a * 256 + v, so each row holds one alpha and each column one channel value.
  for (int a = 0; a < 256; ++a)
    for (int v = 0; v < 256; ++v) {
      uint8_t* s = &src[(a * 256 + v) * 4];
      uint8_t* d = &base[(a * 256 + v) * 4];
      // The three source channels run through v differently (v, 255 - v, 7v wrapped to a byte), so
      // each channel lane sees its own values.
      s[0] = static_cast<uint8_t>(v), s[1] = static_cast<uint8_t>(255 - v);
      s[2] = static_cast<uint8_t>(v * 7), s[3] = static_cast<uint8_t>(a);
      // For a = 1, v = 2 the destination is 75, 3, 12, 5: each byte depends on both loop values.
      d[0] = static_cast<uint8_t>(v * 37 + a), d[1] = static_cast<uint8_t>(v ^ a);
      d[2] = static_cast<uint8_t>(a + 11), d[3] = static_cast<uint8_t>(v + 3 * a);
    }
  for (const Case& c : kVectorCases) {
    for (uint32_t L = c.minLevel; L <= c.maxLevel; ++L) {
      // A fresh copy of base for each level and set, because the kernels write the destination in
      // place.
      std::vector<uint8_t> want = base;
      run(ref[c.kernel], want, src, 256, 256, L);
      for (const Variant& set : sets) {
        std::vector<uint8_t> got = base;
        run(set.table[c.kernel], got, src, 256, 256, L);
        const int at = firstDifference(want, got);
        // The failing byte is (a * 256 + v) * 4 + channel, so at = 1030 reports alpha 1, value 1,
        // byte 2.
        ASSERT_EQ(at, -1) << set.name << " kernel " << static_cast<int>(c.kernel) << " level " << L
                          << " alpha " << at / 1024 << " value " << (at / 4) % 256 << " byte "
                          << at % 4;
      }
    }
  }
}

TEST(BlitKernels, VectorSetsMatchReferenceOverAllChannelPairs) {
  const KernelTable& ref = referenceKernels();
  const std::vector<Variant> sets = vectorSets();
  // Every (source, destination) channel pair, at edge and middle levels and spread alphas.
  const uint32_t levels[] = {1, 128, 256};
  // Alphas at both ends (0 to 3 and 253 to 255) and around the middle.
  const int alphas[] = {0, 1, 2, 3, 64, 127, 128, 129, 200, 253, 254, 255};
  std::vector<uint8_t> src(65536 * 4), base(65536 * 4);
  for (int a : alphas) {
    for (int i = 0; i < 65536; ++i) {
      uint8_t* s = &src[i * 4];
      uint8_t* d = &base[i * 4];
      // Source byte 0 is the low byte of i and destination byte 0 the high byte, so over 65536
      // pixels every (source, destination) pair of values meets once. Bytes 1 swap the roles and
      // cover every pair again.
      s[0] = static_cast<uint8_t>(i), s[1] = static_cast<uint8_t>(i >> 8);
      s[2] = static_cast<uint8_t>(i * 3), s[3] = static_cast<uint8_t>(a);
      d[0] = static_cast<uint8_t>(i >> 8), d[1] = static_cast<uint8_t>(i);
      d[2] = static_cast<uint8_t>(i * 5), d[3] = static_cast<uint8_t>(i + a);
    }
    for (const Case& c : kVectorCases) {
      for (uint32_t L : levels) {
        // Levels outside a kernel's range are pulled into it: for Normal21 (0 to 0) all three
        // become 0, and for Transp11 256 becomes 255.
        L = std::clamp(L, c.minLevel, c.maxLevel);
        std::vector<uint8_t> want = base;
        run(ref[c.kernel], want, src, 256, 256, L);
        for (const Variant& set : sets) {
          std::vector<uint8_t> got = base;
          run(set.table[c.kernel], got, src, 256, 256, L);
          ASSERT_EQ(firstDifference(want, got), -1)
              << set.name << " kernel " << static_cast<int>(c.kernel) << " level " << L << " alpha "
              << a;
        }
      }
    }
  }
}

// Alpha over alpha divides by a total that depends on both alphas: every (source alpha,
// destination alpha) pair, with extreme and middle channel values.
TEST(BlitKernels, AlphaOverAlphaMatchesReferenceForEveryAlphaPair) {
  const KernelTable& ref = referenceKernels();
  std::vector<uint8_t> src(65536 * 4), base(65536 * 4);
  for (int i = 0; i < 65536; ++i) {
    uint8_t* s = &src[i * 4];
    uint8_t* d = &base[i * 4];
    // Source alpha is the low byte of i and destination alpha the high byte, so each of the 65536
    // alpha pairs appears exactly once. The outer channels are held at 0 and 255 while the middle
    // one varies.
    s[0] = 255, s[1] = static_cast<uint8_t>(i * 7), s[2] = 0, s[3] = static_cast<uint8_t>(i);
    d[0] = 0, d[1] = static_cast<uint8_t>(i * 13), d[2] = 255, d[3] = static_cast<uint8_t>(i >> 8);
  }
  std::vector<uint8_t> want = base;
  run(ref[Kernel::Normal22], want, src, 256, 256, 0);
  for (const Variant& set : vectorSets()) {
    std::vector<uint8_t> got = base;
    run(set.table[Kernel::Normal22], got, src, 256, 256, 0);
    const int at = firstDifference(want, got);
    // With i = destinationAlpha * 256 + sourceAlpha, (at / 4) % 256 recovers the source alpha and
    // at / 1024 the destination alpha.
    ASSERT_EQ(at, -1) << set.name << " source alpha " << (at / 4) % 256 << " destination alpha "
                      << at / 1024;
  }
}

// 16-bit pixels: 0 is transparent, every other value is copied.
TEST(BlitKernels, SixteenBitNormalMatchesReference) {
  // Fixed seed, so a failing width reproduces.
  std::mt19937 rng(99);
  for (const Variant& set : vectorSets()) {
    for (int32_t width = 1; width <= 70; ++width) {
      // Four rows of width 2-byte pixels, which matches the height of 4 and stride width * 2
      // passed below.
      std::vector<uint8_t> src(width * 4 * 2), dst(width * 4 * 2);
      for (size_t i = 0; i < src.size(); i += 2) {
        // About a third of the pixels are 0, so the transparent case is hit often. A nonzero draw
        // takes a second rng() value, which may itself be 0.
        const uint16_t v = rng() % 3 == 0 ? 0 : static_cast<uint16_t>(rng());
        std::memcpy(&src[i], &v, 2);
        dst[i] = static_cast<uint8_t>(rng()), dst[i + 1] = static_cast<uint8_t>(rng());
      }
      std::vector<uint8_t> want = dst, got = dst;
      const BlitRows a{want.data(), src.data(), width * 2, width * 2, width, 4, 2};
      const BlitRows b{got.data(), src.data(), width * 2, width * 2, width, 4, 2};
      referenceKernels()[Kernel::Normal00](a, 0);
      set.table[Kernel::Normal00](b, 0);
      ASSERT_EQ(firstDifference(want, got), -1) << set.name << " width " << width;
    }
  }
}

// Widths run from 1 to 37 against three rows of random bytes.
TEST(BlitKernels, VectorSetsMatchReferenceOnRandomPicturesOfEveryWidth) {
  const KernelTable& ref = referenceKernels();
  std::mt19937 rng(1234);
  for (const Variant& set : vectorSets()) {
    for (const Case& c : kVectorCases) {
      for (int32_t width = 1; width <= 37; ++width) {
        const int32_t height = 3;
        // Sprite-like alpha: mostly 0 or 255, some edges.
        std::vector<uint8_t> src(width * height * 4), dst(width * height * 4);
        for (size_t i = 0; i < src.size(); ++i) {
          src[i] = static_cast<uint8_t>(rng());
          dst[i] = static_cast<uint8_t>(rng());
          // Every fourth byte is the alpha. k picks 0 or 255 for half of them and leaves the
          // random value for the rest.
          if (i % 4 == 3) {
            const uint32_t k = rng() % 4;
            src[i] = k == 0 ? 0 : k == 1 ? 255 : src[i];
          }
        }
        // A level inside the inclusive range; for a 0 to 0 case the modulus is 1 and L is always
        // 0.
        const uint32_t L = c.minLevel + rng() % (c.maxLevel - c.minLevel + 1);
        std::vector<uint8_t> want = dst, got = dst;
        run(ref[c.kernel], want, src, width, height, L);
        run(set.table[c.kernel], got, src, width, height, L);
        ASSERT_EQ(firstDifference(want, got), -1)
            << set.name << " kernel " << static_cast<int>(c.kernel) << " width " << width;
      }
    }
  }
}

// The one-pass cross-fade against the Copy kernel followed by Transp11, at every level, on
// rows of every width up to a few vectors that start anywhere within a cache line, with
// strides of their own.
void expectFadeMatches(FadeFn fade) {
  const KernelTable& ref = referenceKernels();
  std::mt19937 rng(77);
  auto randomBytes = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
  };
  for (uint32_t L = 1; L <= 255; ++L) {
    // Width is 1 to 70 pixels, and a fresh one is drawn for each level.
    const int32_t width = 1 + static_cast<int32_t>(rng() % 70), height = 3;
    // Offsets in whole pixels, and strides with a few pixels of slack each.
    auto offset = [&] { return static_cast<size_t>(rng() % 16) * 4; };
    // Row pitch in bytes: the width plus 0 to 4 spare pixels, times 4.
    auto stride = [&] { return static_cast<intptr_t>(width + rng() % 5) * 4; };
    const size_t atDst = offset(), atUnder = offset(), atOver = offset();
    const intptr_t dstStride = stride(), underStride = stride(), overStride = stride();
    // Each buffer covers its offset plus a full stride for every row, the last row's slack
    // included.
    const std::vector<uint8_t> under = randomBytes(atUnder + underStride * height);
    const std::vector<uint8_t> over = randomBytes(atOver + overStride * height);
    const std::vector<uint8_t> base = randomBytes(atDst + dstStride * height);
    std::vector<uint8_t> want = base, got = base;
    // The two-step reference: copy the picture under into the destination, then draw the picture
    // over it with Transp11 at level L.
    ref[Kernel::Copy](
        {want.data() + atDst, under.data() + atUnder, dstStride, underStride, width, height, 4}, 0);
    ref[Kernel::Transp11](
        {want.data() + atDst, over.data() + atOver, dstStride, overStride, width, height, 4}, L);
    // The one-pass kernel takes the destination, both pictures and their three strides at once,
    // and must leave exactly the bytes of the two steps.
    fade({got.data() + atDst, under.data() + atUnder, over.data() + atOver, dstStride, underStride,
          overStride, width, height},
         L);
    ASSERT_EQ(firstDifference(want, got), -1) << "level " << L << " width " << width;
  }
}

TEST(BlitKernels, OnePassFadeMatchesCopyThenTransparency) {
  // A null one-pass kernel means the processor offers none, so the test is skipped rather than
  // failed.
  if (!fadeOverKernel()) GTEST_SKIP() << "no one-pass fade on this processor";
  for (const FadeFn fade : {fadeOverKernel(), avx2FadeOver()}) {
    // The trace tells the two runs apart by comparing function pointers.
    SCOPED_TRACE(fade == avx2FadeOver() ? "AVX2" : "widest");
    expectFadeMatches(fade);
  }
}

}  // namespace
}  // namespace orv
