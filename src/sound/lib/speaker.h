#pragma once
// Speakers: each plays one sound into the library's integer mixer, emulating the device buffer
// the library was written against (play position, play/stop/pause, volume in hundredths of a
// decibel, pan, and for streams the block notifications).
//
// `StaticSpeaker` holds a whole decoded effect and plays it once. `DSStreamSpeaker` holds a
// buffer of 5 blocks of 100 ms fed from a MusicStream: when the play position enters block k
// the block before it is refilled from the stream (silence while paused); when the stream ends
// the rest is silence, and once the block holding the end comes round again the speaker stops
// itself. A stopped stream is rewound before it plays again (stop itself only stops: rewinding
// decodes seconds ahead, which the decode-ahead stage does off the library lock).
//
// Threads: every call is made under the library lock (the mixer's render included), so a
// speaker is never used by two threads at once. mix() neither allocates nor decodes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/lib/sound_decoder.h"

struct SpeexResamplerState_;

namespace orv::sound {

constexpr uint32_t kDeviceRate = 44100;
constexpr size_t kMaxMixFrames = 4096;  // render splits longer requests

// Speaker results.
enum : int {
  kSpeakerOk = 0,
  kSpeakerNotReady = 2,  // used before opened
};

// Resamples a decoded effect to the device rate once, at load, so that playing it costs only
// the mix: exactly frames × 44,100 / rate frames (rounded up), aligned with the source.
void resampleToDevice(EffectSound& effect);

// Volume and pan laws of the device: hundredths of a decibel.
constexpr int32_t kSilentVolume = -10000;
// The pan the device gets for a speaker pan of -128..128: a cubic curve.
int32_t devicePan(int32_t speakerPan);

class DSSpeakerModel {
 public:
  virtual ~DSSpeakerModel();
  bool opened() const { return opened_; }
  // Plays from the current position with the volume in library steps.
  int play(int32_t steps);
  // 1 pauses, 0 resumes.
  virtual int pause(int flag) = 0;
  // Stops and rewinds.
  virtual int stop() = 0;
  int setPan(int32_t pan);
  int setVolume(int32_t steps);
  bool isPlaying() const { return playing_.load(std::memory_order_relaxed); }
  virtual uint64_t totalFrames() const = 0;
  int32_t deviceVolume() const { return volume_; }
  int32_t devicePanLevel() const { return pan_; }

  // Adds up to `frames` (<= kMaxMixFrames) frames of 44.1 kHz stereo into acc.
  void mix(int32_t* acc, size_t frames);

 protected:
  DSSpeakerModel();
  void setFormat(uint32_t channels, uint32_t rate);
  void startBuffer();
  void stopBuffer();
  // Source frames from the emulated buffer at the play position, advancing it; fewer when the
  // buffer stops on the way.
  virtual size_t pull(int16_t* out, size_t frames) = 0;
  virtual void onPlay() {}

  bool opened_ = false;
  std::atomic<bool> playing_{false};
  uint32_t channels_ = 2, rate_ = kDeviceRate;

 private:
  void updateGains();
  int32_t volume_ = 0;                     // device volume, hundredths of a dB
  int32_t pan_ = 0;                        // device pan
  int32_t gainL_ = 32768, gainR_ = 32768;  // Q15
  SpeexResamplerState_* resampler_ = nullptr;
  std::vector<int16_t> staging_, resampled_;
  size_t stagingPos_ = 0, stagingFill_ = 0;
};

class StaticSpeaker final : public DSSpeakerModel {
 public:
  int open(std::unique_ptr<EffectSound> sound);
  std::unique_ptr<EffectSound> detach();
  int pause(int flag) override;
  int stop() override;
  uint64_t totalFrames() const override { return sound_ ? sound_->frames() : 0; }

 protected:
  size_t pull(int16_t* out, size_t frames) override;

 private:
  std::unique_ptr<EffectSound> sound_;
  size_t position_ = 0;
};

class DSStreamSpeaker final : public DSSpeakerModel {
 public:
  static constexpr int kBlocks = 5;
  static constexpr int kBlockMs = 100;

  int open(std::shared_ptr<MusicStream> stream);
  std::shared_ptr<MusicStream> detach();
  int pause(int flag) override;
  int stop() override;
  uint64_t totalFrames() const override { return stream_ ? stream_->totalFrames() : 0; }
  const std::shared_ptr<MusicStream>& stream() const { return stream_; }
  // Set when the speaker was stopped, or stopped itself at the end of its sound: the decoder is
  // rewound before the next play, or earlier by the decode-ahead stage. rewind() clears it.
  bool needsRewind() const { return needsRewind_; }
  // Decoder back to the start, blocks 0 to 3 filled from it.
  void rewind();
  // The second half of rewind, once the stream was reset elsewhere.
  void finishRewind();

 protected:
  size_t pull(int16_t* out, size_t frames) override;
  void onPlay() override;

 private:
  void refill(int block);
  void endPlayback();

  std::shared_ptr<MusicStream> stream_;
  std::vector<int16_t> buffer_;
  size_t blockFrames_ = 0;
  size_t position_ = 0;
  int state_ = 1;  // 1 streaming, 2 data ended
  int endBlock_ = -1;
  bool paused_ = false;
  bool needsRewind_ = false;
};

}  // namespace orv::sound
