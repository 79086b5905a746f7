// The vector paths of the effect routines against their scalar reference: the same bytes for
// random pictures, operands, odd widths (vector tails) and in-place use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <utility>

#include "base/parallel_rows.h"
#include "effects/drawing.h"
#include "effects/effect_vectors.h"
#include "effects/transforms.h"
#include "effects_fixture.h"
#include "graphics/blitter.h"

namespace orv::test {
namespace {

// Runs `draw` on copies of the destination on the scalar reference, then on each vector set
// (a set the processor lacks falls back to the widest it has), and compares. `draw` gets the
// destination and the picture the case reads (the destination itself in place).
void expectSameBytes(const ImageView& dst, const ImageView& src, bool inPlace,
                     const std::function<void(const ImageView&, const ImageView&)>& draw) {
  OwnedImage ref = copyOf(dst);
  setEffectVectors(EffectVectors::Scalar);
  draw(ref.view, inPlace ? ref.view : src);
  for (EffectVectors set : {EffectVectors::Sse2, EffectVectors::Avx2, EffectVectors::Avx512}) {
    OwnedImage got = copyOf(dst);
    setEffectVectors(set);
    draw(got.view, inPlace ? got.view : src);
    ASSERT_EQ(bytesOf(ref.view), bytesOf(got.view)) << "set " << static_cast<int>(set);
  }
}

class VectorPaths : public ::testing::Test {
 protected:
  void TearDown() override { setEffectVectorsEnabled(true); }
  std::mt19937 rng{20261216};
  int32_t any(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  }
};

TEST_F(VectorPaths, MaskedWipe) {
  for (int round = 0; round < 60; ++round) {
    const int32_t w = any(1, 37), h = any(1, 9);
    OwnedImage src = patterned(w, h, kModeX8R8G8B8, round);
    OwnedImage mask = patterned(w, h, kModeGray, round + 100);
    OwnedImage dst = patterned(any(1, 40), any(1, 10), kModeX8R8G8B8, round + 200);
    const int32_t x = any(-5, 5), y = any(-3, 3), softness = any(0, 40), level = any(0, 256);
    SCOPED_TRACE(testing::Message() << "w " << w << " softness " << softness << " level " << level);
    expectSameBytes(dst.view, src.view, round % 4 == 3,
                    [&](const ImageView& d, const ImageView& s) {
                      const ImageView from = s.width == w && s.height == h ? s : src.view;
                      maskedWipe(d, x, y, from, mask.view, softness, level);
                    });
  }
}

// A smooth rule picture: long runs that all leave, all copy or blend their pixels, and the
// edges between them inside a vector step.
TEST_F(VectorPaths, MaskedWipeOverARamp) {
  const int32_t w = 203, h = 4;
  OwnedImage src = patterned(w, h, kModeX8R8G8B8, 1);
  OwnedImage dst = patterned(w, h, kModeX8R8G8B8, 2);
  OwnedImage mask = patterned(w, h, kModeGray, 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) mask.view.row(y)[x] = static_cast<uint8_t>((x * (y + 1)) / 2);
  for (int32_t softness : {0, 1, 2, 5, 8, 9})
    for (int32_t level : {0, 1, 37, 128, 200, 256}) {
      SCOPED_TRACE(testing::Message() << "softness " << softness << " level " << level);
      expectSameBytes(dst.view, src.view, false, [&](const ImageView& d, const ImageView& s) {
        maskedWipe(d, 0, 0, s, mask.view, softness, level);
      });
    }
}

// The rule frame in one call against the scalar copy and wipe: views that start anywhere in a
// cache line with strides of their own, clipped placements, smooth and random rules, every
// softness and level, and operands that must go the two-call way (the destination as the
// picture under, pictures of differing sizes, softness above 8, bad levels).
TEST_F(VectorPaths, MaskedWipeOverEqualsCopyThenWipe) {
  // A w x h view inside a larger picture, at a random offset.
  auto inside = [&](OwnedImage& img, int32_t w, int32_t h, int32_t mode, uint32_t seed) {
    img = patterned(w + any(0, 19), h + any(0, 2), mode, seed);
    const int32_t ox = any(0, img.view.width - w), oy = any(0, img.view.height - h);
    return img.view.sub({ox, oy, ox + w - 1, oy + h - 1});
  };
  for (int round = 0; round < 120; ++round) {
    const int32_t w = any(1, 70), h = any(1, 5);
    OwnedImage underImg, srcImg, maskImg, dstImg;
    const ImageView under = inside(underImg, round % 7 == 1 ? w + 1 : w, h, kModeX8R8G8B8, round);
    const ImageView src = inside(srcImg, w, h, kModeX8R8G8B8, round + 300);
    const ImageView mask = inside(maskImg, w, h, kModeGray, round + 600);
    if (round % 2 == 0)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) mask.row(y)[x] = static_cast<uint8_t>(x * 4 + y * 9);
    const bool sized = round % 7 == 2;  // the destination is the picture under
    const ImageView dst =
        inside(dstImg, sized ? w : any(1, 75), sized ? h : any(1, 6), kModeX8R8G8B8, round + 900);
    const int32_t x = sized ? 0 : any(-6, 6), y = sized ? 0 : any(-2, 2);
    const int32_t softness = round % 7 == 3 ? any(9, 40) : any(0, 8);
    const int32_t level = round % 7 == 4 ? 257 : any(0, 256);
    SCOPED_TRACE(testing::Message() << "round " << round << " w " << w << " softness " << softness
                                    << " level " << level);
    OwnedImage want = copyOf(dst);
    setEffectVectors(EffectVectors::Scalar);
    blit(want.view, x, y, sized ? want.view : under, 128, 0);
    const int wantResult = maskedWipe(want.view, x, y, src, mask, softness, level);
    for (EffectVectors set :
         {EffectVectors::Scalar, EffectVectors::Sse2, EffectVectors::Avx2, EffectVectors::Avx512}) {
      OwnedImage gotImg;
      const ImageView got = inside(gotImg, dst.width, dst.height, kModeX8R8G8B8, 0);
      for (int32_t r = 0; r < dst.height; ++r)
        std::memcpy(got.row(r), dst.row(r), static_cast<size_t>(dst.width) * 4);
      setEffectVectors(set);
      EXPECT_EQ(maskedWipeOver(got, x, y, sized ? got : under, src, mask, softness, level),
                wantResult);
      ASSERT_EQ(bytesOf(want.view), bytesOf(got)) << "set " << static_cast<int>(set);
    }
  }
}

TEST_F(VectorPaths, Blur) {
  for (int32_t radius : {1, 2, 8, 31, 32, 63, 64, 100, 255, 256})
    for (int32_t type : {0, 1})
      for (bool inPlace : {false, true}) {
        // Rows wider than the window too, whose middle blocks read the source directly.
        const int32_t w = inPlace ? any(1, 300) : any(1, 1200), h = any(1, 9);
        OwnedImage src = patterned(w, h, kModeX8R8G8B8, radius);
        OwnedImage dst = patterned(w, h, kModeX8R8G8B8, radius + 1);
        SCOPED_TRACE(testing::Message() << "radius " << radius << " type " << type << " w " << w);
        expectSameBytes(dst.view, src.view, inPlace, [&](const ImageView& d, const ImageView& s) {
          horizontalGradation(d, s, type, radius);
        });
      }
}

TEST_F(VectorPaths, Mosaic) {
  for (int32_t blocks : {1, 2, 3, 6, 128, 100000})
    for (int32_t t : {-7, 0, 1, 100, 255})
      for (bool inPlace : {false, true}) {
        const int32_t w = any(1, 50), h = any(1, 20);
        OwnedImage src = patterned(w, h, kModeX8R8G8B8, blocks);
        OwnedImage dst = patterned(w + any(0, 3), h, kModeX8R8G8B8, blocks + 7);
        SCOPED_TRACE(testing::Message() << "blocks " << blocks << " t " << t << " w " << w);
        expectSameBytes(dst.view, src.view, inPlace,
                        [&](const ImageView& d, const ImageView& s) { mosaic(d, s, blocks, t); });
      }
}

TEST_F(VectorPaths, DistortionThroughOneMap) {
  for (int round = 0; round < 20; ++round) {
    const int32_t w = any(1, 40), h = any(1, 12);
    OwnedImage src = patterned(w, h, kModeX8R8G8B8, round);
    OwnedImage dst = patterned(w, h, kModeX8R8G8B8, round + 1);
    // Raw map words: every offset from far outside the picture to a few pixels.
    OwnedImage map = patterned(w, h, kModeVectorMap, round + 2);
    if (round % 2 == 0)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < 2 * w; ++i) reinterpret_cast<int16_t*>(map.view.row(y))[i] >>= 9;
    const int32_t level = any(1, 256);
    for (bool bilinear : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << " level " << level << " bilinear " << bilinear);
      expectSameBytes(dst.view, src.view, round % 5 == 4,
                      [&](const ImageView& d, const ImageView& s) {
                        vectorWarp(d, s, map.view, nullptr, level, bilinear);
                      });
    }
  }
}

