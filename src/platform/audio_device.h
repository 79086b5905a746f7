#pragma once
// The audio output device: a stream of 44.1 kHz 16-bit stereo the device pulls in blocks on its
// own thread. The pull function must not block, wait for a lock another thread may hold long,
// or allocate; it fills every frame asked for (silence when it has nothing).

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

class AudioDevice {
 public:
  using Pull = void (*)(void* context, int16_t* out, size_t frames);
  virtual ~AudioDevice() = default;
  // Opens the default device and starts pulling; false (with the reason) when there is none.
  virtual bool open(Pull pull, void* context, uint32_t bufferFrames, std::string* why) = 0;
  // Stops pulling; no pull runs after this returns.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Whether the opened device has gone (unplugged, switched); reopen to get sound back.
  virtual bool lost() = 0;
};

}  // namespace orv
