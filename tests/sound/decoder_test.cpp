// The `BW file` codings: the step functions, decoding of each type against its encoder, loops,
// effects and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "files/archive.h"
#include "platform/fake/fake_files.h"
#include "sound/lib/sound_source.h"
#include "sound_fixture.h"

namespace orv::sound {
namespace {

using test::encode;
using test::tone;

TEST(AdaptiveStep, FourBitCodes) {
  struct Case {
    AdaptiveState in;
    unsigned code;
    int16_t out;
    AdaptiveState after;
  };
  const Case cases[] = {
      {{0, 127}, 0, 15, {15, 127}},                        // trunc(127/8), step clamped up to 127
      {{0, 127}, 8, -15, {-15, 127}},                      // bit 3 subtracts
      {{100, 1000}, 7, 100 + 1875, {1975, 2390}},          // 15*1000>>3, 153*1000>>6
      {{32760, 24576}, 7, 32767, {32760 + 46080, 24576}},  // sample kept unclamped
      {{0, 200}, 3, 175, {175, 178}},
  };
  for (const Case& c : cases) {
    AdaptiveState s = c.in;
    EXPECT_EQ(adaptive4(s, c.code), c.out) << c.in.sample << " " << c.code;
    EXPECT_EQ(s.sample, c.after.sample);
    EXPECT_EQ(s.step, c.after.step);
  }
}

TEST(AdaptiveStep, EightBitCodes) {
  // r = 4: e = 4. d = (2m+1)q / 8.
  AdaptiveState s{0, 1000};
  EXPECT_EQ(adaptive8(s, 3, adaptive8Scale(4)), 875);  // m < e: step * 57 / 64
  EXPECT_EQ(s.step, 890);
  s = {0, 1000};
  EXPECT_EQ(adaptive8(s, 0x80 | 9, adaptive8Scale(4)), -2375);  // m - e = 5: 77 + 128
  EXPECT_EQ(s.step, 205 * 1000 / 64);
  // A damaged resolution does not shift past the word.
  s = {0, 1000};
  adaptive8(s, 127, adaptive8Scale(0xFFFFFFFF));
  adaptive8(s, 127, adaptive8Scale(200));
}

// The decoder's table of step factors gives what the step function gives, for every code over
// the steps and resolutions that matter.
TEST(AdaptiveStep, TableEqualsTheStepFunction) {
  for (uint32_t r : {0u, 1u, 4u, 7u, 12u, 13u, 14u, 40u}) {
    const Adaptive8Table table(r);
    for (int32_t step : {127, 128, 500, 4097, 24575, 24576}) {
      for (unsigned code = 0; code < 256; ++code) {
        AdaptiveState a{-300, step}, b{-300, step};
        ASSERT_EQ(table.step(a, code), adaptive8(b, code, adaptive8Scale(r))) << r << " " << code;
        ASSERT_EQ(a.sample, b.sample);
        ASSERT_EQ(a.step, b.step);
      }
    }
  }
}

// The table walk of the code tree gives the codes and bit positions of the plain walk, on trees
// from the encoder and on random ones (bad numbers, cycles, leaves at the root), over random
// bits up to their end.
TEST(CodeTreeWalk, TableEqualsThePlainWalk) {
  std::mt19937 rng(5);
  auto tree = std::make_unique<CodeTree>();
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> block(1024);
    if (round < 20) {
      const auto file = encode(tone(300 + round * 50, 1 + round % 2), 2);
      std::copy(file.begin() + 72, file.begin() + 72 + 1024, block.begin());
    } else {
      for (auto& b : block) b = static_cast<uint8_t>(rng());
      // Children mostly inside the tree, so that walks go deep and round.
      for (size_t i = 4; i + 1 < 1024; i += 2) {
        const uint32_t v = rng() % 16 == 0 ? rng() % 700 : 200 + rng() % 311;
        block[i] = static_cast<uint8_t>(v), block[i + 1] = static_cast<uint8_t>(v >> 8);
      }
      const uint32_t root = rng() % 8 == 0 ? rng() % 256 : 256 + rng() % 260;
      std::memcpy(block.data(), &root, 4);
    }
    parseCodeTree(block, *tree);
    std::vector<uint8_t> bits(1 + rng() % 200);
    for (auto& b : bits) b = static_cast<uint8_t>(rng());
    const size_t fillBits = bits.size() * 8 - rng() % 8;
    bits.push_back(static_cast<uint8_t>(rng()));  // the readable byte past the end
    size_t a = 0, b = 0;
    for (int i = 0; i < 2000; ++i) {
      const int fast = tree->walk(bits.data(), fillBits, a);
      const int plain = tree->walkReference(bits.data(), fillBits, b);
      ASSERT_EQ(fast, plain) << "round " << round << " code " << i;
      ASSERT_EQ(a, b) << "round " << round << " code " << i;
      if (plain < 0 || (a == fillBits && tree->root >= 256)) break;
    }
  }
}

// Every type, mono and stereo, decodes the frame count of its header, and close to the source
// (exactly for PCM).
TEST(BwDecode, EachTypeRoundTrips) {
  for (uint32_t type = 0; type < 4; ++type) {
    for (uint32_t ch = 1; ch <= 2; ++ch) {
      SCOPED_TRACE("type " + std::to_string(type) + " channels " + std::to_string(ch));
      const PcmSound src = tone(9001, ch);
      std::unique_ptr<Codec> codec;
      ASSERT_EQ(test::open(encode(src, type), codec), 0u);
      EXPECT_EQ(codec->channels(), ch);
      std::vector<int16_t> out;
      decodeAll(*codec, out);
      ASSERT_EQ(out.size(), src.samples.size());
      if (type == 1) {
        EXPECT_EQ(out, src.samples);
      } else {
        EXPECT_GT(test::snr(src.samples, out), type == 3 ? 20 : 25);
      }
    }
  }
}

// After the end a looping sound goes on with exactly what followed its loop start the first
// time: the loop states restore the adaptive decoders, the loop bit finds the code.
TEST(BwDecode, LoopsResumeWhereTheLoopStarts) {
  struct Case {
    uint32_t type, channels, loopStart;
  };
  const Case cases[] = {
      {0, 1, 0}, {0, 1, 3001}, {0, 2, 3001}, {0, 1, 4000}, {1, 2, 0},    {1, 1, 777},
      {2, 1, 0}, {2, 1, 3001}, {2, 2, 2500}, {3, 2, 0},    {3, 1, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " channels " + std::to_string(c.channels) +
                 " loop " + std::to_string(c.loopStart));
    const uint32_t frames = 8001;
    auto file = encode(tone(frames, c.channels), c.type, true, c.loopStart);
    BwHeader h;
    ASSERT_EQ(parseBwHeader(file, h), 0u);
    if (c.type == 2 && c.loopStart) {
      EXPECT_NE(h.loopBit % 8, 0u) << "want a loop inside a byte";
    }
    std::unique_ptr<Codec> codec;
    ASSERT_EQ(test::open(file, codec), 0u);
    std::vector<int16_t> out;
    const uint32_t extra = frames + 500;  // the loop part more than once
    decodeAll(*codec, out, frames + extra);
    ASSERT_EQ(out.size(), size_t{frames + extra} * c.channels);
    const uint32_t loopLen = frames - c.loopStart;
    for (uint32_t f = frames; f < frames + extra; ++f) {
      const uint32_t same = c.loopStart + (f - frames) % loopLen;
      for (uint32_t ch = 0; ch < c.channels; ++ch) {
        ASSERT_EQ(out[size_t{f} * c.channels + ch], out[size_t{same} * c.channels + ch])
            << "frame " << f;
      }
    }
  }
}

TEST(BwDecode, OddMonoLoopStartResumesOnTheHighNibble) {
  // Hand-made: 4 codes in 2 bytes, loop from frame 1 with the state before its code.
  std::vector<uint8_t> file(64 + 2);
  BwHeader h;
  h.frames = 4, h.rate = 8000, h.channels = 1, h.type = 0, h.dataSize = 2;
  h.loopMode = 1, h.loopStart = 1;
  h.loopState[0] = 15, h.loopState[1] = 127;  // after code 0 from (0, 127)
  writeBwHeader(h, file.data());
  file[64] = 0x70;  // frame 0 code 0, frame 1 code 7
  file[65] = 0x88;
  std::unique_ptr<Codec> codec;
  ASSERT_EQ(test::open(file, codec), 0u);
  std::vector<int16_t> out;
  decodeAll(*codec, out, 7);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0], 15);
  EXPECT_EQ(out[1], 15 + 238);  // 15 * 127 >> 3
  EXPECT_EQ(out[4], out[1]);
  EXPECT_EQ(out[5], out[2]);
  EXPECT_EQ(out[6], out[3]);
}