// Two maps, nearest and bilinear, at every kind of level (0 and 256 take one map whole when
// bilinear); the second map raw or small.
TEST_F(VectorPaths, DistortionThroughTwoMaps) {
  for (int round = 0; round < 24; ++round) {
    const int32_t w = any(1, 70), h = any(1, 8);
    OwnedImage src = patterned(std::max(1, w + any(-10, 10)), h, kModeX8R8G8B8, round);
    OwnedImage dst = patterned(w, h, kModeX8R8G8B8, round + 1);
    OwnedImage first = patterned(w, h, kModeVectorMap, round + 2);
    OwnedImage second = patterned(w, h, kModeVectorMap, round + 3);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t i = 0; i < 2 * w; ++i) {
        reinterpret_cast<int16_t*>(first.view.row(y))[i] >>= 8;
        if (round % 2 == 0) reinterpret_cast<int16_t*>(second.view.row(y))[i] >>= 9;
      }
    const int32_t level = round % 6 == 0 ? 0 : round % 6 == 1 ? 256 : any(1, 255);
    for (bool bilinear : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << " level " << level << " bilinear " << bilinear);
      expectSameBytes(dst.view, src.view, false, [&](const ImageView& d, const ImageView& s) {
        vectorWarp(d, s, first.view, &second.view, level, bilinear);
      });
    }
  }
}

