// The archive, DSC, SDC and generator commands of orvtool, run as a game maker would run them.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "files/dsc.h"
#include "files/sdc.h"
#include "support/tool_fixture.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using test::ToolRun;
using OrvtoolTest = test::OrvtoolFixture;

// Packs four files, one of them empty and one already DSC-encoded, then checks the listing and
// gets each one back. The listing gives name, offset and length, and marks the DSC entry. Each
// offset is the previous offset plus the previous length, so the empty entry at 5000 and the entry
// after it share that offset.
TEST_F(OrvtoolTest, PackListExtractGivesBackEveryFile) {
  std::mt19937 rng(5);
  Bytes text(2000), noise(3000);
  // Repeats a ten-character pattern, so this file differs in kind from the random bytes of
  // noise.bin.
  for (size_t i = 0; i < text.size(); ++i) text[i] = "abcdefgh \n"[i % 10];
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  test::writeBytes(dir / "text.txt", text);
  test::writeBytes(dir / "noise.bin", noise);
  test::writeBytes(dir / "empty", {});
  ASSERT_EQ(test::runOrvtool("dsc encode " + at("text.txt") + " " + at("packed.dsc") + " --seed 77")
                .status,
            0);
  ToolRun pack = test::runOrvtool("arc pack " + at("all.arc") + " " + at("text.txt") + " " +
                                  at("noise.bin") + " " + at("empty") + " " + at("packed.dsc"));
  ASSERT_EQ(pack.status, 0) << pack.out;
  ToolRun list = test::runOrvtool("arc list " + at("all.arc"));
  ASSERT_EQ(list.status, 0) << list.out;
  // The DSC file's length depends on the encoder, so the expected listing reads it from disk.
  size_t packed = fs::file_size(dir / "packed.dsc");
  EXPECT_EQ(list.out, "text.txt 0 2000\nnoise.bin 2000 3000\nempty 5000 0\npacked.dsc 5000 " +
                          std::to_string(packed) + " dsc\n");
  // Without --decode an extract gives the stored bytes, so packed.dsc comes back still encoded and
  // equal to the file on disk.
  for (const char* name : {"text.txt", "noise.bin", "empty", "packed.dsc"}) {
    ToolRun x = test::runOrvtool("arc extract " + at("all.arc") + " " + std::string(name) + " -o " +
                                 at("out"));
    ASSERT_EQ(x.status, 0) << x.out;
    EXPECT_EQ(test::readBytes(dir / "out"), test::readBytes(dir / name)) << name;
  }
  // The upper-case name still finds packed.dsc, so lookup ignores case; with --decode the entry
  // comes back as the original text.
  ASSERT_EQ(
      test::runOrvtool("arc extract " + at("all.arc") + " PACKED.DSC -o " + at("out") + " --decode")
          .status,
      0);
  EXPECT_EQ(test::readBytes(dir / "out"), text);
}

// With no --seed given, info reports seed 0; the trailing space in "seed 0 " stops a longer number
// such as 07 from matching.
TEST_F(OrvtoolTest, DscEncodeDecodeAndInfo) {
  Bytes data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * i) >> 7);
  test::writeBytes(dir / "in", data);
  ASSERT_EQ(test::runOrvtool("dsc encode " + at("in") + " " + at("c")).status, 0);
  ASSERT_EQ(test::runOrvtool("dsc decode " + at("c") + " " + at("back")).status, 0);
  EXPECT_EQ(test::readBytes(dir / "back"), data);
  ToolRun info = test::runOrvtool("dsc info " + at("c"));
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("decoded size 70000"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("seed 0 "), std::string::npos) << info.out;
}

// Besides round-tripping, the tool's output must equal the library's sdcEncode for the same seed
// byte for byte, and an empty input must decode back to empty.
TEST_F(OrvtoolTest, SdcEncodeGivesTheEngineBytesAndDecodesBack) {
  Bytes data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * i) >> 9);
  test::writeBytes(dir / "in", data);
  ASSERT_EQ(test::runOrvtool("sdc encode " + at("in") + " " + at("c") + " --seed 999").status, 0);
  EXPECT_EQ(test::readBytes(dir / "c"), sdcEncode(data, 999));
  ASSERT_EQ(test::runOrvtool("sdc decode " + at("c") + " " + at("back")).status, 0);
  EXPECT_EQ(test::readBytes(dir / "back"), data);
  ToolRun info = test::runOrvtool("sdc info " + at("c"));
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("seed 999 "), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("decoded length 70000"), std::string::npos) << info.out;
  test::writeBytes(dir / "empty", {});
  ASSERT_EQ(test::runOrvtool("sdc encode " + at("empty") + " " + at("e")).status, 0);
  ASSERT_EQ(test::runOrvtool("sdc decode " + at("e") + " " + at("back")).status, 0);
  EXPECT_TRUE(test::readBytes(dir / "back").empty());
}

