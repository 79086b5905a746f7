// The engine's audio output: a device that is missing, or goes away, leaves the game silent
// on the clock; sound comes back once the device does.

#include <gtest/gtest.h>

#include "platform/audio_device.h"
#include "platform/clock.h"
#include "sound/sound_control.h"
#include "sound_fixture.h"

namespace orv {
namespace {

struct TestClock : Clock {
  uint32_t now = 0;
  uint32_t nowMs() override { return now; }
  void sleepMs(uint32_t ms) override { now += ms; }
  LocalTime localTime() override { return {}; }
};

// A device that is there or not as the test says; pulls happen when the test calls pull().
struct FakeDevice : AudioDevice {
  bool available = false;
  bool gone = false;
  Pull pullFn = nullptr;
  void* context = nullptr;
  int opens = 0;
  bool open(Pull p, void* c, uint32_t, std::string* why) override {
    ++opens;
    if (!available) {
      if (why) *why = "no device in this test";
      return false;
    }
    pullFn = p, context = c, gone = false;
    return true;
  }
  void close() override { pullFn = nullptr; }
  bool isOpen() const override { return pullFn != nullptr; }
  bool lost() override { return gone; }
  std::vector<int16_t> pull(size_t frames) {
    std::vector<int16_t> out(frames * 2, 1);
    if (pullFn) pullFn(context, out.data(), frames);
    return out;
  }
};

TEST(SoundOutput, MissingAndReturningDevice) {
  TestClock clock;
  FakeDevice device;
  SoundControl sound(clock);
  sound::PcmSound flat;
  flat.rate = 44100;
  flat.channels = 1;
  flat.samples.assign(4410, 1000);  // 100 ms
  ASSERT_EQ(sound.loadEffect(0, sound::test::encode(flat, 1), 0, 1.0), 0);

  EXPECT_FALSE(sound.openDevice(device, 512, nullptr));
  sound.frameStep();
  sound.library().playEffect(0, 128, 64);
  clock.now += 200;
  sound.frameStep();  // silent, but the effect plays out on the clock
  EXPECT_FALSE(sound.library().effectPlaying(0));

  device.available = true;
  clock.now += 1000;
  sound.frameStep();
  EXPECT_FALSE(device.isOpen());  // not retried yet
  clock.now += 1000;
  sound.frameStep();
  ASSERT_TRUE(device.isOpen());
  sound.library().playEffect(0, 128, 64);
  EXPECT_EQ(device.pull(8)[0], 1000);
  clock.now += 500;
  sound.frameStep();
  EXPECT_TRUE(sound.library().effectPlaying(0));  // the device, not the clock, moves it now

  device.gone = true;
  device.available = false;
  sound.frameStep();
  EXPECT_FALSE(device.isOpen());
  clock.now += 200;
  sound.frameStep();
  EXPECT_FALSE(sound.library().effectPlaying(0));
  EXPECT_TRUE(sound.finishOutput());
}

}  // namespace
}  // namespace orv