// Two maps with words at the ends of their range in some lanes, so that the difference of the
// maps needs 17 bits there, while the blend at the level moves those pixels by a few pixels.
TEST_F(VectorPaths, DistortionBetweenFarApartMaps) {
  for (int round = 0; round < 12; ++round) {
    const int32_t w = any(16, 70), h = any(1, 4), level = any(129, 255);
    OwnedImage src = patterned(w, h, kModeX8R8G8B8, round);
    OwnedImage dst = patterned(w, h, kModeX8R8G8B8, round + 1);
    OwnedImage first = patterned(w, h, kModeVectorMap, round + 2);
    OwnedImage second = patterned(w, h, kModeVectorMap, round + 3);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t i = 0; i < 2 * w; ++i) {
        int16_t& a = reinterpret_cast<int16_t*>(first.view.row(y))[i];
        int16_t& b = reinterpret_cast<int16_t*>(second.view.row(y))[i];
        if ((i + y) % 3 != 0) {
          a = static_cast<int16_t>(a >> 9), b = static_cast<int16_t>(b >> 9);
          continue;
        }
        // a + (b - a) * level / 256 near 0, with a the word's lowest or highest value.
        a = (i / 2 + y) % 2 ? -32768 : 32764;
        const int64_t to = a - int64_t{a} * 256 / level + any(-32, 32);
        b = static_cast<int16_t>(std::clamp<int64_t>(to, -32768, 32767));
      }
    for (bool bilinear : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << " level " << level << " bilinear " << bilinear);
      expectSameBytes(dst.view, src.view, false, [&](const ImageView& d, const ImageView& s) {
        vectorWarp(d, s, first.view, &second.view, level, bilinear);
      });
    }
  }
}

