/*
 * Decodes BW files into 16-bit PCM through one Codec per coding type and streams music through a
 * ring buffer. openCodec reads and checks the header and builds the codec for its type.
 * Codec::produce caps each request at the header's frame count, advances producer_ and applies the
 * gain, while each type's produceRaw, seekLoop and seekStart handle its coding. decodeEffect and
 * decodeAll decode whole sounds, the latter following loops. MusicStream keeps up to four seconds
 * decoded ahead: decodeAhead fills the ring under decoderLock_, and read drains it under ringLock_
 * and tracks the place in the sound.
 */
#include "sound/lib/sound_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace orv::sound {

namespace {

// In 4-byte stereo frames that is 262,144 frames per chunk.
constexpr size_t kChunkFrames = 0x100000 / 4;  // the 1 MiB work buffer in stereo frames
// An effect holds at most this many samples decoded (128 MiB); the largest image the engine
// reads (8 MiB of 4-bit codes) decodes to 16 Mi samples.
constexpr size_t kMaxEffectSamples = size_t{64} << 20;

// ---------------------------------------------------------------------------------------------
// Type 0: 4-bit adaptive codes, two per byte, low nibble first.
class Type0Codec final : public Codec {
 public:
  using Codec::Codec;

 protected:
  size_t produceRaw(int16_t* out, size_t n) override {
    const uint32_t ch = channels();
    size_t emitted = 0;
    // A mono code decoded but not given out on the last call comes first, keeping the order across
    // calls.
    if (hasHeld_ && n > 0) {
      out[emitted++] = held_;
      hasHeld_ = false;
    }
    while (emitted < n) {
      const size_t e = std::min(n - emitted, kChunkFrames);
      // Mono reads whole bytes, so an odd frame count reads one code more: e = 5 reads 3 bytes and
      // holds the sixth code for the next call.
      const size_t f = ch == 1 ? (e + 1) & ~size_t{1} : e;
      const size_t want = f * ch / 2;
      in_.resize(want);
      const int64_t got = source_->read(in_.data(), want);
      if (got <= 0) break;
      const size_t bytes = static_cast<size_t>(got);
      int16_t* o = out + emitted * ch;
      if (ch == 1) {
        size_t frames = 0;
        for (size_t i = 0; i < bytes; ++i) {
          const int16_t lo = adaptive4(state_[0], in_[i] & 15);
          const int16_t hi = adaptive4(state_[0], in_[i] >> 4);
          if (frames < e)
            o[frames++] = lo;
          else {
            held_ = lo;
            hasHeld_ = true;
          }
          if (frames < e)
            o[frames++] = hi;
          else {
            held_ = hi;
            hasHeld_ = true;
          }
        }
        emitted += frames;
      } else {
        for (size_t i = 0; i < bytes; ++i) {
          o[2 * i] = adaptive4(state_[0], in_[i] & 15);
          o[2 * i + 1] = adaptive4(state_[1], in_[i] >> 4);
        }
        emitted += bytes;
      }
      // A short read means the data ended; returning fewer frames than asked tells the caller so.
      if (bytes < want) break;
    }
    return emitted;
  }
  bool seekLoop() override {
    const BwHeader& h = header_;
    state_[0] = {h.loopState[0], h.loopState[1]};
    state_[1] = {h.loopState[2], h.loopState[3]};
    hasHeld_ = false;
    // The saved states are those before frame loopStart. In mono two frames share a byte, so
    // loopStart 7 seeks to byte 64 + 3 and decodes that byte's high nibble into held_.
    if (!source_->seek(kBwHeaderSize + uint64_t{h.loopStart} * h.blockAlign() / 4)) return false;
    if (channels() == 1 && (h.loopStart & 1)) {
      uint8_t b = 0;
      if (source_->read(&b, 1) != 1) return false;
      held_ = adaptive4(state_[0], b >> 4);
      hasHeld_ = true;
    }
    return true;
  }
  bool seekStart() override {
    state_[0] = state_[1] = AdaptiveState{};
    hasHeld_ = false;
    return source_->seek(header_.headerSize);
  }

