/*
 * Keeps one record per music channel and per effect slot, each with a speaker, base and second
 * volume fields and two fades (a and b) whose current values combine into the speaker volume.
 * Loads decode outside the library lock and attach the result under it, checking the channel
 * again, because halt or shutDown may run in between. timerTick moves active fades and reapplies
 * volume, render mixes every speaker into an accumulator block by block, and pump resets and
 * decodes ahead music streams, from the decode thread every 50 ms or when called directly. start
 * must precede run, and most operations need both.
 */
#include "sound/lib/sound_library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace orv::sound {

std::string libraryVersionText() {
  char buf[32];
  // The fixed numbers format as "2.0006DS8"; the buffer holds far more than that.
  std::snprintf(buf, sizeof buf, "%d.%04dDS%d", 2, 6, 8);
  return buf;
}

// Larger inputs mean quieter output: all four at 128 give a sum of 0 and 0 steps. With fades at
// 128 and base 130, the sum 126 times 0.375 truncates to 47; base 128 gives 48, and anything from
// 48 up maps to 128.
int32_t volumeSteps(int32_t base, int32_t second, int32_t fadeA, int32_t fadeB) {
  const int64_t sum = int64_t{512} - base - second - fadeA - fadeB;
  const int64_t steps = static_cast<int64_t>(static_cast<double>(sum) * 0.37500000093749997);
  return steps >= 48 ? 128 : static_cast<int32_t>(steps);
}

// Linear move from `from` to `to`: start 1000, end 1500, from 0, to 128, now 1250 gives x 0.5 and
// current 64. A zero-length span jumps straight to `to` and ends the fade.
void Fade::advance(uint64_t now) {
  const int64_t span = static_cast<int64_t>(end) - static_cast<int64_t>(start);
  double x = 1;
  if (span <= 0) {
    active = false;
  } else {
    x = static_cast<double>(static_cast<int64_t>(now) - static_cast<int64_t>(start)) /
        static_cast<double>(span);
    if (x >= 1) {
      active = false;
      x = 1;
    }
  }
  current = static_cast<int32_t>(x * (to - from) + from);
}

void LibraryLog::write(int level, const char* file, int line, const std::string& text) {
  static const char* const kLevels[] = {"FATAL", "WARNNING", "INFORMATIVE", "DEBUG"};
  // The range test keeps kLevels from being indexed outside its four names; a higher level is
  // filtered by the threshold as well.
  if (!sink_ || level > threshold_ || level < 0 || level > 3) return;
  char head[512];
  // snprintf cuts an overlong file name at 512 bytes instead of overrunning head.
  std::snprintf(head, sizeof head, "<< %s >> %s[%d] : ", kLevels[level], file, line);
  sink_(std::string(head) + text);
}

// The accumulator holds one block of kMaxMixFrames frames at two samples per frame.
SoundLibrary::SoundLibrary(std::function<uint64_t()> nowMs)
    : now_(std::move(nowMs)), acc_(kMaxMixFrames * 2) {}

SoundLibrary::~SoundLibrary() {
  // The thread is joined first, so no pump pass touches the records while shutDown clears them or
  // after the object is gone.
  stopDecodeThread();
  shutDown();
}

int SoundLibrary::start() {
  std::lock_guard g(lock_);
  if (started_) return kSndAlreadyStarted;
  // Records are heap-held, so references taken from them stay valid; a second start is refused
  // instead of adding more.
  for (int i = 0; i < kMusicChannels; ++i) music_.push_back(std::make_unique<MusicRecord>());
  for (int i = 0; i < kEffectSlots; ++i) effects_.push_back(std::make_unique<EffectRecord>());
  started_ = true;
  return kSndOk;
}

int SoundLibrary::run() {
  std::lock_guard g(lock_);
  if (!started_) return kSndNotRunning;
  running_ = true;
  return kSndOk;
}

int SoundLibrary::halt() {
  std::lock_guard g(lock_);
  if (!started_ || !running_) return kSndNotRunning;
  running_ = false;
  return kSndOk;
}

bool SoundLibrary::running() const {
  std::lock_guard g(lock_);
  return started_ && running_;
}