// Builds one broken file for each error path; each must exit with status 1 and print its own
// message.
TEST_F(OrvtoolTest, DamagedInputGivesAnErrorAndNonZeroExit) {
  // Only a 16-byte header, whose directory would run past the end of the file; short.arc keeps 10
  // of these bytes, too few to be an archive.
  Bytes arc = {'Z', 'u', 'v', 'e', 'R', 'o', 'v', 'a', ' ', ' ', ' ', ' ', 1, 0, 0, 8};
  test::writeBytes(dir / "wrap.arc", arc);
  test::writeBytes(dir / "short.arc", Bytes(arc.begin(), arc.begin() + 10));
  Bytes dsc = dscEncode(Bytes(500, 'q'), 1);
  // Cut short at 0x221 bytes, so decoding "ends early".
  Bytes cut(dsc.begin(), dsc.begin() + 0x221);
  test::writeBytes(dir / "cut.dsc", cut);
  Bytes huge = dsc;
  // Changing this header byte makes the declared decoded size exceed the tool's limit.
  huge[0x17] = 0xFF;
  test::writeBytes(dir / "huge.dsc", huge);
  Bytes sdc = sdcEncode(Bytes(500, 'q'), 1).value();
  // Dropping the last byte makes the data run past the end of the file.
  test::writeBytes(dir / "cut.sdc", Bytes(sdc.begin(), sdc.end() - 1));
  Bytes flipped = sdc;
  // Flips one bit of a byte after the header, so the stored sum of the data no longer matches.
  flipped[0x21] ^= 4;
  test::writeBytes(dir / "flipped.sdc", flipped);
  // The item 0x01 is a literal run of two bytes, but the header promises three decoded bytes, so
  // the data ends after 2 of 3.
  test::writeBytes(dir / "early.sdc", sdcWrite(Bytes{0x01, 'a', 'b'}, 0, 3));
  struct Case {
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"sdc decode " + at("cut.sdc") + " " + at("o"), "runs past"},
      {"sdc decode " + at("flipped.sdc") + " " + at("o"), "sum of the data does not match"},
      {"sdc decode " + at("early.sdc") + " " + at("o"), "data ends after 2 of 3"},
      {"sdc info " + at("flipped.sdc"), "sum of the data"},
      {"sdc info " + at("wrap.arc"), "not an SDC file"},
      {"arc list " + at("wrap.arc"), "runs past the end"},
      {"arc list " + at("short.arc"), "not an archive"},
      {"arc list " + at("missing.arc"), "missing.arc"},
      {"arc extract " + at("wrap.arc") + " x -o " + at("o"), "runs past the end"},
      {"dsc decode " + at("cut.dsc") + " " + at("o"), "ends early"},
      {"dsc decode " + at("huge.dsc") + " " + at("o"), "exceeds the limit"},
      {"dsc info " + at("wrap.arc"), "not a DSC file"},
  };
  // A missing file's message must name its path, which the "missing.arc" case checks.
  for (const Case& c : cases) {
    ToolRun r = test::runOrvtool(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
  }
  // Usage errors, such as a missing subcommand here or a missing output path below, exit with 64;
  // a bad --seed value exits with 1, like a damaged file.
  EXPECT_EQ(test::runOrvtool("arc").status, 64);
  EXPECT_EQ(test::runOrvtool("dsc encode " + at("cut.dsc") + " " + at("o") + " --seed x").status,
            1);
  EXPECT_EQ(test::runOrvtool("sdc encode " + at("cut.sdc") + " " + at("o") + " --seed x").status,
            1);
  EXPECT_EQ(test::runOrvtool("sdc decode " + at("cut.sdc")).status, 64);
}

// The expected numbers pin the generator's sequence for this seed; each of the four is below
// 32768.
TEST_F(OrvtoolTest, RngPrintsTheSharedGenerator) {
  ToolRun r = test::runOrvtool("rng --seed 12345 --count 4");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "13010\n26075\n15616\n24116\n");
}

}  // namespace
}  // namespace orv