 private:
  AdaptiveState state_[2];
  int16_t held_ = 0;
  bool hasHeld_ = false;
  std::vector<uint8_t> in_;
};

// ---------------------------------------------------------------------------------------------
// Type 1: 16-bit PCM.
class Type1Codec final : public Codec {
 public:
  using Codec::Codec;

 protected:
  size_t produceRaw(int16_t* out, size_t n) override {
    const uint32_t align = header_.blockAlign();
    size_t emitted = 0;
    while (emitted < n) {
      const size_t e = std::min(n - emitted, kChunkFrames);
      in_.resize(e * align);
      const int64_t got = source_->read(in_.data(), e * align);
      if (got <= 0) break;
      const size_t frames = static_cast<size_t>(got) / align;
      const size_t samples = frames * channels();
      int16_t* o = out + emitted * channels();
      for (size_t i = 0; i < samples; ++i) {
        // Samples are rebuilt from little-endian bytes, independent of the host's order.
        o[i] = static_cast<int16_t>(in_[2 * i] | in_[2 * i + 1] << 8);
      }
      emitted += frames;
      if (frames < e) break;
    }
    return emitted;
  }
  bool seekLoop() override {
    return source_->seek(header_.headerSize + uint64_t{header_.loopStart} * header_.blockAlign());
  }
  bool seekStart() override { return source_->seek(header_.headerSize); }

 private:
  std::vector<uint8_t> in_;
};

// ---------------------------------------------------------------------------------------------
// Type 2: 8-bit adaptive codes, Huffman-coded, read from the top bit of each byte down.
class Type2Codec final : public Codec {
  static constexpr size_t kBitBuffer = 1024;

 public:
  Type2Codec(const BwHeader& h, std::unique_ptr<SoundSource> src, double gain)
      : Codec(h, std::move(src), gain), steps_(h.resolution) {}
  // openCodec calls this before any produce: it reads the tree block after the header and primes
  // the bit buffer.
  uint32_t setUp() {
    if (!readTree()) return kBwBadCodeTree;
    refill(0);
    return kBwOk;
  }

 protected:
  size_t produceRaw(int16_t* out, size_t n) override {
    const uint32_t ch = channels();
    size_t frames = 0;
    for (; frames < n; ++frames) {
      for (uint32_t c = 0; c < ch; ++c) {
        const int code = nextCode();
        if (code < 0) return frames;  // a partial frame is dropped
        out[frames * ch + c] = steps_.step(state_[c], static_cast<unsigned>(code));
      }
    }
    return frames;
  }
  bool seekLoop() override {
    const BwHeader& h = header_;
    state_[0] = {h.loopState[0], h.loopState[1]};
    state_[1] = {h.loopState[2], h.loopState[3]};
    // Stream bit loopBit lies in byte loopBit / 8 after the 1,096 bytes of header and tree:
    // loopBit 21 seeks to byte 1,098 and starts at bit 5.
    if (!source_->seek(kType2BitStreamStart + h.loopBit / 8)) return false;
    refill(h.loopBit % 8);
    return true;
  }
  bool seekStart() override {
    state_[0] = state_[1] = AdaptiveState{};
    // The tree is read again because rewinding lands on its block.
    if (!source_->seek(header_.headerSize) || !readTree()) return false;
    refill(0);
    return true;
  }

 private:
  bool readTree() {
    uint8_t block[kType2TreeBlock];
    if (source_->read(block, sizeof block) != static_cast<int64_t>(sizeof block)) return false;
    parseCodeTree(std::span<const uint8_t>(block + 8, 1024), tree_);
    return tree_.validRoot();
  }
  // Starts the bit buffer afresh at the source's position, first bit at `bit` of byte 0.
  void refill(uint32_t bit) {
    fill_ = 0;
    exhausted_ = false;
    topUp();
    bitPos_ = bit;
  }
  void topUp() {
    const size_t room = kBitBuffer - fill_;
    const int64_t got = source_->read(bits_ + fill_, room);
    // A short read marks the source exhausted, so later codes stop topping up and the walk runs to
    // the filled end.
    if (got < static_cast<int64_t>(room)) exhausted_ = true;
    if (got > 0) fill_ += static_cast<size_t>(got);
  }
  // The next code byte, or -1 at the end of the data (bits run out, or the walk leaves the
  // tree or goes round in it).
  int nextCode() {
    // When fewer than 256 unread bits are left and more data may come, consumed whole bytes are
    // dropped, the rest moved to the front, and the buffer refilled, so a long code finds its bits
    // buffered.
    if (fill_ * 8 - bitPos_ < 256 && !exhausted_) {
      const size_t first = bitPos_ / 8;
      std::memmove(bits_, bits_ + first, fill_ - first);
      fill_ -= first;
      bitPos_ %= 8;
      topUp();
    }
    return tree_.walk(bits_, fill_ * 8, bitPos_);
  }

