#pragma once
// The audio device on SDL2: the default output at 44.1 kHz 16-bit stereo (SDL converts when the
// hardware wants another format), pulled by SDL's audio thread.

#include "platform/audio_device.h"

namespace orv {

class SdlAudio : public AudioDevice {
 public:
  SdlAudio() = default;
  ~SdlAudio() override;
  bool open(Pull pull, void* context, uint32_t bufferFrames, std::string* why) override;
  void close() override;
  bool isOpen() const override { return device_ != 0; }
  bool lost() override;

 private:
  static void callback(void* self, unsigned char* stream, int length);

  unsigned device_ = 0;
  bool subsystem_ = false;
  Pull pull_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace orv
