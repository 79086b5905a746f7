#pragma once
// Generated sounds for the sound tests: sines and noise at any rate and channel count, encoded
// with the engine's own encoder.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/lib/bw_encode.h"
#include "sound/lib/sound_decoder.h"

namespace orv::sound::test {

// A tone per channel (the second a fifth higher) with a little noise, at about half level.
inline PcmSound tone(uint32_t frames, uint32_t channels = 2, uint32_t rate = 22050,
                     double level = 12000) {
  PcmSound p;
  p.rate = rate;
  p.channels = channels;
  p.samples.resize(size_t{frames} * channels);
  uint32_t noise = 1;
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      noise = noise * 1103515245u + 12345u;
      const double hz = c ? 660.0 : 440.0;
      const double v = level * std::sin(2 * M_PI * hz * f / rate) + ((noise >> 16) & 255) - 128;
      p.samples[size_t{f} * channels + c] = static_cast<int16_t>(v);
    }
  }
  return p;
}

inline std::vector<uint8_t> encode(const PcmSound& p, uint32_t type, bool loop = false,
                                   uint32_t loopStart = 0) {
  EncodeOptions o;
  o.type = type;
  o.loop = loop;
  o.loopStart = loopStart;
  std::string error;
  auto bytes = encodeBw(p, o, error);
  if (bytes.empty()) throw std::runtime_error(error);
  return bytes;
}

inline uint32_t open(const std::vector<uint8_t>& file, std::unique_ptr<Codec>& out,
                     double gain = 1.0) {
  return openCodec(std::make_unique<MemorySource>(file), gain, out);
}

// Signal-to-noise ratio in dB of b against a over their common length.
inline double snr(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double sig = 0, err = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    sig += double(a[i]) * a[i];
    err += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  }
  return 10 * std::log10(sig / std::max(err, 1.0));
}

inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace orv::sound::test