  Adaptive8Table steps_;
  AdaptiveState state_[2];
  CodeTree tree_;
  uint8_t bits_[1024 + 1] = {};  // one byte past the buffer for the walk's window
  size_t fill_ = 0;
  size_t bitPos_ = 0;
  bool exhausted_ = false;
};

// ---------------------------------------------------------------------------------------------
// Type 3: Ogg Vorbis through vorbisfile; Ogg offsets count from the end of the header.
size_t oggRead(void* ptr, size_t size, size_t count, void* src) {
  if (size == 0) return 0;
  const int64_t got = static_cast<SoundSource*>(src)->read(ptr, size * count);
  // A failed read counts as nothing read; whole items only are reported.
  return got < 0 ? 0 : static_cast<size_t>(got) / size;
}
int oggSeek(void* p, ogg_int64_t offset, int whence) {
  auto* src = static_cast<SoundSource*>(p);
  int64_t target;
  switch (whence) {
    // Ogg offset 0 is byte 64 of the file, and any seek before it fails.
    case SEEK_SET: target = static_cast<int64_t>(kBwHeaderSize) + offset; break;
    case SEEK_CUR: target = static_cast<int64_t>(src->position()) + offset; break;
    case SEEK_END: target = static_cast<int64_t>(src->size()) + offset; break;
    default: return -1;
  }
  if (target < static_cast<int64_t>(kBwHeaderSize)) return -1;
  return src->seek(static_cast<uint64_t>(target)) ? 0 : -1;
}
long oggTell(void* src) {
  return static_cast<long>(static_cast<SoundSource*>(src)->position()) -
         static_cast<long>(kBwHeaderSize);
}
int oggClose(void*) { return 0; }

class Type3Codec final : public Codec {
 public:
  using Codec::Codec;
  ~Type3Codec() override {
    if (open_) ov_clear(&vf_);
  }
  uint32_t setUp() {
    ov_callbacks cb{&oggRead, &oggSeek, &oggClose, &oggTell};
    // vorbisfile reads through source_, which the codec keeps owning; the destructor clears vf_
    // before the base releases source_.
    if (ov_open_callbacks(source_.get(), &vf_, nullptr, 0, cb) != 0) return kBwVorbisRefused;
    open_ = true;
    return kBwOk;
  }

 protected:
  size_t produceRaw(int16_t* out, size_t n) override {
    const size_t align = header_.blockAlign();
    char* dst = reinterpret_cast<char*>(out);
    const size_t want = n * align;
    size_t have = 0;
    while (have < want) {
      int section = 0;
      const size_t ask = std::min<size_t>(want - have, 1 << 20);
      // Asks for little-endian 16-bit signed samples in pieces of at most 1 MiB; ov_read may give
      // less, so the loop runs until it returns 0 at the end or below 0 on error.
      const long got = ov_read(&vf_, dst + have, static_cast<int>(ask), 0, 2, 1, &section);
      if (got <= 0) break;
      have += static_cast<size_t>(got);
    }
    // Samples were written in host order; the engine runs little-endian.
    return have / align;
  }
  // ov_pcm_seek counts frames from the start of the Vorbis data, as loopStart does.
  bool seekLoop() override { return ov_pcm_seek(&vf_, header_.loopStart) == 0; }
  bool seekStart() override { return ov_pcm_seek(&vf_, 0) == 0; }