// Maps that move the picture smoothly (shifts, zooms, a slight slope between rows), one or two
// of them, so that most blocks read one row of the source, near its edges too, and some
// straddle two rows.
TEST_F(VectorPaths, DistortionThroughASmoothMap) {
  for (int round = 0; round < 40; ++round) {
    const int32_t w = any(1, 90), h = any(1, 6);
    OwnedImage src =
        patterned(std::max(1, w + any(-20, 20)), std::max(1, h + any(-2, 2)), kModeX8R8G8B8, round);
    OwnedImage dst = patterned(w, h, kModeX8R8G8B8, round + 1);
    // Odd rounds blend towards a second smooth map.
    OwnedImage maps[2] = {patterned(w, h, kModeVectorMap, round + 2),
                          patterned(w, h, kModeVectorMap, round + 3)};
    for (OwnedImage& map : maps) {
      const int32_t shiftX = any(-40 * 16, 40 * 16), shiftY = any(-3 * 16, 3 * 16);
      const int32_t zoomX = any(-16, 16), zoomY = any(-16, 16), slope = any(-2, 2);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          int16_t* v = reinterpret_cast<int16_t*>(map.view.row(y)) + 2 * x;
          v[0] = static_cast<int16_t>(shiftX + x * zoomX);
          v[1] = static_cast<int16_t>(shiftY + y * zoomY + x * slope);
        }
    }
    const ImageView* second = round % 2 ? &maps[1].view : nullptr;
    const int32_t level = round % 4 == 0 ? 256 : any(1, 256);
    for (bool bilinear : {false, true}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " level " << level << " bilinear "
                                      << bilinear << " two maps " << (second != nullptr));
      expectSameBytes(dst.view, src.view, false, [&](const ImageView& d, const ImageView& s) {
        vectorWarp(d, s, maps[0].view, second, level, bilinear);
      });
    }
  }
}

// A picture tall enough that the warp's rows go out in several chunks, to one worker or
// three: each chunk reads rows far above and below its own, and in place the whole source must
// stay as it was until every chunk is done.
TEST_F(VectorPaths, DistortionInRowChunks) {
  const int32_t saved = rowWorkers();
  const int32_t w = 45, h = 1500;  // 16384 / 45 = 364 rows a chunk
  OwnedImage src = patterned(w, h, kModeX8R8G8B8, 11);
  OwnedImage dst = patterned(w, h, kModeX8R8G8B8, 12);
  OwnedImage maps[2] = {patterned(w, h, kModeVectorMap, 13), patterned(w, h, kModeVectorMap, 14)};
  for (OwnedImage& map : maps)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t i = 0; i < 2 * w; ++i) reinterpret_cast<int16_t*>(map.view.row(y))[i] >>= 2;
  for (int32_t workers : {1, 3}) {
    setRowWorkers(workers);
    for (int round = 0; round < 4; ++round) {
      const bool bilinear = round % 2, inPlace = round == 2;
      const ImageView* second = round == 3 ? &maps[1].view : nullptr;
      SCOPED_TRACE(testing::Message() << workers << " workers, round " << round);
      expectSameBytes(dst.view, src.view, inPlace, [&](const ImageView& d, const ImageView& s) {
        vectorWarp(d, s, maps[0].view, second, 200, bilinear);
      });
    }
  }
  setRowWorkers(saved);
}