TEST(BwDecode, PairPlaysIntroThenRepeatsTheLoopPart) {
  auto intro = encode(tone(3000, 2), 3);
  auto loop = encode(tone(2000, 2, 22050, 5000), 3);
  std::unique_ptr<Codec> a, b;
  std::vector<int16_t> introPcm, loopPcm, out;
  test::open(intro, a);
  decodeAll(*a, introPcm);
  test::open(loop, b);
  decodeAll(*b, loopPcm);
  for (bool flag : {false, true}) {
    std::unique_ptr<Codec> pair;
    ASSERT_EQ(openPairCodec(std::make_unique<MemorySource>(intro),
                            std::make_unique<MemorySource>(loop), 1.0, flag, pair),
              0u);
    EXPECT_EQ(pair->totalFrames(), 5000u);
    decodeAll(*pair, out, 7000);
    ASSERT_EQ(out.size(), 14000u);
    EXPECT_TRUE(std::equal(introPcm.begin(), introPcm.end(), out.begin()));
    EXPECT_TRUE(std::equal(loopPcm.begin(), loopPcm.end(), out.begin() + 6000));
    if (flag) {
      EXPECT_TRUE(std::equal(loopPcm.begin(), loopPcm.end(), out.begin() + 10000));
    } else {
      EXPECT_TRUE(std::all_of(out.begin() + 10000, out.end(), [](int16_t s) { return s == 0; }));
    }
  }
  std::unique_ptr<Codec> pair;
  EXPECT_EQ(openPairCodec(std::make_unique<MemorySource>(intro),
                          std::make_unique<MemorySource>(encode(tone(10, 2), 1)), 1.0, true, pair),
            kBwPairMismatch);
}

