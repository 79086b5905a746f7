#pragma once
// The sound library: 16 music channels (each a `DSStreamSpeaker`) and 64 effect slots (each a
// `StaticSpeaker`), their volume, pan and fade arithmetic, the 20 ms fade timer, and the integer
// mixer the audio output pulls 44.1 kHz 16-bit stereo blocks from.
//
// Every public operation takes the library lock for its run and answers an error code (below).
// Decoding a new sound (a music stream's first 4 seconds, a whole effect) happens before the
// lock is taken, so loads never hold up the mixer.
//
// Threads: the main thread (the script's instructions, the fade timer), the loader thread
// (effect loads), the audio output (render or tryRender) and the decode-ahead stage (pump, on
// its own thread or called before each render for reproducible output).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sound/lib/speaker.h"

namespace orv {
class FileSystem;
}

namespace orv::sound {

enum : int {
  kSndOk = 0,
  kSndAlreadyStarted = 1,
  kSndNoDevice = 2,
  kSndDecoderNotReady = 3,
  kSndStartFailed = 5,
  kSndOpenFailed = 12,
  kSndNotSound = 14,
  kSndBufferFailed = 16,
  kSndLockFailed = 17,
  kSndEmpty = 19,
  kSndNotRunning = 20,
  kSndBadChannel = 21,
  kSndSpeakerFailed = 22,
  kSndPlayFailed = 23,
};

constexpr int kMusicChannels = 16;
constexpr int kEffectSlots = 64;
constexpr uint32_t kFadeTimerMs = 20;

// "2.0006DS8": the library's version text for the window title.
std::string libraryVersionText();

// The volume law: attenuation steps of 0.375 dB from the four factors; 48 or more is silence
// (128).
int32_t volumeSteps(int32_t base, int32_t second, int32_t fadeA, int32_t fadeB);

struct Fade {
  bool active = false;
  uint64_t start = 0, end = 0;
  int32_t from = 0, to = 0, current = 128;
  // Moves current toward `to` for the time now; ends the fade at or past its end.
  void advance(uint64_t now);
};

// The library log: written only when a sink is set and the level is at most the threshold.
class LibraryLog {
 public:
  using Sink = std::function<void(std::string_view)>;
  void setSink(Sink sink, int threshold) {
    sink_ = std::move(sink);
    threshold_ = threshold;
  }
  void write(int level, const char* file, int line, const std::string& text);

 private:
  Sink sink_;
  int threshold_ = 1;
};

class SoundLibrary {
 public:
  // nowMs: the tick count fades and loop counts are timed by.
  explicit SoundLibrary(std::function<uint64_t()> nowMs);
  ~SoundLibrary();

  int start();
  int run();
  int halt();
  void shutDown();
  bool running() const;

  // Music channels 0..15.
  int loadMusicFile(FileSystem& fs, int ch, std::string_view path, int32_t volume, int32_t pan,
                    double gain = 1.0);
  int loadMusicArchive(FileSystem& fs, int ch, std::string_view archive, std::string_view entry,
                       int32_t volume, int32_t pan, double gain = 1.0);
  // Intro and loop part: loose files when archive is empty, else entries of the archive.
  int loadMusicPair(FileSystem& fs, int ch, std::string_view archive, std::string_view intro,
                    std::string_view loop, bool loopFlag, int32_t volume, int32_t pan,
                    double gain = 1.0);
  int stopMusic(int ch);
  int releaseMusic(int ch);
  int pauseMusic(int ch, int flag);
  int setMusicVolume(int ch, int32_t value);
  int setMusicPan(int ch, int32_t value);
  int fadeInMusic(int ch, uint32_t ms);
  int fadeOutMusic(int ch, uint32_t ms);
  int rampMusicVolume(int ch, int32_t target, uint32_t ms);
  // Whether the channel's buffer plays (no lock taken).
  bool musicPlaying(int ch) const;
  int32_t musicLoopCount(int ch) const;

  // Effect slots 0..63. The image holds the whole file.
  int loadEffect(int slot, std::span<const uint8_t> image, uint32_t fadeInMs, double gain);
  int playEffect(int slot, int32_t volume, int32_t pan);
  int stopEffect(int slot);
  int setEffectVolume(int slot, int32_t value);
  int fadeOutEffect(int slot, uint32_t ms);
  int releaseEffect(int slot);
  bool effectPlaying(int slot) const;
  // Whether no speaker plays: the mix would be silence.
  bool silent() const;

  // The 20 ms fade timer's work, at the library's tick count.
  void timerTick();

  // Audio output: adds every playing speaker into `frames` frames of stereo. render waits for
  // the lock; tryRender gives silence instead when the lock is held (the device callback).
  void render(int16_t* out, size_t frames);
  bool tryRender(int16_t* out, size_t frames);
  // The decode-ahead stage: rewinds streams that ended and refills every ring.
  void pump();
  // Runs pump every 50 ms on a thread of its own until stopped.
  void startDecodeThread();
  void stopDecodeThread();

  LibraryLog& log() { return log_; }
  // For tests: a record's factors and its speaker's device volume.
  struct RecordView {
    bool inUse;
    int32_t base, second, fadeA, fadeB, deviceVolume, devicePan;
  };
  RecordView musicRecord(int ch) const;
  RecordView effectRecord(int slot) const;

 private:
  struct Record {
    bool inUse = false;
    int32_t base = 128;
    int32_t second = 128;
    Fade a, b;
  };
  struct MusicRecord : Record {
    DSStreamSpeaker speaker;
  };
  struct EffectRecord : Record {
    StaticSpeaker speaker;
  };
  int checkMusic(int ch) const;
  int checkEffect(int slot) const;
  int failMusic(int ch, int code);
  int attachMusic(int ch, uint32_t decoderResult, std::unique_ptr<Codec> codec, int32_t volume,
                  int32_t pan);
  void applyVolume(Record& r, DSSpeakerModel& s);
  void renderLocked(int16_t* out, size_t frames);

  std::function<uint64_t()> now_;
  mutable std::recursive_mutex lock_;
  bool started_ = false;
  bool running_ = false;
  std::vector<std::unique_ptr<MusicRecord>> music_;
  std::vector<std::unique_ptr<EffectRecord>> effects_;
  std::vector<int32_t> acc_;
  LibraryLog log_;

  std::mutex threadLock_;
  std::condition_variable threadWake_;
  bool threadStop_ = false;
  std::thread thread_;
};

}  // namespace orv::sound