// The mosaic's block rows in chunks (32768 / 40 = 819 rows, rounded up to whole block rows),
// with small and large blocks, copied and blended.
TEST_F(VectorPaths, MosaicInRowChunks) {
  const int32_t saved = rowWorkers();
  const int32_t w = 40, h = 2500;
  OwnedImage src = patterned(w, h, kModeX8R8G8B8, 21);
  OwnedImage dst = patterned(w, h, kModeX8R8G8B8, 22);
  for (int32_t workers : {1, 3}) {
    setRowWorkers(workers);
    for (int32_t blocks : {1, 2, 6, 100})
      for (int32_t t : {0, 77}) {
        SCOPED_TRACE(testing::Message() << workers << " workers, blocks " << blocks << " t " << t);
        expectSameBytes(dst.view, src.view, false,
                        [&](const ImageView& d, const ImageView& s) { mosaic(d, s, blocks, t); });
      }
  }
  setRowWorkers(saved);
}

// The linked mosaic in one pass against its two steps (which the scalar reference takes), at
// the transition's ends and middle, tall enough for several chunks; a front that is the back
// itself, and a back of another size, which take the two steps.
TEST_F(VectorPaths, MosaicOverEqualsTheTwoMosaics) {
  const int32_t w = 37, h = 1200;
  OwnedImage back = patterned(w, h, kModeX8R8G8B8, 31);
  OwnedImage front = patterned(w, h, kModeX8R8G8B8, 32);
  OwnedImage small = patterned(w - 5, h, kModeX8R8G8B8, 33);
  OwnedImage dst = patterned(w, h, kModeX8R8G8B8, 34);
  for (int32_t level : {1, 2, 7, 128, 254, 255}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    for (const ImageView* b : {&back.view, &front.view, &small.view})
      expectSameBytes(dst.view, front.view, false, [&](const ImageView& d, const ImageView& f) {
        mosaicOver(d, *b, 256 - level, f, level, level);
      });
  }
}

// Pictures too wide for the kernels' 16-bit positions take the wide path.
TEST_F(VectorPaths, DistortionOfAVeryWidePicture) {
  const int32_t w = 30005, h = 3;
  OwnedImage src = patterned(w, h, kModeX8R8G8B8, 5);
  OwnedImage dst = patterned(w, h, kModeX8R8G8B8, 6);
  OwnedImage map = patterned(w, h, kModeVectorMap, 7);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < 2 * w; ++i) reinterpret_cast<int16_t*>(map.view.row(y))[i] >>= 6;
  expectSameBytes(dst.view, src.view, false, [&](const ImageView& d, const ImageView& s) {
    vectorWarp(d, s, map.view, nullptr, 256, false);
  });
}

TEST_F(VectorPaths, NearestRotation) {
  for (int round = 0; round < 40; ++round) {
    const int32_t w = any(1, 40), h = any(1, 12);
    OwnedImage src = patterned(w, h, kModeX8R8G8B8, round);
    OwnedImage dst = patterned(any(1, 45), any(1, 14), kModeX8R8G8B8, round + 1);
    // Zooms from a fiftieth to fifty, turns far past a whole one, centres off the source.
    const int32_t scale = (round % 3 == 0 ? -1 : 1) * any(1300, 65536 * 50);
    const int32_t angle = any(-800 * 65536, 800 * 65536);
    const double cx = any(-20, 60) / 2.0, cy = any(-10, 30) / 2.0;
    SCOPED_TRACE(testing::Message()
                 << "round " << round << " scale " << scale << " angle " << angle);
    expectSameBytes(dst.view, src.view, round % 5 == 4,
                    [&](const ImageView& d, const ImageView& s) {
                      rotateZoomAbout(d, s, scale, angle, cx, cy, Filter::Nearest);
                    });
  }
}