void SoundLibrary::shutDown() {
  std::vector<std::shared_ptr<MusicStream>> streams;
  {
    std::lock_guard g(lock_);
    // After shutDown, start may be called again to build fresh records.
    if (!started_) return;
    running_ = false;
    for (auto& m : music_) streams.push_back(m->speaker.detach());
    for (auto& e : effects_) e->speaker.detach();
    music_.clear();
    effects_.clear();
    started_ = false;
  }
  // Streams are freed outside the lock: a decode-ahead pass may still hold one.
  streams.clear();
}

// Reads started_ and running_ without locking; every caller here already holds lock_. Not-running
// wins over a bad channel.
int SoundLibrary::checkMusic(int ch) const {
  if (!started_ || !running_) return kSndNotRunning;
  if (ch < 0 || ch >= kMusicChannels) return kSndBadChannel;
  return kSndOk;
}

int SoundLibrary::checkEffect(int slot) const {
  if (!started_ || !running_) return kSndNotRunning;
  if (slot < 0 || slot >= kEffectSlots) return kSndBadChannel;
  return kSndOk;
}

void SoundLibrary::applyVolume(Record& r, DSSpeakerModel& s) {
  s.setVolume(volumeSteps(r.base, r.second, r.a.current, r.b.current));
}

// ---------------------------------------------------------------------------------------------
// Music

namespace {

// An empty archive name means a plain file; a failed file open is reported with the archive error
// code, and callers only test for nonzero.
uint32_t openSource(FileSystem& fs, std::string_view archive, std::string_view name,
                    std::unique_ptr<SoundSource>& out) {
  if (archive.empty()) {
    auto f = FileSource::open(fs, name);
    if (!f) return kSrcArchiveOpenFailed;
    out = std::move(f);
    return 0;
  }
  std::unique_ptr<ArchiveSource> a;
  if (const uint32_t rc = ArchiveSource::open(fs, archive, name, a)) return rc;
  out = std::move(a);
  return 0;
}

}  // namespace

// A failed load leaves the channel empty; the sound it held before is released, so nothing
// plays on that no operation can reach.
int SoundLibrary::failMusic(int ch, int code) {
  // Declared before the guard, so the detached stream is destroyed after the lock is released.
  std::shared_ptr<MusicStream> old;
  std::lock_guard g(lock_);
  if (const int rc = checkMusic(ch)) return rc;
  old = music_[ch]->speaker.detach();
  music_[ch]->inUse = false;
  return code;
}

int SoundLibrary::attachMusic(int ch, uint32_t decoderResult, std::unique_ptr<Codec> codec,
                              int32_t volume, int32_t pan) {
  // The first seconds are decoded before the lock is taken.
  std::shared_ptr<MusicStream> stream;
  // On a decoder failure no stream is built, and the channel is still emptied below before
  // kSndNotSound is returned.
  if (decoderResult == 0) stream = std::make_shared<MusicStream>(std::move(codec), now_);
  std::shared_ptr<MusicStream> old;
  {
    std::lock_guard g(lock_);
    if (const int rc = checkMusic(ch)) return rc;
    MusicRecord& r = *music_[ch];
    old = r.speaker.detach();
    r.inUse = false;
    if (decoderResult != 0) return kSndNotSound;
    if (r.speaker.open(std::move(stream)) != kSpeakerOk) return kSndSpeakerFailed;
    r.a = Fade{};
    r.a.current = volume;
    r.b = Fade{};
    // Fade b starts at full (128) while fade a carries the requested volume; volumeSteps combines
    // them.
    r.b.current = 128;
    r.inUse = true;
    applyVolume(r, r.speaker);
    // Pan 0..128 maps to -128..128: 0 gives -128, 64 gives 0, 128 gives 128.
    r.speaker.setPan((std::clamp(pan, 0, 128) - 64) * 2);
  }
  return kSndOk;
}

int SoundLibrary::loadMusicFile(FileSystem& fs, int ch, std::string_view path, int32_t volume,
                                int32_t pan, double gain) {
  return loadMusicArchive(fs, ch, {}, path, volume, pan, gain);
}

int SoundLibrary::loadMusicArchive(FileSystem& fs, int ch, std::string_view archive,
                                   std::string_view entry, int32_t volume, int32_t pan,
                                   double gain) {
  {
    std::lock_guard g(lock_);
    // Fails fast before any file is opened; attachMusic checks again because the lock is dropped
    // meanwhile.
    if (const int rc = checkMusic(ch)) return rc;
  }
  std::unique_ptr<SoundSource> src;
  if (openSource(fs, archive, entry, src) != 0) return failMusic(ch, kSndOpenFailed);
  std::unique_ptr<Codec> codec;
  const uint32_t rc = openCodec(std::move(src), gain, codec);
  return attachMusic(ch, rc, std::move(codec), volume, pan);
}