TEST(BwDecode, GainTruncatesAndSaturates) {
  PcmSound p;
  p.channels = 1;
  p.samples = {100, -100, 30000, -30000, 7};
  std::unique_ptr<Codec> codec;
  ASSERT_EQ(test::open(encode(p, 1), codec, 1.5), 0u);
  std::vector<int16_t> out;
  decodeAll(*codec, out);
  EXPECT_EQ(out, (std::vector<int16_t>{150, -150, 32767, -32768, 10}));
}

TEST(BwEffect, DecodesWholeAndFadesIn) {
  // Odd mono type 0: exactly that many frames.
  EffectSound e;
  ASSERT_EQ(decodeEffect(encode(tone(1001, 1), 0), 0, 1.0, e), 0u);
  EXPECT_EQ(e.frames(), 1001u);

  PcmSound flat;
  flat.rate = 1000;
  flat.channels = 2;
  flat.samples.assign(200 * 2, 1000);
  const auto file = encode(flat, 1);
  ASSERT_EQ(decodeEffect(file, 100, 1.0, e), 0u);  // 100 frames of fade
  EXPECT_EQ(e.samples[0], 0);
  EXPECT_EQ(e.samples[2 * 50 + 1], 500);
  EXPECT_EQ(e.samples[2 * 99], 990);
  EXPECT_EQ(e.samples[2 * 100], 1000);
  ASSERT_EQ(decodeEffect(file, 201, 1.0, e), 0u);  // longer than the sound: unchanged
  EXPECT_EQ(e.samples, flat.samples);
  ASSERT_EQ(decodeEffect(file, 200, 1.0, e), 0u);  // exactly the sound: applied
  EXPECT_EQ(e.samples[0], 0);
}

TEST(BwDamaged, HeadersAndImagesGiveTheirCodes) {
  const auto good = encode(tone(500, 2), 1);
  auto with = [&](size_t at, uint32_t v) {
    auto f = good;
    test::put32(f, at, v);
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t code;
  };
  auto badTag = good;
  badTag[5] = 'x';
  const Case cases[] = {
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 63), kBwShortHeader},
      {"tag", badTag, kBwBadTag},
      {"header size", with(0, 60), kBwBadTag},
      {"channels", with(20, 3), kBwBadTag},
      {"rate 0", with(16, 0), kBwBadTag},
      {"type", with(48, 4), kBwTypeMismatch},
      {"data past the end", with(8, 5000), kBwImageTooShort},
      {"ogg garbage", with(48, 3), kBwVorbisRefused},
  };
  for (const Case& c : cases) {
    EffectSound e;
    EXPECT_EQ(decodeEffect(c.file, 0, 1.0, e), c.code) << c.what;
  }
}

