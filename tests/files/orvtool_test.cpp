// The archive, DSC, SDC and generator commands of orvtool, run as a game maker would run them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "files/dsc.h"
#include "files/sdc.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path orvtool() {
  // The tool is built beside the tests: build/tests/test_files -> build/tools/orvtool.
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
  int status = pclose(p);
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

class OrvtoolTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(orvtool())) GTEST_SKIP() << "orvtool not built beside the tests";
    dir = fs::temp_directory_path() / ("orvtool_files_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string at(const char* name) { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(OrvtoolTest, PackListExtractGivesBackEveryFile) {
  std::mt19937 rng(5);
  Bytes text(2000), noise(3000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = "abcdefgh \n"[i % 10];
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  write(dir / "text.txt", text);
  write(dir / "noise.bin", noise);
  write(dir / "empty", {});
  ASSERT_EQ(run("dsc encode " + at("text.txt") + " " + at("packed.dsc") + " --seed 77").status, 0);
  ToolRun pack = run("arc pack " + at("all.arc") + " " + at("text.txt") + " " + at("noise.bin") +
                     " " + at("empty") + " " + at("packed.dsc"));
  ASSERT_EQ(pack.status, 0) << pack.out;
  ToolRun list = run("arc list " + at("all.arc"));
  ASSERT_EQ(list.status, 0) << list.out;
  size_t packed = fs::file_size(dir / "packed.dsc");
  EXPECT_EQ(list.out, "text.txt 0 2000\nnoise.bin 2000 3000\nempty 5000 0\npacked.dsc 5000 " +
                          std::to_string(packed) + " dsc\n");
  for (const char* name : {"text.txt", "noise.bin", "empty", "packed.dsc"}) {
    ToolRun x = run("arc extract " + at("all.arc") + " " + std::string(name) + " -o " + at("out"));
    ASSERT_EQ(x.status, 0) << x.out;
    EXPECT_EQ(readBack(dir / "out"), readBack(dir / name)) << name;
  }
  ASSERT_EQ(
      run("arc extract " + at("all.arc") + " PACKED.DSC -o " + at("out") + " --decode").status, 0);
  EXPECT_EQ(readBack(dir / "out"), text);
}

TEST_F(OrvtoolTest, DscEncodeDecodeAndInfo) {
  Bytes data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * i) >> 7);
  write(dir / "in", data);
  ASSERT_EQ(run("dsc encode " + at("in") + " " + at("c")).status, 0);
  ASSERT_EQ(run("dsc decode " + at("c") + " " + at("back")).status, 0);
  EXPECT_EQ(readBack(dir / "back"), data);
  ToolRun info = run("dsc info " + at("c"));
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("decoded size 70000"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("seed 0 "), std::string::npos) << info.out;
}

TEST_F(OrvtoolTest, SdcEncodeGivesTheEngineBytesAndDecodesBack) {
  Bytes data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * i) >> 9);
  write(dir / "in", data);
  ASSERT_EQ(run("sdc encode " + at("in") + " " + at("c") + " --seed 999").status, 0);
  EXPECT_EQ(readBack(dir / "c"), sdcEncode(data, 999));
  ASSERT_EQ(run("sdc decode " + at("c") + " " + at("back")).status, 0);
  EXPECT_EQ(readBack(dir / "back"), data);
  ToolRun info = run("sdc info " + at("c"));
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("seed 999 "), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("decoded length 70000"), std::string::npos) << info.out;
  write(dir / "empty", {});
  ASSERT_EQ(run("sdc encode " + at("empty") + " " + at("e")).status, 0);
  ASSERT_EQ(run("sdc decode " + at("e") + " " + at("back")).status, 0);
  EXPECT_TRUE(readBack(dir / "back").empty());
}

TEST_F(OrvtoolTest, DamagedInputGivesAnErrorAndNonZeroExit) {
  Bytes arc = {'Z', 'u', 'v', 'e', 'R', 'o', 'v', 'a', ' ', ' ', ' ', ' ', 1, 0, 0, 8};
  write(dir / "wrap.arc", arc);
  write(dir / "short.arc", Bytes(arc.begin(), arc.begin() + 10));
  Bytes dsc = dscEncode(Bytes(500, 'q'), 1);
  Bytes cut(dsc.begin(), dsc.begin() + 0x221);
  write(dir / "cut.dsc", cut);
  Bytes huge = dsc;
  huge[0x17] = 0xFF;
  write(dir / "huge.dsc", huge);
  Bytes sdc = sdcEncode(Bytes(500, 'q'), 1).value();
  write(dir / "cut.sdc", Bytes(sdc.begin(), sdc.end() - 1));
  Bytes flipped = sdc;
  flipped[0x21] ^= 4;
  write(dir / "flipped.sdc", flipped);
  write(dir / "early.sdc", sdcWrite(Bytes{0x01, 'a', 'b'}, 0, 3));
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
  for (const Case& c : cases) {
    ToolRun r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
  }
  EXPECT_EQ(run("arc").status, 64);
  EXPECT_EQ(run("dsc encode " + at("cut.dsc") + " " + at("o") + " --seed x").status, 1);
  EXPECT_EQ(run("sdc encode " + at("cut.sdc") + " " + at("o") + " --seed x").status, 1);
  EXPECT_EQ(run("sdc decode " + at("cut.sdc")).status, 64);
}

TEST_F(OrvtoolTest, RngPrintsTheSharedGenerator) {
  ToolRun r = run("rng --seed 12345 --count 4");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "13010\n26075\n15616\n24116\n");
}

}  // namespace
}  // namespace orv