 private:
  OggVorbis_File vf_{};
  bool open_ = false;
};

// ---------------------------------------------------------------------------------------------
// Intro and loop part, both type 3.
class PairCodec final : public Codec {
 public:
  // The base gets the intro's header and no source; totals, looping and loop start are overridden,
  // and produce skips the base's frame cap.
  PairCodec(std::unique_ptr<Codec> intro, std::unique_ptr<Codec> loop, double gain, bool flag)
      : Codec(intro->header(), nullptr, gain),
        intro_(std::move(intro)),
        loop_(std::move(loop)),
        flag_(flag) {}
  uint64_t totalFrames() const override { return intro_->totalFrames() + loop_->totalFrames(); }
  bool loops() const override { return flag_; }
  uint32_t loopStart() const override { return 0; }
  // Fills from the intro until it falls short, then the rest from the loop part; after that, calls
  // go straight to the loop part until rewind.
  size_t produce(int16_t* out, size_t n) override {
    size_t got = 0;
    if (inIntro_) {
      got = intro_->produce(out, n);
      if (got == n) return got;
      inIntro_ = false;  // the intro always goes on into the loop part
    }
    return got + loop_->produce(out + got * channels(), n - got);
  }
  // Looping replays the loop part alone; the intro plays again only after rewind.
  bool loopBack() override { return loop_->rewind(); }
  bool rewind() override {
    inIntro_ = true;
    return intro_->rewind() && loop_->rewind();
  }

 protected:
  size_t produceRaw(int16_t*, size_t) override { return 0; }
  bool seekLoop() override { return false; }
  bool seekStart() override { return false; }

 private:
  std::unique_ptr<Codec> intro_, loop_;
  bool flag_;
  bool inIntro_ = true;
};

}  // namespace

size_t Codec::produce(int16_t* out, size_t n) {
  // The cap keeps data past the header's frame count out, such as the padding code of an odd mono
  // type 0 sound.
  const uint64_t left = producer_ < header_.frames ? header_.frames - producer_ : 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, left));
  if (n == 0) return 0;
  const size_t got = produceRaw(out, n);
  producer_ += got;
  if (gain_ != 1.0) {
    for (size_t i = 0; i < got * channels(); ++i) out[i] = applyGain(out[i], gain_);
  }
  return got;
}

bool Codec::loopBack() {
  producer_ = header_.loopStart;
  return seekLoop();
}

bool Codec::rewind() {
  producer_ = 0;
  return seekStart();
}

uint32_t openCodec(std::unique_ptr<SoundSource> src, double gain, std::unique_ptr<Codec>& out) {
  uint8_t raw[kBwHeaderSize];
  // The header is read from offset 0 whatever the source's position; fewer than 64 bytes count as
  // a short header.
  if (!src || !src->seek(0) || src->read(raw, sizeof raw) != static_cast<int64_t>(sizeof raw)) {
    return kBwShortHeader;
  }
  BwHeader h;
  if (const uint32_t rc = parseBwHeader(raw, h)) return rc;
  switch (h.type) {
    case 0: out.reset(new Type0Codec(h, std::move(src), gain)); break;
    case 1: out.reset(new Type1Codec(h, std::move(src), gain)); break;
    case 2: {
      auto c = std::unique_ptr<Type2Codec>(new Type2Codec(h, std::move(src), gain));
      // On a setUp failure the codec and its source are destroyed and out is left as it was.
      if (const uint32_t rc = c->setUp()) return rc;
      out = std::move(c);
      break;
    }
    case 3: {
      auto c = std::unique_ptr<Type3Codec>(new Type3Codec(h, std::move(src), gain));
      if (const uint32_t rc = c->setUp()) return rc;
      out = std::move(c);
      break;
    }
    default: return kBwTypeMismatch;
  }
  return kBwOk;
}

uint32_t openPairCodec(std::unique_ptr<SoundSource> intro, std::unique_ptr<SoundSource> loop,
                       double gain, bool loopFlag, std::unique_ptr<Codec>& out) {
  std::unique_ptr<Codec> a, b;
  if (const uint32_t rc = openCodec(std::move(intro), gain, a)) return rc;
  if (const uint32_t rc = openCodec(std::move(loop), gain, b)) return rc;
  // The pair reports the intro's format for both parts, so channels and rate must match.
  if (a->header().type != 3 || b->header().type != 3 ||
      a->header().channels != b->header().channels || a->header().rate != b->header().rate) {
    return kBwPairMismatch;
  }
  out = std::make_unique<PairCodec>(std::move(a), std::move(b), gain, loopFlag);
  return kBwOk;
}