int SoundLibrary::loadMusicPair(FileSystem& fs, int ch, std::string_view archive,
                                std::string_view intro, std::string_view loop, bool loopFlag,
                                int32_t volume, int32_t pan, double gain) {
  {
    std::lock_guard g(lock_);
    if (const int rc = checkMusic(ch)) return rc;
  }
  std::unique_ptr<SoundSource> a, b;
  // The same name for intro and loop opens one source and replaces its header loop with loopFlag,
  // looping from the start.
  const bool single = intro == loop;
  if (openSource(fs, archive, intro, a) != 0 ||
      (!single && openSource(fs, archive, loop, b) != 0)) {
    return failMusic(ch, kSndOpenFailed);
  }
  std::unique_ptr<Codec> codec;
  uint32_t rc;
  if (single) {
    rc = openCodec(std::move(a), gain, codec);
    if (rc == 0) codec->setLoop(loopFlag);
  } else {
    rc = openPairCodec(std::move(a), std::move(b), gain, loopFlag, codec);
  }
  return attachMusic(ch, rc, std::move(codec), volume, pan);
}

// Declares g and r in the calling scope and returns early, so it must open a function or block; an
// unloaded channel gives kSndEmpty.
#define WITH_MUSIC(ch)                          \
  std::lock_guard g(lock_);                     \
  if (const int rc = checkMusic(ch)) return rc; \
  MusicRecord& r = *music_[ch];                 \
  if (!r.inUse) return kSndEmpty;

#define WITH_EFFECT(slot)                          \
  std::lock_guard g(lock_);                        \
  if (const int rc = checkEffect(slot)) return rc; \
  EffectRecord& r = *effects_[slot];               \
  if (!r.inUse) return kSndEmpty;

int SoundLibrary::stopMusic(int ch) {
  WITH_MUSIC(ch);
  // The stream stays attached; releaseMusic is what frees it.
  r.speaker.stop();
  return kSndOk;
}

int SoundLibrary::releaseMusic(int ch) {
  // Held outside the block so the stream is freed after the lock is released.
  std::shared_ptr<MusicStream> old;
  {
    WITH_MUSIC(ch);
    old = r.speaker.detach();
    r.inUse = false;
  }
  return kSndOk;
}

int SoundLibrary::pauseMusic(int ch, int flag) {
  WITH_MUSIC(ch);
  r.speaker.pause(flag);
  return kSndOk;
}

int SoundLibrary::setMusicVolume(int ch, int32_t value) {
  WITH_MUSIC(ch);
  r.base = value;
  applyVolume(r, r.speaker);
  return kSndOk;
}

int SoundLibrary::setMusicPan(int ch, int32_t value) {
  WITH_MUSIC(ch);
  r.speaker.setPan((std::clamp(value, 0, 128) - 64) * 2);
  return kSndOk;
}

namespace {
// Starts from the current value, so a fade begun mid-fade continues from where the last one stood.
// The volume itself changes only on the next timerTick.
void startFade(Fade& f, uint64_t now, uint32_t ms, int32_t to) {
  f.active = true;
  f.start = now;
  f.end = now + ms;
  f.from = f.current;
  f.to = to;
}
}  // namespace

int SoundLibrary::fadeInMusic(int ch, uint32_t ms) {
  WITH_MUSIC(ch);
  startFade(r.b, now_(), ms, 128);
  return kSndOk;
}

int SoundLibrary::fadeOutMusic(int ch, uint32_t ms) {
  WITH_MUSIC(ch);
  startFade(r.b, now_(), ms, 0);
  return kSndOk;
}

int SoundLibrary::rampMusicVolume(int ch, int32_t target, uint32_t ms) {
  WITH_MUSIC(ch);
  // Targets above 128 are capped.
  startFade(r.a, now_(), ms, std::min(target, 128));
  return kSndOk;
}

bool SoundLibrary::musicPlaying(int ch) const {
  std::lock_guard g(lock_);
  if (checkMusic(ch) != kSndOk) return false;
  return music_[ch]->speaker.isPlaying();
}

