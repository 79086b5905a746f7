// The sound library: its laws, codes, fades, and what the mixer renders.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/fake/fake_files.h"
#include "sound/lib/audio_output.h"
#include "sound/lib/sound_library.h"
#include "sound_fixture.h"

namespace orv::sound {
namespace {

using test::encode;

TEST(SoundLaws, VolumeAndPan) {
  struct V {
    int32_t base, steps;
  };
  for (V v : {V{128, 0}, V{64, 24}, V{0, 128}, V{1, 47}, V{127, 0}, V{126, 0}, V{125, 1}}) {
    EXPECT_EQ(volumeSteps(v.base, 128, 128, 128), v.steps) << v.base;
  }
  struct P {
    int32_t channelPan, speakerPan, device;
  };
  for (P p : {P{0, -128, -10000}, P{64, 0, 0}, P{128, 128, 10000}, P{96, 64, 1250}, P{65, 2, 0}}) {
    EXPECT_EQ((p.channelPan - 64) * 2, p.speakerPan);
    EXPECT_EQ(devicePan(p.speakerPan), p.device) << p.channelPan;
  }
  EXPECT_EQ(devicePan(-300), -10000);
  EXPECT_EQ(libraryVersionText(), "2.0006DS8");
}

struct LibraryFixture : ::testing::Test {
  uint64_t now = 1000;
  SoundLibrary lib{[this] { return now; }};
  FakeFileSystem fs;
  void SetUp() override {
    ASSERT_EQ(lib.start(), kSndOk);
    ASSERT_EQ(lib.run(), kSndOk);
  }
  // 44.1 kHz so that rendered samples equal the sound's.
  static PcmSound flat(uint32_t frames, int16_t value, uint32_t channels = 2,
                       uint32_t rate = kDeviceRate) {
    PcmSound p;
    p.rate = rate;
    p.channels = channels;
    p.samples.assign(size_t{frames} * channels, value);
    return p;
  }
  std::vector<int16_t> render(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    lib.pump();
    lib.render(out.data(), frames);
    return out;
  }
};

TEST_F(LibraryFixture, CodesInTheirOrder) {
  EXPECT_EQ(lib.start(), kSndAlreadyStarted);
  SoundLibrary other([] { return 0; });
  EXPECT_EQ(other.run(), kSndNotRunning);
  EXPECT_EQ(other.playEffect(0, 128, 64), kSndNotRunning);
  EXPECT_EQ(other.halt(), kSndNotRunning);
  EXPECT_EQ(lib.playEffect(64, 128, 64), kSndBadChannel);
  EXPECT_EQ(lib.playEffect(-1, 128, 64), kSndBadChannel);
  EXPECT_EQ(lib.playEffect(0, 128, 64), kSndEmpty);
  EXPECT_EQ(lib.setMusicVolume(16, 10), kSndBadChannel);
  EXPECT_EQ(lib.pauseMusic(3, 0), kSndEmpty);
  EXPECT_EQ(lib.loadMusicFile(fs, 0, "C:\\missing.bw", 128, 64), kSndOpenFailed);
  fs.addFile("C:\\text.bw", std::string_view("not a sound file at all, but long enough to have 64 "
                                             "bytes of header in it........."));
  EXPECT_EQ(lib.loadMusicFile(fs, 0, "C:\\text.bw", 128, 64), kSndNotSound);
  EXPECT_FALSE(lib.musicRecord(0).inUse);
  std::vector<uint8_t> tiny(10);
  EXPECT_EQ(lib.loadEffect(0, tiny, 0, 1.0), kSndNotSound);
  EXPECT_EQ(lib.halt(), kSndOk);
  EXPECT_EQ(lib.stopEffect(0), kSndNotRunning);
}

TEST_F(LibraryFixture, EffectPlaysOnceAtTheLawsVolume) {
  ASSERT_EQ(lib.loadEffect(5, encode(flat(1000, 10000), 1), 0, 1.0), kSndOk);
  EXPECT_EQ(lib.effectRecord(5).deviceVolume, 0);
  ASSERT_EQ(lib.playEffect(5, 128, 64), kSndOk);
  auto out = render(1500);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 2000, [](int16_t s) { return s == 10000; }));
  EXPECT_TRUE(std::all_of(out.begin() + 2000, out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_FALSE(lib.effectPlaying(5));

  // Volume 64 in the slot: 24 steps = -24 dB; pan 0: right side silent.
  lib.setEffectVolume(5, 64);
  EXPECT_EQ(lib.effectRecord(5).deviceVolume, -2400);
  lib.playEffect(5, 128, 0);
  out = render(10);
  EXPECT_NEAR(out[0], 10000 * std::pow(10.0, -24 / 20.0), 1);
  EXPECT_EQ(out[1], 0);
  // Two effects add, and saturate.
  lib.setEffectVolume(5, 128);
  lib.loadEffect(6, encode(flat(100, 30000), 1), 0, 1.0);
  lib.playEffect(5, 128, 64);
  lib.playEffect(6, 128, 64);
  out = render(1);
  EXPECT_EQ(out[0], 32767);
  // An effect whose header loops still plays once.
  lib.loadEffect(7, encode(flat(100, 5), 1, true, 10), 0, 1.0);
  lib.stopEffect(5), lib.stopEffect(6);
  lib.playEffect(7, 128, 64);
  out = render(300);
  EXPECT_EQ(out[2 * 99], 5);
  EXPECT_EQ(out[2 * 100], 0);
}

TEST_F(LibraryFixture, FadesFollowTheTimer) {
  ASSERT_EQ(lib.loadEffect(0, encode(flat(100000, 1000), 1), 0, 1.0), kSndOk);
  lib.playEffect(0, 128, 64);
  lib.fadeOutEffect(0, 1000);
  now += 500;
  lib.timerTick();
  EXPECT_EQ(lib.effectRecord(0).fadeB, 64);
  EXPECT_EQ(lib.effectRecord(0).deviceVolume, -2400);
  now += 600;
  lib.timerTick();
  EXPECT_EQ(lib.effectRecord(0).fadeB, 0);
  EXPECT_EQ(lib.effectRecord(0).deviceVolume, kSilentVolume);
  EXPECT_TRUE(lib.effectPlaying(0));  // a fade-out leaves the sound playing silently
  // A fade of 0 ms lands at the next tick; play restores fade B.
  lib.playEffect(0, 100, 64);
  EXPECT_EQ(lib.effectRecord(0).fadeB, 128);
  EXPECT_EQ(lib.effectRecord(0).fadeA, 100);
  lib.fadeOutEffect(0, 0);
  EXPECT_EQ(lib.effectRecord(0).fadeB, 128);
  lib.timerTick();
  EXPECT_EQ(lib.effectRecord(0).fadeB, 0);
}

TEST_F(LibraryFixture, MusicStreamsLoopsAndStopsItself) {
  // 250 ms, not looping: plays once, then the speaker stops itself.
  fs.addFile("C:\\short.bw", encode(flat(11025, 700), 1));
  ASSERT_EQ(lib.loadMusicFile(fs, 2, "C:\\short.bw", 128, 64), kSndOk);
  EXPECT_FALSE(lib.musicPlaying(2));
  EXPECT_EQ(lib.musicRecord(2).fadeB, 128);
  lib.pauseMusic(2, 0);
  auto out = render(44100);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 22050, [](int16_t s) { return s == 700; }));
  EXPECT_TRUE(std::all_of(out.begin() + 22050, out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_FALSE(lib.musicPlaying(2));
  // Played again, it starts from its beginning.
  lib.pauseMusic(2, 0);
  out = render(100);
  EXPECT_EQ(out[0], 700);

  // Looping from frame 1000 with a ramp: the data goes on past the end, the loop is counted
  // once it has been heard (4 s after it was decoded).
  PcmSound ramp = flat(5000, 0, 1);
  for (int i = 0; i < 5000; ++i) ramp.samples[i] = static_cast<int16_t>(i);
  fs.addFile("C:\\loop.bw", encode(ramp, 1, true, 1000));
  ASSERT_EQ(lib.loadMusicFile(fs, 3, "C:\\loop.bw", 128, 64), kSndOk);
  lib.stopMusic(2);
  lib.pauseMusic(3, 0);
  out = render(12000);
  for (int f = 0; f < 12000; ++f) {
    const int expect = f < 5000 ? f : 1000 + (f - 5000) % 4000;
    ASSERT_EQ(out[2 * f], expect) << f;
  }
  // Loops are counted as they are decoded, 4 s ahead: the last one counts once 4 s passed.
  const int32_t counted = lib.musicLoopCount(3);
  EXPECT_GT(counted, 2);
  now += 4000;
  EXPECT_EQ(lib.musicLoopCount(3), counted + 1);
  // Paused, the blocks already written still play, then silence.
  lib.pauseMusic(3, 1);
  out = render(44100);
  EXPECT_NE(out[2 * 1000], 0);
  EXPECT_EQ(out[2 * 30000], 0);
  EXPECT_TRUE(lib.musicPlaying(3));
  EXPECT_EQ(lib.releaseMusic(3), kSndOk);
  EXPECT_EQ(lib.pauseMusic(3, 0), kSndEmpty);
}

TEST_F(LibraryFixture, MusicPairAndOtherRates) {
  // Equal names: one file, its loop replaced by the flag (from the start).
  fs.addFile("C:\\a.bw", encode(flat(1000, 300, 2, 22050), 1));
  ASSERT_EQ(lib.loadMusicPair(fs, 0, "", "C:\\a.bw", "C:\\a.bw", true, 128, 64), kSndOk);
  lib.pauseMusic(0, 0);
  auto out = render(44100);
  // Resampled 22,050 -> 44,100: still going after twice its length, near its level.
  EXPECT_NEAR(out[2 * 30000], 300, 3);
  EXPECT_TRUE(lib.musicPlaying(0));
  // Different names need two Ogg Vorbis parts.
  fs.addFile("C:\\b.bw", encode(flat(1000, 300, 2, 22050), 1));
  EXPECT_EQ(lib.loadMusicPair(fs, 0, "", "C:\\a.bw", "C:\\b.bw", true, 128, 64), kSndNotSound);
  EXPECT_FALSE(lib.musicPlaying(0));
}

// The decode-ahead thread and the main thread at once: loads, plays, stops, releases and renders
// in quick turns must neither deadlock nor play a stream from the wrong place.
TEST_F(LibraryFixture, DecodeThreadAlongsideTheMainThread) {
  PcmSound ramp = flat(20000, 0, 1);
  for (int i = 0; i < 20000; ++i) ramp.samples[i] = static_cast<int16_t>(i);
  fs.addFile("C:\\ramp.bw", encode(ramp, 1));
  lib.startDecodeThread();
  std::vector<int16_t> out(2 * 3000);
  for (int round = 0; round < 60; ++round) {
    const int ch = round % 3;
    if (round % 5 == 0) {
      ASSERT_EQ(lib.loadMusicFile(fs, ch, "C:\\ramp.bw", 128, 64), kSndOk);
    }
    lib.stopMusic(ch);
    lib.pauseMusic(ch, 0);
    lib.render(out.data(), 3000);
    if (lib.musicRecord(ch).inUse && ch == 0) {
      // Channel 0 alone plays its ramp from the start after every stop.
      ASSERT_EQ(out[0], 0) << round;
      for (int f = 1; f < 3000; ++f) ASSERT_GE(out[2 * f], out[2 * (f - 1)]) << round;
    }
    lib.stopMusic(1), lib.stopMusic(2);
    if (round % 7 == 6) lib.releaseMusic(ch);
  }
  lib.stopDecodeThread();
}

TEST(ClockedOutputTest, RendersTheClocksFramesIntoAWav) {
  uint64_t now = 0;
  SoundLibrary lib([&] { return now; });
  lib.start();
  lib.run();
  auto path = std::filesystem::temp_directory_path() / "orv_clocked_output_test.wav";
  {
    WavFileSink wav(path);
    ClockedOutput out(lib, [&](std::span<const int16_t> s) { wav.write(s); });
    for (uint64_t ms = 0; ms <= 1000; ms += 16) out.advanceTo(ms);
    EXPECT_EQ(out.framesRendered(), 992u * 441 / 10);
    EXPECT_TRUE(wav.finish());
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  PcmSound pcm;
  std::string error;
  ASSERT_TRUE(readWav(bytes, pcm, error)) << error;
  EXPECT_EQ(pcm.frames(), 992u * 441 / 10);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace orv::sound
