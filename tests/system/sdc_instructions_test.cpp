// Decoding SDC containers from script memory.

#include <chrono>
#include <cstring>
#include <thread>

#include "files/sdc.h"
#include "platform/clock.h"
#include "script/instruction_set.h"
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
  // Runs until the thread has gone through one wait and on to its end.
  RunOutcome runThroughWait(ScriptThread& t) {
    RunOutcome r = run(t);
    EXPECT_EQ(r.completion, kWaitInstalled);
    if (r.completion != kWaitInstalled) return r;
    for (int i = 0; i < 100000 && t.pollWait() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(t.waiting());
    EXPECT_EQ(engine.backgroundJobs.load(), 0);
    return run(t);
  }
};

TEST_F(SdcInstructions, EncodeWaitsAndPushesTheEngineContainer) {
  Bytes plain(3000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i / 5 % 9);
  put(0x1000, plain);
  const uint32_t seed = engine.clock().localTime().millisecond;
  const Bytes expected = sdcEncode(plain, seed).value();
  ScriptThread& t = load(
      "push 0x8000\npush 0x1000\npush 3000\nsdcencode\n"
      "push 0x4000\npush 0x8000\nsdcdecode\nret\n");
  RunOutcome r = runThroughWait(t);
  ASSERT_FALSE(r.aborted) << lastBoxText();
  EXPECT_EQ(operands(t), (std::vector<int32_t>{static_cast<int32_t>(expected.size()), 3000}));
  EXPECT_EQ(global(0x8000, expected.size()), expected);
  EXPECT_EQ(global(0x4000, plain.size()), plain);
}

// The container is copied out when the wait ends, and only when the destination's area holds
// it; an empty source gives a header-only container, larger than twice its length.
TEST_F(SdcInstructions, EncodeIntoTooSmallAnAreaPushesZero) {
  const uint32_t size = engine.memory.areaSize();
  put(size - 16, Bytes(16, 0xEE));
  for (const std::string& source :
       {"push " + std::to_string(size - 16) + "\npush 0x1000\npush 100\nsdcencode\nret\n",
        "push " + std::to_string(size - 16) + "\npush 0x1000\npush 0\nsdcencode\nret\n"}) {
    ScriptThread& t = load(source);
    RunOutcome r = runThroughWait(t);
    ASSERT_FALSE(r.aborted) << lastBoxText();
    EXPECT_EQ(operands(t), (std::vector<int32_t>{0}));
    EXPECT_EQ(global(size - 16, 16), Bytes(16, 0xEE));
  }
  ScriptThread& t = load("push 0x2000\npush 0x1000\npush 0\nsdcencode\nret\n");
  ASSERT_FALSE(runThroughWait(t).aborted) << lastBoxText();
  EXPECT_EQ(operands(t), (std::vector<int32_t>{static_cast<int32_t>(kSdcHeaderSize)}));
}

// Removing the threads (a restart) while the worker may still run waits for it and ends the
// background job.
TEST_F(SdcInstructions, RemovingTheWaitingThreadEndsTheJob) {
  put(0x1000, Bytes(60000, 3));
  ScriptThread& t = load("push 0x1000\npush 0x1000\npush 60000\nsdcencode\nret\n");
  ASSERT_EQ(run(t).completion, kWaitInstalled);
  EXPECT_EQ(engine.backgroundJobs.load(), 1);
  engine.threads.removeAll();
  EXPECT_EQ(engine.backgroundJobs.load(), 0);
}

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
