#pragma once
// Writing `BW file`s from 16-bit PCM, for game makers (orvtool) and the tests' round trips, and
// the 16-bit PCM WAV files the tools read and write.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::sound {

struct PcmSound {
  uint32_t rate = 44100;
  uint32_t channels = 2;
  std::vector<int16_t> samples;  // interleaved
  uint32_t frames() const {
    return channels ? static_cast<uint32_t>(samples.size() / channels) : 0;
  }
};

struct EncodeOptions {
  uint32_t type = 1;
  bool loop = false;
  uint32_t loopStart = 0;
  uint32_t resolution = 4;  // type 2
  float quality = 0.4f;     // type 3, -0.1..1
};

// The whole file, or an empty vector with the reason in `error`.
std::vector<uint8_t> encodeBw(const PcmSound& pcm, const EncodeOptions& opt, std::string& error);

// 16-bit PCM WAV (RIFF). readWav accepts only that, with 1 or 2 channels.
std::vector<uint8_t> writeWav(const PcmSound& pcm);
bool readWav(std::span<const uint8_t> bytes, PcmSound& out, std::string& error);

}  // namespace orv::sound
