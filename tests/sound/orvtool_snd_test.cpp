// orvtool snd, run as a game maker would: WAV in, BW file out, and back.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sound_fixture.h"

namespace orv::sound {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path orvtool() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "orvtool";
}

struct ToolRun {
  int status;
  std::string out;
};

ToolRun run(const std::string& args) {
  std::string command = orvtool().string() + " " + args + " 2>&1";
  ToolRun r{0, ""};
  std::FILE* p = popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void write(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}
Bytes readBack(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OrvtoolSnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(orvtool())) GTEST_SKIP() << "orvtool not built beside the tests";
    dir = fs::temp_directory_path() / ("orvtool_snd_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// Each type through the tool and back: the tool's decode equals the library decoder's, and
// is close to the source (exact for PCM).
TEST_F(OrvtoolSnd, EncodeDecodeRoundTrip) {
  for (uint32_t ch = 1; ch <= 2; ++ch) {
    const PcmSound src = test::tone(6001, ch);
    write(dir / "in.wav", writeWav(src));
    for (int type = 0; type < 4; ++type) {
      SCOPED_TRACE("type " + std::to_string(type) + " channels " + std::to_string(ch));
      const std::string bw = (dir / "s.bw").string(), wav = (dir / "out.wav").string();
      ToolRun r = run("snd encode " + (dir / "in.wav").string() + " " + bw + " --type " +
                      std::to_string(type) + " --loop 3001");
      ASSERT_EQ(r.status, 0) << r.out;
      r = run("snd info " + bw);
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("frames 6001"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("loop from frame 3001"), std::string::npos) << r.out;
      r = run("snd decode " + bw + " " + wav);
      ASSERT_EQ(r.status, 0) << r.out;
      PcmSound back;
      std::string error;
      ASSERT_TRUE(readWav(readBack(wav), back, error)) << error;
      std::unique_ptr<Codec> codec;
      ASSERT_EQ(test::open(readBack(bw), codec), 0u);
      std::vector<int16_t> direct;
      decodeAll(*codec, direct);
      EXPECT_EQ(back.samples, direct);
      EXPECT_EQ(back.rate, src.rate);
      if (type == 1) {
        EXPECT_EQ(back.samples, src.samples);
      }
      EXPECT_GT(test::snr(src.samples, back.samples), 20);
      // --frames follows the loop.
      r = run("snd decode " + bw + " " + wav + " --frames 9000");
      ASSERT_EQ(r.status, 0) << r.out;
      ASSERT_TRUE(readWav(readBack(wav), back, error)) << error;
      ASSERT_EQ(back.frames(), 9000u);
      EXPECT_EQ(back.samples[6001 * ch], back.samples[3001 * ch]);
    }
  }
}

TEST_F(OrvtoolSnd, BadInputIsReportedNotCrashed) {
  write(dir / "junk.bw", Bytes(40, 7));
  ToolRun r = run("snd info " + (dir / "junk.bw").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("shorter than the 64-byte header"), std::string::npos) << r.out;
  Bytes cut = test::encode(test::tone(3000, 2), 3);
  cut.resize(200);
  write(dir / "cut.bw", cut);
  r = run("snd decode " + (dir / "cut.bw").string() + " " + (dir / "o.wav").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("past the end"), std::string::npos) << r.out;
  write(dir / "in.wav", Bytes(30, 1));
  r = run("snd encode " + (dir / "in.wav").string() + " " + (dir / "o.bw").string() + " --type 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(run("snd encode a b").status, 64);
}

}  // namespace
}  // namespace orv::sound
