#pragma once
// Audio outputs that pull the library's mix on a clock instead of a device: ClockedOutput renders
// exactly the frames the elapsed milliseconds call for (44.1 per ms, the remainder carried), so a
// run on the virtual clock produces the same samples every time. What it renders goes to a
// sink: a WAV file (--audio-out), or nowhere (no audio device).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sound/lib/sound_library.h"

namespace orv::sound {

// A 16-bit stereo 44.1 kHz WAV file written as the samples come: to a temporary file beside
// the target, renamed over it by finish() once complete and flushed.
class WavFileSink {
 public:
  explicit WavFileSink(std::filesystem::path target);
  ~WavFileSink();
  bool ok() const { return file_ != nullptr || finished_; }
  void write(std::span<const int16_t> samples);
  // Completes the header, flushes and renames; false when any write failed.
  bool finish();
  uint64_t frames() const { return frames_; }

 private:
  std::filesystem::path target_, temp_;
  std::FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

class ClockedOutput {
 public:
  using Sink = std::function<void(std::span<const int16_t>)>;
  ClockedOutput(SoundLibrary& library, Sink sink);
  // Renders everything from the last call up to the time `ms` (counted from the first call).
  void advanceTo(uint64_t ms);
  uint64_t framesRendered() const { return frames_; }

 private:
  SoundLibrary& library_;
  Sink sink_;
  bool started_ = false;
  uint64_t origin_ = 0;
  uint64_t frames_ = 0;
  std::vector<int16_t> block_;
};

}  // namespace orv::sound