TEST(BwDamaged, BrokenCodeTreesEndTheData) {
  const auto good = encode(tone(2000, 1), 2);
  auto tree = [&](size_t node, int bit, uint16_t child) {
    auto f = good;
    const size_t at = 64 + 8 + 4 + (node - 256) * 4 + bit * 2;
    f[at] = static_cast<uint8_t>(child);
    f[at + 1] = static_cast<uint8_t>(child >> 8);
    return f;
  };
  EffectSound e;
  auto badRoot = good;
  test::put32(badRoot, 64 + 8, 511);
  EXPECT_EQ(decodeEffect(badRoot, 0, 1.0, e), kBwBadCodeTree);
  BwHeader h;
  parseBwHeader(good, h);
  // A child past the tree and a cycle at the root: decoding stops, the frames before stay.
  uint32_t root = 0;
  std::memcpy(&root, &good[72], 4);
  for (auto f : {tree(root, 0, 0xFFFF), tree(root, 1, 0xFFFF), tree(root, 0, uint16_t(root)),
                 tree(root, 1, uint16_t(root))}) {
    ASSERT_EQ(decodeEffect(f, 0, 1.0, e), 0u);
    EXPECT_LT(e.frames(), 2000u);
  }
  // Bits run out before the header's frames: the decoder stops at the last whole code.
  auto cut = good;
  cut.resize(64 + 1032 + 40);
  test::put32(cut, 8, 1032 + 40);
  ASSERT_EQ(decodeEffect(cut, 0, 1.0, e), 0u);
  EXPECT_LT(e.frames(), 2000u);
}

TEST(BwDamaged, TruncatedOggEndsEarlyAndLoopsDoNotSpin) {
  auto file = encode(tone(20000, 2), 3, true, 100);
  file.resize(file.size() / 2);
  test::put32(file, 8, static_cast<uint32_t>(file.size() - 64));
  std::unique_ptr<Codec> codec;
  ASSERT_EQ(test::open(file, codec), 0u);
  std::vector<int16_t> out;
  decodeAll(*codec, out, 100000);  // loops over the part there is, ends, no hang
  EXPECT_EQ(out.size(), 200000u);
  // A loop start past the end is no loop.
  auto pcm = encode(tone(100, 1), 1, true, 50);
  test::put32(pcm, 28, 100);
  ASSERT_EQ(test::open(pcm, codec), 0u);
  EXPECT_FALSE(codec->loops());
}

TEST(SoundSources, ArchiveEntriesAndFiles) {
  FakeFileSystem fs;
  const auto sound = encode(tone(300, 1), 1);
  fs.addFile("C:\\data\\se.arc", buildArchive({{"First.bw", {1, 2, 3}}, {"se01.bw", sound}}));
  fs.addFile("C:\\data\\bad.arc", std::string_view("NotAnArchive...."));
  auto big = buildArchive({{"x", {1}}});
  big[12] = 0xFF, big[13] = 0xFF, big[14] = 0xFF, big[15] = 0x7F;  // count far past the file
  fs.addFile("C:\\data\\big.arc", big);

  std::unique_ptr<ArchiveSource> src;
  ASSERT_EQ(ArchiveSource::open(fs, "C:\\data\\se.arc", "SE01.BW", src), 0u);
  EXPECT_EQ(src->size(), sound.size());
  std::unique_ptr<Codec> codec;
  ASSERT_EQ(openCodec(std::move(src), 1.0, codec), 0u);
  EXPECT_EQ(ArchiveSource::open(fs, "C:\\data\\none.arc", "se01.bw", src), kSrcArchiveOpenFailed);
  EXPECT_EQ(ArchiveSource::open(fs, "C:\\data\\bad.arc", "se01.bw", src), kSrcArchiveBadHeader);
  EXPECT_EQ(ArchiveSource::open(fs, "C:\\data\\big.arc", "x", src), kSrcArchiveBadHeader);
  EXPECT_EQ(ArchiveSource::open(fs, "C:\\data\\se.arc", "se02.bw", src), kSrcArchiveNoEntry);

  fs.addFile("C:\\data\\bgm.bw", sound);
  auto file = FileSource::open(fs, "C:\\data\\bgm.bw");
  ASSERT_TRUE(file);
  ASSERT_EQ(openCodec(std::move(file), 1.0, codec), 0u);
  EXPECT_EQ(codec->totalFrames(), 300u);
  EXPECT_FALSE(FileSource::open(fs, "C:\\data\\nothing.bw"));
}

}  // namespace
}  // namespace orv::sound
