/*
 * Implements the speakers' gain arithmetic and the mix step shared by both kinds of speaker. The
 * mix step pulls source frames, widens mono to stereo, resamples to 44.1 kHz with a Speex
 * resampler when the source rate differs, and adds Q15-scaled samples into the 32-bit accumulator.
 * StaticSpeaker pulls straight from a decoded effect and stops at its end. DSStreamSpeaker pulls
 * from a ring of five blocks and refills the block behind the play position from its MusicStream;
 * when the stream ends, the speaker stops itself once the block holding the end has played. open
 * must run before any playback, because it calls setFormat, which chooses the resampler and clears
 * staged frames.
 */
#include "sound/lib/speaker.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv::sound {

namespace {

// Q15 linear gain of an attenuation in hundredths of a decibel.
int32_t linearGain(int32_t hundredthsDb) {
  if (hundredthsDb <= kSilentVolume) return 0;
  if (hundredthsDb >= 0) return 32768;
  // Example: -600 (6 dB down) gives 32768 × 10^-0.3, about 16423; -10000 or lower is exact
  // silence, and 0 or above is unity.
  return static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

}  // namespace

void resampleToDevice(EffectSound& effect) {
  const uint32_t rate = effect.header.rate, ch = effect.header.channels;
  // Nothing to do at the device rate; a zero channel count is left alone so it is never divided
  // by.
  if (rate == kDeviceRate || ch == 0) return;
  const uint64_t frames = effect.frames();
  // Rounded up. Example: 1,000 frames at 48,000 Hz give 44,100,000 / 48,000 = 918.75, so 919
  // frames.
  const uint64_t outFrames = (frames * kDeviceRate + rate - 1) / rate;
  // A sound too long to hold resampled is resampled as it plays instead.
  if (outFrames * ch > (uint64_t{256} << 20)) return;
  int err = 0;
  SpeexResamplerState* st = speex_resampler_init(ch, rate, kDeviceRate, 5, &err);
  // If the resampler cannot be created, the effect keeps its own rate.
  if (!st) return;
  // Dropping the filter's start-up delay aligns the output's first frame with the source's first
  // frame.
  speex_resampler_skip_zeros(st);
  std::vector<int16_t> out(static_cast<size_t>(outFrames) * ch);
  // The source, then enough silence to push the filter's tail out.
  const size_t tail = static_cast<size_t>(speex_resampler_get_input_latency(st)) + 16;
  std::vector<int16_t> in(effect.samples);
  in.resize(in.size() + tail * ch, 0);
  size_t inPos = 0, outPos = 0;
  // Works in chunks of at most 65,536 input and 131,072 output frames, and ends when the output is
  // full, the padded input is used up, or a call makes no progress.
  while (outPos < outFrames && inPos < in.size() / ch) {
    spx_uint32_t inLen =
        static_cast<spx_uint32_t>(std::min<size_t>(in.size() / ch - inPos, 1 << 16));
    spx_uint32_t outLen =
        static_cast<spx_uint32_t>(std::min<uint64_t>(outFrames - outPos, 1 << 17));
    speex_resampler_process_interleaved_int(st, in.data() + inPos * ch, &inLen,
                                            out.data() + outPos * ch, &outLen);
    inPos += inLen;
    outPos += outLen;
    if (inLen == 0 && outLen == 0) break;
  }
  speex_resampler_destroy(st);
  // The output is always outFrames long; any frames the loop did not reach stay zero.
  effect.samples = std::move(out);
  effect.header.rate = kDeviceRate;
  effect.header.frames = static_cast<uint32_t>(outFrames);
}

int32_t devicePan(int32_t speakerPan) {
  const int64_t p = std::clamp(speakerPan, -128, 128);
  // Cubic with the sign kept, since the 64-bit division truncates toward zero. Example: 128 gives
  // 10,000, 64 gives 1,250, 32 gives 156 and -64 gives -1,250.
  return static_cast<int32_t>(10000 * p * p * p / (128 * 128 * 128));
}

DSSpeakerModel::DSSpeakerModel()
    : staging_(kMaxMixFrames * 2 * 2 + 64), resampled_(kMaxMixFrames * 2) {}

DSSpeakerModel::~DSSpeakerModel() {
  if (resampler_) speex_resampler_destroy(resampler_);
}

void DSSpeakerModel::setFormat(uint32_t channels, uint32_t rate) {
  channels_ = channels;
  // A rate change discards the old resampler. A new one is made only when the rate differs from
  // the device rate, so 44.1 kHz sources skip resampling.
  if (resampler_ && rate != rate_) {
    speex_resampler_destroy(resampler_);
    resampler_ = nullptr;
  }
  rate_ = rate;
  if (rate_ != kDeviceRate && !resampler_) {
    int err = 0;
    // Two channels always: mono is widened before resampling, so one state serves both.
    resampler_ = speex_resampler_init(2, rate_, kDeviceRate, 5, &err);
  }
  stagingPos_ = stagingFill_ = 0;
  // Reset on every format change, so filter history from the previous sound never leaks into the
  // next.
  if (resampler_) speex_resampler_reset_mem(resampler_);
}

// The order matters: the volume is set first, then onPlay (where a stream rewinds and refills),
// and only then does the buffer start.
int DSSpeakerModel::play(int32_t steps) {
  if (!opened_) return kSpeakerNotReady;
  setVolume(steps);
  onPlay();
  startBuffer();
  return kSpeakerOk;
}

int DSSpeakerModel::setPan(int32_t pan) {
  if (!opened_) return kSpeakerNotReady;
  pan_ = devicePan(pan);
  updateGains();
  return kSpeakerOk;
}

int DSSpeakerModel::setVolume(int32_t steps) {
  if (!opened_) return kSpeakerNotReady;
  // One library step is 100 hundredths here. Example: 6 steps give -600; 100 or more steps clamp
  // to -10000, and negative steps clamp to 0.
  volume_ = std::clamp(-100 * steps, kSilentVolume, 0);
  updateGains();
  return kSpeakerOk;
}

void DSSpeakerModel::updateGains() {
  // A positive pan attenuates the left side, a negative one the right.
  gainL_ = linearGain(volume_ - std::max(pan_, 0));
  // Example: pan 1250 leaves the right side at the volume and takes the left side 12.5 dB lower.
  gainR_ = linearGain(volume_ + std::min(pan_, 0));
}

void DSSpeakerModel::startBuffer() { playing_ = true; }

// Stopping drops staged frames and the resampler's history so the next start begins clean; the
// play position is left to the subclass.
void DSSpeakerModel::stopBuffer() {
  playing_ = false;
  stagingPos_ = stagingFill_ = 0;
  if (resampler_) speex_resampler_reset_mem(resampler_);
}

void DSSpeakerModel::mix(int32_t* acc, size_t frames) {
  if (!opened_ || !isPlaying()) return;
  int16_t* src;
  size_t got = 0;
  if (!resampler_) {
    got = pull(staging_.data(), frames);
    src = staging_.data();
    if (channels_ == 1) {
      // Widening works back to front: frame i moves to 2i and 2i+1, which never overwrites a mono
      // sample not yet read.
      for (size_t i = got; i-- > 0;) staging_[2 * i] = staging_[2 * i + 1] = staging_[i];
    }
  } else {
    // Source frames go through a staging area widened to stereo; the resampler takes what it
    // needs of it and keeps the rest for the next call.
    const size_t maxIn = staging_.size() / 2;
    while (got < frames) {
      if (stagingPos_ == stagingFill_) {
        if (!isPlaying()) break;
        // Asks for just enough source frames for the output still missing, plus 2. Example: 1,024
        // frames still needed at 22,050 Hz ask for 512 + 2 = 514.
        const size_t want = std::min<size_t>(
            maxIn, (frames - got) * static_cast<uint64_t>(rate_) / kDeviceRate + 2);
        stagingFill_ = pull(staging_.data(), want);
        stagingPos_ = 0;
        // Nothing came back because the speaker stopped on the way, so this call yields what it
        // has.
        if (stagingFill_ == 0) break;
        if (channels_ == 1) {
          for (size_t i = stagingFill_; i-- > 0;) {
            staging_[2 * i] = staging_[2 * i + 1] = staging_[i];
          }
        }
      }
      spx_uint32_t inLen = static_cast<spx_uint32_t>(stagingFill_ - stagingPos_);
      spx_uint32_t outLen = static_cast<spx_uint32_t>(frames - got);
      speex_resampler_process_interleaved_int(resampler_, staging_.data() + 2 * stagingPos_, &inLen,
                                              resampled_.data() + 2 * got, &outLen);
      stagingPos_ += inLen;
      got += outLen;
      // Without this guard, a resampler that neither takes input nor gives output would spin
      // forever.
      if (inLen == 0 && outLen == 0) break;
    }
    src = resampled_.data();
  }
  const int32_t gl = gainL_, gr = gainR_;
  for (size_t i = 0; i < got; ++i) {
    // Q15 multiply: a gain of 32768 passes the sample unchanged, and 16423 roughly halves it. The
    // sums land in 32-bit slots.
    acc[2 * i] += (src[2 * i] * gl) >> 15;
    acc[2 * i + 1] += (src[2 * i + 1] * gr) >> 15;
  }
}

// ---------------------------------------------------------------------------------------------

int StaticSpeaker::open(std::unique_ptr<EffectSound> sound) {
  // Any previous sound is stopped and released first. The new sound must not be null, because its
  // header is read at once.
  detach();
  setFormat(sound->header.channels, sound->header.rate);
  sound_ = std::move(sound);
  position_ = 0;
  opened_ = true;
  return kSpeakerOk;
}

std::unique_ptr<EffectSound> StaticSpeaker::detach() {
  stopBuffer();
  opened_ = false;
  position_ = 0;
  // Hands the sound back to the caller and leaves the speaker unopened.
  return std::move(sound_);
}

// Unlike stop, pausing keeps position_, so a resume with 0 carries on where it left off; a
// repeated pause or resume does nothing.
int StaticSpeaker::pause(int flag) {
  if (!opened_) return kSpeakerNotReady;
  if (!isPlaying()) {
    if (flag == 0) startBuffer();
  } else if (flag == 1) {
    stopBuffer();
  }
  return kSpeakerOk;
}

int StaticSpeaker::stop() {
  if (!opened_) return kSpeakerNotReady;
  stopBuffer();
  position_ = 0;
  return kSpeakerOk;
}

size_t StaticSpeaker::pull(int16_t* out, size_t frames) {
  const size_t total = sound_->frames();
  // Clamped so that a position at or past the end copies nothing.
  const size_t n = std::min(frames, total - std::min(position_, total));
  std::memcpy(out, sound_->samples.data() + position_ * channels_, n * channels_ * 2);
  position_ += n;
  if (position_ >= total) {  // a buffer played once stops at its end, back at the start
    playing_ = false;
    position_ = 0;
  }
  return n;
}

// ---------------------------------------------------------------------------------------------

int DSStreamSpeaker::open(std::shared_ptr<MusicStream> stream) {
  detach();
  setFormat(stream->channels(), stream->rate());
  stream_ = std::move(stream);
  // Example: 22,050 Hz gives 2,205 frames a block and 11,025 frames in the ring.
  blockFrames_ = size_t{kBlockMs} * rate_ / 1000;
  buffer_.assign(blockFrames_ * kBlocks * channels_, 0);
  position_ = 0;
  state_ = 1;
  endBlock_ = -1;
  paused_ = false;
  needsRewind_ = false;
  // Only blocks 0 to 3 are filled now; block 4 is filled by onPlay when play starts at frame 0.
  for (int b = 0; b < kBlocks - 1; ++b) refill(b);
  opened_ = true;
  return kSpeakerOk;
}

std::shared_ptr<MusicStream> DSStreamSpeaker::detach() {
  stopBuffer();
  opened_ = false;
  return std::move(stream_);
}

int DSStreamSpeaker::pause(int flag) {
  if (!opened_) return kSpeakerNotReady;
  if (isPlaying()) {
    // While playing, pause only sets paused_: the buffer keeps running, blocks already filled
    // still play out, and later refills write silence.
    paused_ = flag != 0;
  } else if (flag == 0) {
    onPlay();
    startBuffer();
  }
  return kSpeakerOk;
}

int DSStreamSpeaker::stop() {
  if (!opened_) return kSpeakerNotReady;
  endPlayback();
  return kSpeakerOk;
}

void DSStreamSpeaker::rewind() {
  stream_->resetIfRequested();
  finishRewind();
}

void DSStreamSpeaker::finishRewind() {
  position_ = 0;
  state_ = 1;
  endBlock_ = -1;
  needsRewind_ = false;
  // Zeroed first so that block 4 holds silence until onPlay fills it.
  std::fill(buffer_.begin(), buffer_.end(), 0);
  for (int b = 0; b < kBlocks - 1; ++b) refill(b);
}

void DSStreamSpeaker::onPlay() {
  // A stop only marks the rewind; it is done here if the decode-ahead stage has not done it
  // already.
  if (needsRewind_) rewind();
  paused_ = false;
  // Starting on a block's first frame passes its notification.
  if (position_ % blockFrames_ == 0) {
    // Example: at frame 0 this refills block 4. A resume in the middle of a block skips the
    // refill.
    refill(static_cast<int>((position_ / blockFrames_ + kBlocks - 1) % kBlocks));
  }
}

void DSStreamSpeaker::refill(int block) {
  int16_t* dst = buffer_.data() + block * blockFrames_ * channels_;
  const size_t samples = blockFrames_ * channels_;
  // Once the data has ended, every refill writes silence. The refill of the block that held the
  // end comes right after that block has played, so the speaker stops itself there, but not while
  // paused.
  if (paused_ || state_ == 2) {
    std::fill(dst, dst + samples, 0);
    if (!paused_ && block == endBlock_) endPlayback();
    return;
  }
  const size_t got = stream_->read(dst, blockFrames_);
  // A short read marks the end: the rest of the block is zeroed and its index is remembered.
  if (got < blockFrames_) {
    std::fill(dst + got * channels_, dst + samples, 0);
    state_ = 2;
    endBlock_ = block;
  }
}

// Leaves the stream's reset to the decode-ahead stage or the next play, by flagging the rewind and
// asking the stream for a reset.
void DSStreamSpeaker::endPlayback() {
  stopBuffer();
  position_ = 0;
  state_ = 1;
  endBlock_ = -1;
  needsRewind_ = true;
  stream_->requestReset();
}

size_t DSStreamSpeaker::pull(int16_t* out, size_t frames) {
  const size_t total = blockFrames_ * kBlocks;
  size_t given = 0;
  while (given < frames && isPlaying()) {
    // Each copy stops at the end of the current block, so every block boundary is seen and
    // triggers its refill.
    const size_t blockEnd = (position_ / blockFrames_ + 1) * blockFrames_;
    const size_t n = std::min(frames - given, blockEnd - position_);
    std::memcpy(out + given * channels_, buffer_.data() + position_ * channels_, n * channels_ * 2);
    given += n;
    position_ += n;
    if (position_ == blockEnd) {
      // After block 4 the position wraps to block 0, whose entry refills block 4.
      if (position_ == total) position_ = 0;
      // Entering block k refills block k - 1, which has just played.
      refill(static_cast<int>((position_ / blockFrames_ + kBlocks - 1) % kBlocks));
    }
  }
  // Fewer frames than asked when a refill stopped the speaker during this call.
  return given;
}

}  // namespace orv::sound