void applyFadeIn(EffectSound& e, uint32_t ms) {
  const uint64_t rate = e.header.rate;
  // 1,500 ms at 22,050 Hz gives 22,050 + 11,025 = 33,075 frames.
  const uint64_t n = rate * (ms / 1000) + rate * (ms % 1000) / 1000;
  const uint64_t frames = e.frames();
  // A fade of zero frames or one longer than the sound leaves the samples as they are.
  if (n == 0 || n > frames) return;
  const uint32_t ch = e.header.channels;
  for (uint64_t i = 0; i < n; ++i) {
    for (uint32_t c = 0; c < ch; ++c) {
      int16_t& s = e.samples[i * ch + c];
      // Frame i is scaled by i / n, truncated toward zero: frame 0 goes silent and frame n - 1
      // keeps (n - 1) / n.
      s = static_cast<int16_t>(static_cast<int64_t>(i) * s / static_cast<int64_t>(n));
    }
  }
}

uint32_t decodeEffect(std::span<const uint8_t> image, uint32_t fadeInMs, double gain,
                      EffectSound& out) {
  BwHeader h;
  if (const uint32_t rc = parseBwHeader(image, h)) return rc;
  // Only headerSize + dataSize bytes are decoded; trailing bytes are ignored and a shorter image
  // is refused.
  const uint64_t length = uint64_t{h.headerSize} + h.dataSize;
  if (length > image.size()) return kBwImageTooShort;
  std::unique_ptr<Codec> codec;
  if (const uint32_t rc = openCodec(std::make_unique<MemorySource>(std::vector<uint8_t>(
                                        image.begin(), image.begin() + length)),
                                    gain, codec)) {
    return rc;
  }
  out.header = codec->header();
  const uint32_t ch = h.channels;
  out.samples.clear();
  std::vector<int16_t> chunk(kChunkFrames * ch);
  for (;;) {
    const size_t got = codec->produce(chunk.data(), kChunkFrames);
    if (got == 0) break;
    // Refuses before storing more than kMaxEffectSamples; out keeps the header and what was
    // stored.
    if (out.samples.size() + got * ch > kMaxEffectSamples) return kBwTooLong;
    out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + got * ch);
    if (got < kChunkFrames) break;
  }
  applyFadeIn(out, fadeInMs);
  return kBwOk;
}

uint32_t decodeAll(Codec& codec, std::vector<int16_t>& out, int64_t frames) {
  const uint32_t ch = codec.channels();
  std::vector<int16_t> chunk(kChunkFrames * ch);
  out.clear();
  // A negative count decodes to the end without looping. Otherwise exactly that many frames are
  // decoded, looping back as needed and padding with silence when the sound ends.
  const bool bounded = frames >= 0;
  uint64_t left = bounded ? static_cast<uint64_t>(frames) : UINT64_MAX;
  bool lastWasLoop = false;
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kChunkFrames));
    const size_t got = codec.produce(chunk.data(), want);
    out.insert(out.end(), chunk.begin(), chunk.begin() + got * ch);
    left -= got;
    if (got > 0) lastWasLoop = false;
    if (got == want) continue;
    // A loop that yields nothing would go round for ever: that ends the sound.
    if (!bounded || !codec.loops() || lastWasLoop || !codec.loopBack()) break;
    lastWasLoop = true;
  }
  if (bounded) out.resize(static_cast<size_t>(frames) * ch, 0);
  return kBwOk;
}

// ---------------------------------------------------------------------------------------------

MusicStream::MusicStream(std::unique_ptr<Codec> codec, std::function<uint64_t()> now)
    : codec_(std::move(codec)),
      now_(std::move(now)),
      channels_(codec_->channels()),
      rate_(codec_->rate()),
      total_(codec_->totalFrames()),
      looping_(codec_->loops()),
      loopStart_(codec_->loopStart()),
      work_(size_t{rate_ / 2} * channels_),
      ring_(size_t{4} * rate_ * channels_) {
  decodeAhead();
}

