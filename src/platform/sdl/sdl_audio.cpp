/*
 * Plays sound through SDL2's default output device by forwarding each audio callback to the Pull
 * function and context given to open. The audio subsystem is started on the first open and kept
 * until destruction, while the device itself is closed and reopened on every open; close waits out
 * a running callback, so context must outlive only the open device.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

namespace orv {

SdlAudio::~SdlAudio() {
  close();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::callback(void* self, unsigned char* stream, int length) {
  auto* a = static_cast<SdlAudio*>(self);
  // Each frame is two 16-bit samples, 4 bytes, so a 4096-byte request asks pull_ for 1024 frames.
  a->pull_(a->context_, reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4);
}

bool SdlAudio::open(Pull pull, void* context, uint32_t bufferFrames, std::string* why) {
  // Any earlier device is closed first, so the callback never runs with the new pull_ on the old
  // device.
  close();
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (why) *why = SDL_GetError();
      return false;
    }
    subsystem_ = true;
  }
  // Stored before the device opens, so the callback has them from its first call.
  pull_ = pull;
  context_ = context;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  // bufferFrames is cast to Uint16, so values above 65535 wrap.
  want.samples = static_cast<Uint16>(bufferFrames);
  want.callback = &SdlAudio::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  // Devices open paused; unpausing starts the callback.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a callback in progress
  device_ = 0;
}

bool SdlAudio::lost() {
  // A stopped status on a device that is still open counts as lost.
  return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

}  // namespace orv
