// orvtool snd, run as a game maker would: WAV in, BW file out, and back.

#include <gtest/gtest.h>

#include <filesystem>

#include "sound_fixture.h"
#include "support/tool_fixture.h"

namespace orv::sound {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using orv::test::ToolRun;
using OrvtoolSnd = orv::test::OrvtoolFixture;

// Each type through the tool and back: the tool's decode equals the library decoder's, and
// is close to the source (exact for PCM).
TEST_F(OrvtoolSnd, EncodeDecodeRoundTrip) {
  // For mono and then stereo, one 6001-frame tone is written as the WAV input and pushed through
  // the tool once for each of types 0 to 3, always looping from frame 3001, so the same source
  // serves every type.
  for (uint32_t ch = 1; ch <= 2; ++ch) {
    const PcmSound src = test::tone(6001, ch);
    orv::test::writeBytes(dir / "in.wav", writeWav(src));
    for (int type = 0; type < 4; ++type) {
      SCOPED_TRACE("type " + std::to_string(type) + " channels " + std::to_string(ch));
      const std::string bw = (dir / "s.bw").string(), wav = (dir / "out.wav").string();
      ToolRun r = orv::test::runOrvtool("snd encode " + (dir / "in.wav").string() + " " + bw +
                                        " --type " + std::to_string(type) + " --loop 3001");
      ASSERT_EQ(r.status, 0) << r.out;
      r = orv::test::runOrvtool("snd info " + bw);
      ASSERT_EQ(r.status, 0) << r.out;
      // The info text must echo both the frame count of the source and the loop start given to
      // encode.
      EXPECT_NE(r.out.find("frames 6001"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("loop from frame 3001"), std::string::npos) << r.out;
      r = orv::test::runOrvtool("snd decode " + bw + " " + wav);
      ASSERT_EQ(r.status, 0) << r.out;
      PcmSound back;
      std::string error;
      ASSERT_TRUE(readWav(orv::test::readBytes(wav), back, error)) << error;
      std::unique_ptr<Codec> codec;
      // test::open returns 0 when the codec opens; the samples it decodes straight from the BW
      // bytes must equal what the tool's decode wrote.
      ASSERT_EQ(test::open(orv::test::readBytes(bw), codec), 0u);
      std::vector<int16_t> direct;
      decodeAll(*codec, direct);
      EXPECT_EQ(back.samples, direct);
      EXPECT_EQ(back.rate, src.rate);
      // Only type 1 has to return the source sample for sample; every type must still stay above
      // 20 dB against it.
      if (type == 1) {
        EXPECT_EQ(back.samples, src.samples);
      }
      EXPECT_GT(test::snr(src.samples, back.samples), 20);
      // --frames follows the loop.
      r = orv::test::runOrvtool("snd decode " + bw + " " + wav + " --frames 9000");
      ASSERT_EQ(r.status, 0) << r.out;
      ASSERT_TRUE(readWav(orv::test::readBytes(wav), back, error)) << error;
      ASSERT_EQ(back.frames(), 9000u);
      // With 6001 frames looping from 3001, output frame 6001 is the first past the end and wraps
      // to frame 3001, so sample index 6001*ch (its first channel) must equal sample index
      // 3001*ch.
      EXPECT_EQ(back.samples[6001 * ch], back.samples[3001 * ch]);
    }
  }
}

// Every bad input must end with status 1 and a message instead of a crash; a 40-byte file is
// shorter than the header.
TEST_F(OrvtoolSnd, BadInputIsReportedNotCrashed) {
  orv::test::writeBytes(dir / "junk.bw", Bytes(40, 7));
  ToolRun r = orv::test::runOrvtool("snd info " + (dir / "junk.bw").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("shorter than the 64-byte header"), std::string::npos) << r.out;
  // A type 3 file cut to 200 bytes keeps its header but not the data that header points to.
  Bytes cut = test::encode(test::tone(3000, 2), 3);
  cut.resize(200);
  orv::test::writeBytes(dir / "cut.bw", cut);
  r = orv::test::runOrvtool("snd decode " + (dir / "cut.bw").string() + " " +
                            (dir / "o.wav").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("past the end"), std::string::npos) << r.out;
  // Thirty bytes of 1 are not a readable WAV, so encode must fail with 1, while the bare "snd
  // encode a b" must return 64 instead.
  orv::test::writeBytes(dir / "in.wav", Bytes(30, 1));
  r = orv::test::runOrvtool("snd encode " + (dir / "in.wav").string() + " " +
                            (dir / "o.bw").string() + " --type 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(orv::test::runOrvtool("snd encode a b").status, 64);
}

}  // namespace
}  // namespace orv::sound
