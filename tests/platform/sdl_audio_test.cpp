// The SDL audio device on SDL's dummy driver: it opens, pulls whole stereo blocks from our
// function on its own thread, and after close pulls no more.

#include "platform/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace orv {
namespace {

struct Counter {
  std::atomic<uint64_t> frames{0};
  std::atomic<int> calls{0};
  static void pull(void* self, int16_t* out, size_t frames) {
    auto* c = static_cast<Counter*>(self);
    for (size_t i = 0; i < 2 * frames; ++i) out[i] = 0;
    c->frames += frames;
    ++c->calls;
  }
};

TEST(SdlAudioTest, OpensPullsAndCloses) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card in tests
  SdlAudio audio;
  Counter counter;
  std::string why;
  if (!audio.open(&Counter::pull, &counter, 512, &why)) GTEST_SKIP() << "no SDL audio: " << why;
  EXPECT_TRUE(audio.isOpen());
  // The dummy driver runs the callback on its thread; give it a generous while to start.
  for (int i = 0; i < 500 && counter.calls.load() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(counter.calls.load(), 2);
  EXPECT_FALSE(audio.lost());
  audio.close();
  EXPECT_FALSE(audio.isOpen());
  const int after = counter.calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(counter.calls.load(), after);
}

}  // namespace
}  // namespace orv