int32_t SoundLibrary::musicLoopCount(int ch) const {
  std::lock_guard g(lock_);
  // Gives 0 when not running or when the channel holds no stream.
  if (checkMusic(ch) != kSndOk || !music_[ch]->speaker.stream()) return 0;
  return music_[ch]->speaker.stream()->loopCount();
}

// ---------------------------------------------------------------------------------------------
// Effects

int SoundLibrary::loadEffect(int slot, std::span<const uint8_t> image, uint32_t fadeInMs,
                             double gain) {
  {
    std::lock_guard g(lock_);
    if (const int rc = checkEffect(slot)) return rc;
  }
  // Decoding and resampling run without the lock; a failed decode skips the resample.
  auto sound = std::make_unique<EffectSound>();
  const uint32_t decoded = decodeEffect(image, fadeInMs, gain, *sound);
  if (decoded == 0) resampleToDevice(*sound);
  std::lock_guard g(lock_);
  if (const int rc = checkEffect(slot)) return rc;
  EffectRecord& r = *effects_[slot];
  // The previous sound is dropped even when the new one fails, leaving the slot empty.
  r.speaker.detach();
  r.inUse = false;
  if (decoded != 0) return kSndNotSound;
  if (r.speaker.open(std::move(sound)) != kSpeakerOk) return kSndSpeakerFailed;
  r.a = Fade{};
  r.b = Fade{};
  r.inUse = true;
  applyVolume(r, r.speaker);
  return kSndOk;
}

int SoundLibrary::playEffect(int slot, int32_t volume, int32_t pan) {
  WITH_EFFECT(slot);
  // Maps pan like music, but without clamping first.
  r.speaker.setPan((pan - 64) * 2);
  r.a.current = volume;
  r.b.active = false;
  r.b.current = 128;
  // Stopped first so play starts the sound anew, with fade b cancelled and set to full.
  r.speaker.stop();
  if (r.speaker.play(volumeSteps(r.base, r.second, r.a.current, r.b.current)) != kSpeakerOk) {
    return kSndPlayFailed;
  }
  return kSndOk;
}

int SoundLibrary::stopEffect(int slot) {
  WITH_EFFECT(slot);
  r.speaker.stop();
  return kSndOk;
}

int SoundLibrary::setEffectVolume(int slot, int32_t value) {
  WITH_EFFECT(slot);
  // Capped at 128, unlike the music volume.
  r.base = std::min(value, 128);
  applyVolume(r, r.speaker);
  return kSndOk;
}

int SoundLibrary::fadeOutEffect(int slot, uint32_t ms) {
  WITH_EFFECT(slot);
  startFade(r.b, now_(), ms, 0);
  return kSndOk;
}

int SoundLibrary::releaseEffect(int slot) {
  WITH_EFFECT(slot);
  r.speaker.detach();
  r.inUse = false;
  return kSndOk;
}

bool SoundLibrary::effectPlaying(int slot) const {
  std::lock_guard g(lock_);
  if (checkEffect(slot) != kSndOk) return false;
  return effects_[slot]->speaker.isPlaying();
}