MusicStream::~MusicStream() = default;

void MusicStream::decodeAhead() {
  std::lock_guard dl(decoderLock_);
  // The ring holds 4 seconds, and each step decodes half a second into work_ outside ringLock_, so
  // read() waits only for the copy: at 44,100 Hz, 176,400 frames in steps of 22,050.
  const size_t capacity = ring_.size() / channels_;
  const size_t half = rate_ / 2;
  bool justLooped = false;
  while (!finished_) {
    {
      std::lock_guard rl(ringLock_);
      // Decodes only while more than half a second of room remains, so a step never overwrites
      // unread frames.
      if (capacity - ringFill_ <= half) break;
    }
    size_t got = codec_->produce(work_.data(), half);
    if (got > 0) justLooped = false;
    while (got < half) {
      // A loop whose first produce yields nothing would spin: the sound ends there.
      if (!looping_ || justLooped || !codec_->loopBack()) {
        finished_ = true;
        break;
      }
      loopCount_.fetch_add(1);
      // The loop counts 4 seconds later, the ring's length; until then loopCount() reports one
      // less.
      loopTime_.store(now_() + 4000);
      justLooped = true;
      const size_t more = codec_->produce(work_.data() + got * channels_, half - got);
      if (more > 0) justLooped = false;
      got += more;
    }
    std::lock_guard rl(ringLock_);
    size_t write = (ringRead_ + ringFill_) % capacity;
    for (size_t i = 0; i < got; ++i) {
      std::memcpy(&ring_[write * channels_], &work_[i * channels_], channels_ * 2);
      if (++write == capacity) write = 0;
    }
    ringFill_ += got;
  }
}

size_t MusicStream::read(int16_t* out, size_t n) {
  std::lock_guard rl(ringLock_);
  const size_t capacity = ring_.size() / channels_;
  size_t given = 0;
  // consumer_ is the reader's place in the sound: a finite stream stops at total_, and a looping
  // one wraps it to loopStart_.
  while (given < n && (looping_ || consumer_ < total_)) {
    size_t take = n - given;
    if (!looping_ || consumer_ < total_) {
      // Before the end a take stops at total_, so the wrap happens exactly at the sound's end.
      take = static_cast<size_t>(std::min<uint64_t>(take, total_ - consumer_));
    }
    take = std::min(take, ringFill_);
    if (take == 0) break;
    const size_t first = std::min(take, capacity - ringRead_);
    std::memcpy(out + given * channels_, &ring_[ringRead_ * channels_], first * channels_ * 2);
    // This second copy is the part wrapped to the ring's start; it is empty when the take fits.
    std::memcpy(out + (given + first) * channels_, &ring_[0], (take - first) * channels_ * 2);
    ringRead_ = (ringRead_ + take) % capacity;
    ringFill_ -= take;
    given += take;
    consumer_ += take;
    if (looping_ && consumer_ >= total_) consumer_ = loopStart_;
  }
  return given;
}

void MusicStream::resetIfRequested() {
  {
    std::lock_guard dl(decoderLock_);
    // The lock is released before reset() takes it again.
    if (!resetRequested_) return;
  }
  reset();
}

void MusicStream::reset() {
  {
    std::lock_guard dl(decoderLock_);
    resetRequested_ = false;
    codec_->rewind();
    finished_ = false;
    loopCount_ = 0;
    loopTime_ = 0;
    // The ring is emptied under both locks so read() never sees it half reset, then refilled from
    // the start.
    std::lock_guard rl(ringLock_);
    ringRead_ = ringFill_ = 0;
    consumer_ = 0;
  }
  decodeAhead();
}

int32_t MusicStream::loopCount() const {
  const int32_t n = loopCount_.load();
  // A loop decoded in the last 4 seconds is not counted yet, so the count follows the reader
  // rather than the decoder.
  return now_() < loopTime_.load() ? n - 1 : n;
}

}  // namespace orv::sound