// Whole zooms and half turns step on whole pixels: positions fall exactly on the source's
// right and bottom edges, which are outside.
TEST_F(VectorPaths, NearestRotationOntoTheEdges) {
  OwnedImage src = patterned(16, 4, kModeX8R8G8B8, 1);
  OwnedImage dst = patterned(40, 9, kModeX8R8G8B8, 2);
  for (double cx : {8.0, 8.5})
    for (double cy : {2.0, 2.5})
      for (int32_t angle : {0, 180 * 65536}) {
        SCOPED_TRACE(testing::Message() << "cx " << cx << " cy " << cy << " angle " << angle);
        expectSameBytes(dst.view, src.view, false, [&](const ImageView& d, const ImageView& s) {
          rotateZoomAbout(d, s, 65536, angle, cx, cy, Filter::Nearest);
        });
      }
}

TEST_F(VectorPaths, BilinearStretch) {
  for (int round = 0; round < 40; ++round) {
    const int32_t w = any(2, 30), h = any(2, 12);
    OwnedImage src = patterned(w, h, kModeX8R8G8B8, round);
    OwnedImage dst = patterned(any(2, 33), any(2, 14), kModeX8R8G8B8, round + 1);
    // References inside, across the edges and beyond the source; outputs larger and smaller.
    const StretchRect out{any(-4, 4), any(-4, 4), any(2, 40), any(2, 16)};
    const StretchRect ref{any(-3, w - 1), any(-3, h - 1), any(2, 2 * w), any(2, 2 * h)};
    SCOPED_TRACE(testing::Message() << "round " << round);
    expectSameBytes(dst.view, src.view, round % 5 == 4,
                    [&](const ImageView& d, const ImageView& s) {
                      stretchRectangle(d, out, s, ref, Filter::Bilinear128);
                    });
  }
}

// The kernels write their destination's rows and nothing past their ends: the destination is a
// window of a larger picture, whose bytes around it must stay as they were, on every set.
TEST_F(VectorPaths, KernelsWriteOnlyInsideTheirDestination) {
  const int32_t w = 37, h = 5;
  OwnedImage src = patterned(w, h, kModeX8R8G8B8, 1);
  OwnedImage zoom = patterned(w, h, kModeVectorMap, 2), raw = patterned(w, h, kModeVectorMap, 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) setVector(zoom.view, x, y, static_cast<int16_t>(-x * 5), 8);
  const std::pair<const char*, std::function<void(const ImageView&)>> cases[] = {
      {"blur", [&](const ImageView& d) { horizontalGradation(d, src.view, 1, 8); }},
      {"wide blur", [&](const ImageView& d) { horizontalGradation(d, src.view, 0, 100); }},
      {"warp",
       [&](const ImageView& d) { vectorWarp(d, src.view, zoom.view, nullptr, 256, false); }},
      {"bilinear warp",
       [&](const ImageView& d) { vectorWarp(d, src.view, zoom.view, &raw.view, 77, true); }},
      {"mosaic", [&](const ImageView& d) { mosaic(d, src.view, 3, 100); }},
  };
  for (const auto& [what, run] : cases) {
    OwnedImage expected;
    for (EffectVectors set :
         {EffectVectors::Scalar, EffectVectors::Sse2, EffectVectors::Avx2, EffectVectors::Avx512}) {
      SCOPED_TRACE(testing::Message() << what << ", set " << static_cast<int>(set));
      OwnedImage frame = patterned(w + 6, h + 4, kModeX8R8G8B8, 9);
      const OwnedImage before = copyOf(frame.view);
      ImageView window = frame.view;
      window.pixels = frame.view.at(3, 2);
      window.width = w;
      window.height = h;
      setEffectVectors(set);
      run(window);
      if (set == EffectVectors::Scalar) expected = copyOf(window);
      EXPECT_EQ(bytesOf(window), bytesOf(expected.view));
      for (int32_t y = 0; y < h + 4; ++y)
        for (int32_t x = 0; x < w + 6; ++x)
          if (x < 3 || x >= w + 3 || y < 2 || y >= h + 2) {
            ASSERT_EQ(px(frame.view, x, y), px(before.view, x, y)) << "at " << x << "," << y;
          }
    }
  }
}

}  // namespace
}  // namespace orv::test
