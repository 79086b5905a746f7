#pragma once
// The shared body of the `BW file` decoder targets: the input is a sound file whose type field is
// forced to the target's coding and whose frame count is kept small enough for a quick run. It
// is decoded as an effect and as a looping channel; neither may crash, hang or read outside its
// buffers.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sound/lib/sound_decoder.h"

inline int fuzzBwFile(const uint8_t* data, size_t size, uint32_t type) {
  using namespace orv::sound;
  std::vector<uint8_t> file(data, data + size);
  if (file.size() >= kBwHeaderSize) {
    for (int i = 0; i < 4; ++i) file[48 + i] = static_cast<uint8_t>(type >> (8 * i));
    file[15] = file[14] = 0;  // at most 65,535 frames
  }
  EffectSound effect;
  if (decodeEffect(file, file.size() > 70 ? file[70] * 10u : 0u, 1.0, effect) == 0) {
    if (effect.samples.size() % effect.header.channels != 0) std::abort();
  }
  std::unique_ptr<Codec> codec;
  if (openCodec(std::make_unique<MemorySource>(file), 0.75, codec) == 0) {
    std::vector<int16_t> pcm;
    decodeAll(*codec, pcm, 20000);
    if (pcm.size() != 20000 * size_t{codec->channels()}) std::abort();
    codec->rewind();
    decodeAll(*codec, pcm);
  }
  return 0;
}