// Also true before start, when there are no records to ask.
bool SoundLibrary::silent() const {
  std::lock_guard g(lock_);
  for (const auto& m : music_) {
    if (m->speaker.isPlaying()) return false;
  }
  for (const auto& e : effects_) {
    if (e->speaker.isPlaying()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

void SoundLibrary::timerTick() {
  std::lock_guard g(lock_);
  if (!started_ || !running_) return;
  const uint64_t now = now_();
  // Volume is reapplied only when a fade actually moved, so idle records leave their speakers
  // untouched.
  auto step = [&](Record& r, DSSpeakerModel& s) {
    if (!r.inUse) return;
    bool moved = false;
    if (r.a.active) r.a.advance(now), moved = true;
    if (r.b.active) r.b.advance(now), moved = true;
    if (moved) applyVolume(r, s);
  };
  for (auto& m : music_) step(*m, m->speaker);
  for (auto& e : effects_) step(*e, e->speaker);
}

// out needs 2 × frames samples. The work is split into blocks of at most kMaxMixFrames, for
// example kMaxMixFrames + 10 frames in two passes, because acc_ holds one block only.
void SoundLibrary::renderLocked(int16_t* out, size_t frames) {
  while (frames > 0) {
    const size_t n = std::min(frames, kMaxMixFrames);
    std::fill(acc_.begin(), acc_.begin() + 2 * n, 0);
    for (auto& m : music_) m->speaker.mix(acc_.data(), n);
    for (auto& e : effects_) e->speaker.mix(acc_.data(), n);
    // Each accumulated sum goes through clampSample before it is stored.
    for (size_t i = 0; i < 2 * n; ++i) out[i] = clampSample(acc_[i]);
    out += 2 * n;
    frames -= n;
  }
}

void SoundLibrary::render(int16_t* out, size_t frames) {
  std::lock_guard g(lock_);
  renderLocked(out, frames);
}

bool SoundLibrary::tryRender(int16_t* out, size_t frames) {
  // For a caller that must not wait: when another thread holds the lock, it writes silence and
  // returns false.
  std::unique_lock g(lock_, std::try_to_lock);
  if (!g.owns_lock()) {
    std::fill(out, out + 2 * frames, 0);
    return false;
  }
  renderLocked(out, frames);
  return true;
}

void SoundLibrary::pump() {
  std::vector<std::shared_ptr<MusicStream>> streams;
  std::vector<std::pair<size_t, std::shared_ptr<MusicStream>>> rewinds;
  {
    std::lock_guard g(lock_);
    for (size_t c = 0; c < music_.size(); ++c) {
      const DSStreamSpeaker& s = music_[c]->speaker;
      if (!s.stream()) continue;
      if (s.needsRewind()) rewinds.push_back({c, s.stream()});
      // The copied shared pointers keep each stream alive for the passes below, even if its
      // channel is released meanwhile.
      streams.push_back(s.stream());
    }
  }
  // Streams are reset without the library lock (the mix goes on meanwhile); the speaker takes
  // its first blocks under it, unless it was rewound, released or reloaded in between.
  for (auto& [c, stream] : rewinds) stream->resetIfRequested();
  if (!rewinds.empty()) {
    std::lock_guard g(lock_);
    for (auto& [c, stream] : rewinds) {
      // shutDown may have cleared the records between the two locked sections.
      if (c >= music_.size()) break;
      DSStreamSpeaker& s = music_[c]->speaker;
      // A stop after the reset asks for another: the next pass does it.
      if (s.needsRewind() && s.stream() == stream && !stream->resetRequested()) s.finishRewind();
    }
  }
  // Decoding ahead runs without the library lock, so the mix keeps going meanwhile.
  for (auto& s : streams) s->decodeAhead();
}

void SoundLibrary::startDecodeThread() {
  // A second call while the thread runs does nothing.
  if (thread_.joinable()) return;
  threadStop_ = false;
  thread_ = std::thread([this] {
    std::unique_lock l(threadLock_);
    while (!threadStop_) {
      // threadLock_ is not held during pump, so stopDecodeThread can set the flag at once.
      l.unlock();
      pump();
      l.lock();
      // The predicate makes the wait end when stop was set before the wait began; otherwise it
      // wakes every 50 ms.
      threadWake_.wait_for(l, std::chrono::milliseconds(50), [this] { return threadStop_; });
    }
  });
}

void SoundLibrary::stopDecodeThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard l(threadLock_);
    // Set under threadLock_ so the waiting thread cannot miss it between its check and its wait.
    threadStop_ = true;
  }
  threadWake_.notify_all();
  thread_.join();
}

SoundLibrary::RecordView SoundLibrary::musicRecord(int ch) const {
  std::lock_guard g(lock_);
  // at() throws std::out_of_range for a bad channel or after shutDown; being running is not
  // required.
  const MusicRecord& r = *music_.at(ch);
  return {r.inUse,
          r.base,
          r.second,
          r.a.current,
          r.b.current,
          r.speaker.deviceVolume(),
          r.speaker.devicePanLevel()};
}

SoundLibrary::RecordView SoundLibrary::effectRecord(int slot) const {
  std::lock_guard g(lock_);
  // Same as musicRecord, for an effect slot.
  const EffectRecord& r = *effects_.at(slot);
  return {r.inUse,
          r.base,
          r.second,
          r.a.current,
          r.b.current,
          r.speaker.deviceVolume(),
          r.speaker.devicePanLevel()};
}

}  // namespace orv::sound
