#pragma once
// The engine's side of sound: the sound library, the volumes the script last set for every
// music channel and effect slot (kept while the window is minimised and sound muted), the table
// of effect headers, and the audio output: the device when there is one, else the mix pulled
// on the engine's clock (optionally into a WAV file, which makes a run reproducible to the
// sample).
//
// Threads: everything here runs on the main thread except loadEffect (the loader thread may
// call it), the device's pull, which only renders through the library, and the effect-load
// worker, which reads files through the shared file lookup and loads into the library (whose
// lock serialises it with the rest); it touches nothing else here but its own jobs.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "sound/lib/audio_output.h"
#include "sound/lib/sound_library.h"

namespace orv {

class AudioDevice;
class Clock;
class FileLookup;

// One effect load served by the sound's worker: the file read (no prompt) and the library's
// load into the slot. Shared by the waiting script thread and the worker; the worker's results
// are published by `done` (release) and read only after it is seen set.
struct EffectLoadJob {
  int slot = 0;
  std::optional<std::string> archive;
  std::string name;
  uint32_t fadeInMs = 0;
  double gain = 1.0;
  std::shared_ptr<FileLookup> files;
  // Set when the waiting thread went away: a job not yet in the library is skipped.
  std::atomic<bool> cancelled{false};
  // Results, written by the worker before `done`.
  bool found = false;  // the file was read
  int code = 0;        // the library's code of the load
  std::array<uint8_t, 64> header{};
  std::atomic<bool> done{false};
  bool headerTaken = false;  // main thread only
};

// What a player chooses: levels in percent applied over the script's volumes, and whether
// sound goes quiet while the window is in the background.
struct SoundSettings {
  uint32_t musicPercent = 100;
  uint32_t effectPercent = 100;
  bool muteWhenUnfocused = false;
  // Reads "key = value" lines (music-volume, effect-volume 0..100, mute-when-unfocused
  // yes|no); false with the reason on a bad line.
  bool parse(std::string_view text, std::string* why);
  bool set(std::string_view key, std::string_view value, std::string* why);
};

class SoundControl {
 public:
  explicit SoundControl(Clock& clock);
  ~SoundControl();

  sound::SoundLibrary& library() { return library_; }

  // Reset row: every volume 128 and applied.
  void resetVolumes();
  // Reset row: the effect header table cleared.
  void clearEffectHeaders();

  void setMusicVolume(int channel, int32_t volume);
  void setEffectVolume(int slot, int32_t volume);
  int32_t musicVolume(int channel) const { return musicVolumes_[channel]; }
  int32_t effectVolume(int slot) const { return effectVolumes_[slot]; }
  // Minimised by the script: every channel and slot silent, the tables kept. Once only.
  void mute();
  // Activated again: the tables' volumes back.
  void restoreVolumes();
  bool muted() const { return muted_; }
  // The window lost or got the focus (for mute-when-unfocused).
  void focusChanged(bool focused);

  // Copies the image's header into the slot's table entry and loads the effect. The library's
  // code (0 and 20 count as success).
  int loadEffect(int slot, std::span<const uint8_t> image, uint32_t fadeInMs, double gain);
  // The largest effect file read (its stored size).
  static constexpr size_t kEffectImageCapacity = 0x800000;
  // Queues an effect load on the worker (started on first use).
  std::shared_ptr<EffectLoadJob> startEffectLoad(std::shared_ptr<FileLookup> files, int slot,
                                                 std::optional<std::string> archive,
                                                 std::string name, uint32_t fadeInMs, double gain);
  // Whether the job has finished, waiting for it when `join`. The first call that sees it
  // finished copies a read image's header into the slot's table entry.
  bool finishEffectLoad(EffectLoadJob& job, bool join);
  // Whether waits join their load at once: on a virtual clock a run must be reproducible to
  // the sample, so the load completes at the wait's first poll; on the host clock the script
  // thread sleeps frames until the worker is done.
  void setJoinEffectLoads(bool join) { joinEffectLoads_ = join; }
  bool joinEffectLoads() const { return joinEffectLoads_; }
  // Waits until no effect load is queued or in service (a restart, before the slots reset).
  void drainEffectLoads();
  // The slot's effect length in ms from its header; 0 when the rate is 0.
  uint32_t effectLengthMs(int slot) const;

  void setSettings(const SoundSettings& settings);
  const SoundSettings& settings() const { return settings_; }

  // Output. Without a device (or with --audio-out) the mix follows the clock.
  bool openDevice(AudioDevice& device, uint32_t bufferFrames, std::string* why);
  bool setAudioOut(const std::filesystem::path& wav, std::string* why);
  // The fade timer (every 20 ms of the clock) and the clocked output up to now; watches a
  // device that went away. Called once a frame by the message pump.
  void frameStep();
  // Ends the output: closes the device, completes the WAV file.
  bool finishOutput();

 private:
  static void pullFromDevice(void* self, int16_t* out, size_t frames);
  void effectWorker();
  void stopEffectWorker();
  int32_t scaledMusic(int32_t v) const;
  int32_t scaledEffect(int32_t v) const;
  void applyAll(bool silent);

  Clock& clock_;
  sound::SoundLibrary library_;
  std::array<int32_t, sound::kMusicChannels> musicVolumes_;
  std::array<int32_t, sound::kEffectSlots> effectVolumes_;
  std::array<std::array<uint8_t, 64>, sound::kEffectSlots> effectHeaders_{};
  bool muted_ = false;
  bool unfocused_ = false;
  SoundSettings settings_;

  uint32_t lastTimer_ = 0;
  bool timerStarted_ = false;
  AudioDevice* device_ = nullptr;
  uint32_t deviceFrames_ = 1024;
  uint32_t lastReopen_ = 0;
  uint32_t reopenInterval_ = 2000;
  std::unique_ptr<sound::WavFileSink> wav_;
  std::unique_ptr<sound::ClockedOutput> clocked_;

  bool joinEffectLoads_ = true;
  std::mutex jobsLock_;
  std::condition_variable jobsChanged_;
  std::deque<std::shared_ptr<EffectLoadJob>> jobs_;  // queued, the one in service at the front
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace orv
