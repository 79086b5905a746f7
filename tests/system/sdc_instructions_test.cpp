// Decoding SDC containers from script memory.

#include <cstring>

#include "files/sdc.h"
#include "support/script_fixture.h"

namespace orv::test {
namespace {

using Bytes = std::vector<uint8_t>;

class SdcInstructions : public ScriptFixture {
 protected:
  void put(uint32_t offset, const Bytes& b) {
    std::memcpy(engine.memory.area() + offset, b.data(), b.size());
  }
  Bytes global(uint32_t offset, size_t n) {
    return Bytes(engine.memory.area() + offset, engine.memory.area() + offset + n);
  }
};

TEST_F(SdcInstructions, DecodePushesTheLengthOrZero) {
  Bytes plain(300);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i % 7 * i);
  const Bytes good = sdcEncode(plain, 31).value();
  Bytes damaged = good;
  damaged[0x30] ^= 1;
  put(0x1000, good);
  put(0x1800, damaged);
  const uint32_t size = engine.memory.areaSize();
  // The last container runs past the end of the area.
  put(size - 0x40, Bytes(good.begin(), good.begin() + 0x40));
  ScriptThread& t = load(
      "push 0x2000\npush 0x1000\nsdcdecode\n"  // good
      "push 0x3000\npush 0x1800\nsdcdecode\n"  // sum fails
      "push " +
      std::to_string(size - 299) +
      "\npush 0x1000\nsdcdecode\n"  // destination area too small
      "push 0x3000\npush " +
      std::to_string(size - 0x40) +
      "\nsdcdecode\n"  // container cut by the area end
      "ret\n");
  RunOutcome r = run(t);
  ASSERT_FALSE(r.aborted) << lastBoxText();
  EXPECT_EQ(operands(t), (std::vector<int32_t>{300, 0, 0, 0}));
  EXPECT_EQ(global(0x2000, plain.size()), plain);
  EXPECT_EQ(global(0x3000, 4), Bytes(4, 0));
}

TEST_F(SdcInstructions, NullAddressIsAScriptError) {
  put(0x1000, sdcEncode(Bytes(10, 'z'), 1).value());
  for (const char* source :
       {"push 0x2000\npush 0\nsdcdecode\nret\n", "push 0\npush 0x1000\nsdcdecode\nret\n"}) {
    ScriptThread& t = load(source);
    EXPECT_TRUE(run(t).aborted) << source;
    EXPECT_NE(lastBoxText().find("NULL"), std::string::npos) << lastBoxText();
  }
}

}  // namespace
}  // namespace orv::test
