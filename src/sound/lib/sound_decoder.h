#pragma once
// `SoundDecoder`s: a codec per coding of the `BW file` turns a source into 16-bit PCM frames.
//
// A Codec produces frames on request, bounded by the header's frame count, multiplied by the
// gain; at the end of its data the caller may run the loop action (loopBack) and go on. Two
// users sit on it:
// - EffectSound decodes the whole sound at load (effects), with an optional fade-in.
// - MusicStream decodes ahead into a ring of 4 seconds (music): decodeAhead() is the
//   decode-ahead stage (run on a thread, or called directly for reproducible output), read()
//   the consumer side the speaker pulls from. The decoder lock serialises producing and reset;
//   the ring lock covers only copies, so the consumer never waits for a codec.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "sound/lib/bw_file.h"
#include "sound/lib/sound_source.h"

namespace orv::sound {

enum : uint32_t {
  kBwBadCodeTree = 0x11000005,    // type 2: the tree's root names no node
  kBwPairMismatch = 0x11000006,   // intro and loop part not both Ogg Vorbis
  kBwImageTooShort = 0x11000007,  // effect image shorter than its header says
  kBwTooLong = 0x11000008,        // effect decodes to more than the engine holds
};

class Codec {
 public:
  virtual ~Codec() = default;
  const BwHeader& header() const { return header_; }
  uint32_t channels() const { return header_.channels; }
  uint32_t rate() const { return header_.rate; }
  virtual uint64_t totalFrames() const { return header_.frames; }
  // Whether the end of the data goes back to the loop start.
  virtual bool loops() const { return header_.loops(); }
  virtual uint32_t loopStart() const { return header_.loopStart; }
  // Replaces the header's loop mode (intro-and-loop with one file: loop from the start).
  void setLoop(bool on) {
    header_.loopMode = on ? 1 : 0;
    header_.loopStart = 0;
    header_.loopState[0] = header_.loopState[2] = 0;
    header_.loopState[1] = header_.loopState[3] = kMinStep;
    header_.loopBit = 0;
  }

  // Up to n frames into out (n × channels samples); fewer at the end of the data.
  virtual size_t produce(int16_t* out, size_t n);
  // The loop action: back to the loop start. False when the source cannot go there.
  virtual bool loopBack();
  // Back to the first frame. False when the source cannot go there.
  virtual bool rewind();

 protected:
  Codec(const BwHeader& h, std::unique_ptr<SoundSource> src, double gain)
      : header_(h), source_(std::move(src)), gain_(gain) {}
  virtual size_t produceRaw(int16_t* out, size_t n) = 0;
  virtual bool seekLoop() = 0;
  virtual bool seekStart() = 0;

  BwHeader header_;
  std::unique_ptr<SoundSource> source_;
  double gain_;
  uint64_t producer_ = 0;

  friend uint32_t openCodec(std::unique_ptr<SoundSource>, double, std::unique_ptr<Codec>&);
};

// Reads the header from the source and sets up the codec of its type. 0, or a code of
// bw_file.h / above.
uint32_t openCodec(std::unique_ptr<SoundSource> src, double gain, std::unique_ptr<Codec>& out);
// The intro-and-loop kind: both parts Ogg Vorbis; the intro plays once, then the loop part,
// repeating when loopFlag is set. Its frames are the sum of both.
uint32_t openPairCodec(std::unique_ptr<SoundSource> intro, std::unique_ptr<SoundSource> loop,
                       double gain, bool loopFlag, std::unique_ptr<Codec>& out);

// A whole decoded effect: interleaved samples with the header's rate and channels.
struct EffectSound {
  BwHeader header;
  std::vector<int16_t> samples;
  uint32_t frames() const {
    return header.channels ? static_cast<uint32_t>(samples.size() / header.channels) : 0;
  }
};

// Decodes an effect from the first byteCount bytes of a memory image: the header, then
// data size bytes of codes. 0 or a decoder code.
uint32_t decodeEffect(std::span<const uint8_t> image, uint32_t fadeInMs, double gain,
                      EffectSound& out);
// The fade-in of m ms over the start of the samples; nothing when longer than the sound.
void applyFadeIn(EffectSound& e, uint32_t ms);

// Decodes a whole sound with the loop followed as a looping channel would: exactly `frames`
// frames when given (silence after a non-looping end), else one pass to the end.
uint32_t decodeAll(Codec& codec, std::vector<int16_t>& out, int64_t frames = -1);

class MusicStream {
 public:
  // now: the library's millisecond clock, for the loop count.
  MusicStream(std::unique_ptr<Codec> codec, std::function<uint64_t()> now);
  ~MusicStream();
  uint32_t channels() const { return channels_; }
  uint32_t rate() const { return rate_; }
  uint64_t totalFrames() const { return total_; }

  // Decodes until the ring has at most half a second free or the sound finished.
  void decodeAhead();
  // Consumer side: up to n frames; fewer means the sound has ended (or the ring ran dry).
  size_t read(int16_t* out, size_t n);
  // Back to the first frame, ring refilled.
  void reset();
  // A reset asked for by one thread and done by whichever comes first, once.
  void requestReset() { resetRequested_ = true; }
  bool resetRequested() const { return resetRequested_; }
  void resetIfRequested();
  // Loops counted so far, one less while the last loop is less than 4 s old (not yet heard).
  int32_t loopCount() const;

 private:
  std::unique_ptr<Codec> codec_;
  std::function<uint64_t()> now_;
  const uint32_t channels_, rate_;
  const uint64_t total_;
  const bool looping_;
  const uint32_t loopStart_;

  std::mutex decoderLock_;  // producing and reset; always taken before ringLock_
  std::vector<int16_t> work_;
  bool finished_ = false;
  std::atomic<bool> resetRequested_{false};  // cleared under decoderLock_
  std::atomic<int32_t> loopCount_{0};
  std::atomic<uint64_t> loopTime_{0};

  std::mutex ringLock_;
  std::vector<int16_t> ring_;           // capacity 4 s of frames
  size_t ringRead_ = 0, ringFill_ = 0;  // in frames
  uint64_t consumer_ = 0;
};

}  // namespace orv::sound
