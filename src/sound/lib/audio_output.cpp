/*
 * Streams rendered samples into a WAV file and paces the library's mix by a clock. WavFileSink
 * writes samples after a zeroed 44-byte header in a temporary file. finish(), or else the
 * destructor, fills in the header and renames the file over the target. ClockedOutput turns a time
 * into a frame target and renders the gap block by block into its optional sink.
 */
#include "sound/lib/audio_output.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace orv::sound {

namespace {
constexpr size_t kBlockFrames = 1024;
}

WavFileSink::WavFileSink(std::filesystem::path target) : target_(std::move(target)) {
  temp_ = target_;
  temp_ += ".tmp";
  file_ = std::fopen(temp_.c_str(), "wb");
  uint8_t header[44] = {};
  if (file_ && std::fwrite(header, 1, sizeof header, file_) != sizeof header) failed_ = true;
}

WavFileSink::~WavFileSink() {
  if (!finished_) finish();
}

void WavFileSink::write(std::span<const int16_t> samples) {
  if (!file_ || samples.empty()) return;
  if (std::fwrite(samples.data(), 2, samples.size(), file_) != samples.size()) failed_ = true;
  // Frames are stereo pairs: 6 samples add 3 frames, and finish() sizes the data as frames × 4
  // bytes.
  frames_ += samples.size() / 2;
}

bool WavFileSink::finish() {
  if (finished_) return !failed_;
  finished_ = true;
  if (!file_) return false;
  // The header of a WAV of this many samples, written over the placeholder.
  const uint64_t bytes = frames_ * 4;
  // Data too long for the 32-bit RIFF sizes marks the file failed, so it is deleted.
  if (bytes > 0xFFFFFFFFu - 36) failed_ = true;
  uint8_t h[44];
  auto at32 = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(x >> (8 * i));
  };
  std::memcpy(h, "RIFF\0\0\0\0WAVEfmt ", 16);
  at32(4, static_cast<uint32_t>(36 + bytes));
  at32(16, 16);
  at32(20, 1 | 2u << 16);
  at32(24, kDeviceRate);
  at32(28, kDeviceRate * 4);
  at32(32, 4 | 16u << 16);
  std::memcpy(h + 36, "data", 4);
  at32(40, static_cast<uint32_t>(bytes));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, 44, file_) != 44) failed_ = true;
  if (std::fflush(file_) != 0) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  std::error_code ec;
  if (!failed_) std::filesystem::rename(temp_, target_, ec);
  if (failed_ || ec) {
    std::filesystem::remove(temp_, ec);
    return false;
  }
  return true;
}

ClockedOutput::ClockedOutput(SoundLibrary& library, Sink sink)
    : library_(library), sink_(std::move(sink)), block_(kBlockFrames * 2) {}

void ClockedOutput::advanceTo(uint64_t ms) {
  if (!started_) {
    started_ = true;
    origin_ = ms;
  }
  // The target is taken from the total elapsed time, so rounding never builds up: at 44,100 frames
  // a second, 1 ms gives 44 frames and 10 ms gives 441.
  const uint64_t target = (ms - origin_) * kDeviceRate / 1000;
  // Nobody listens and nothing plays: the time passes without a mix.
  if (!sink_ && library_.silent()) {
    frames_ = std::max(frames_, target);
    return;
  }
  while (frames_ < target) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(target - frames_, kBlockFrames));
    library_.pump();
    library_.render(block_.data(), n);
    if (sink_) sink_(std::span<const int16_t>(block_.data(), n * 2));
    frames_ += n;
  }
}

}  // namespace orv::sound
