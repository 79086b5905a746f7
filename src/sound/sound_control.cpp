/*
 * Connects the sound library to the game. It parses the sound settings, scales the script's
 * volumes by the music and effect percentages, and mutes on request or when the window loses
 * focus. It loads effects on a worker thread and sends the mix to an audio device, or, without
 * one, to a clock-driven output that can also write a WAV file. The script's volumes are kept per
 * channel and slot so that mute, focus and settings changes can apply them again. frameStep must
 * be called each frame: it drives the fade timer, notices a lost device and retries it, and
 * advances the clocked output.
 */
#include "sound/sound_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/file_lookup.h"
#include "platform/audio_device.h"
#include "platform/clock.h"

namespace orv {

namespace {

// Takes 1 to 3 decimal digits with no sign or spaces. out is written only on success, so a bad
// value leaves the setting as it was.
bool parsePercent(std::string_view v, uint32_t& out) {
  if (v.empty() || v.size() > 3) return false;
  uint32_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n > 100) return false;
  out = n;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// why may be null; on failure the setting keeps its previous value.
bool SoundSettings::set(std::string_view key, std::string_view value, std::string* why) {
  if (key == "music-volume" || key == "effect-volume") {
    uint32_t& target = key == "music-volume" ? musicPercent : effectPercent;
    if (parsePercent(value, target)) return true;
    if (why) *why = std::string(key) + " takes a percentage 0..100";
    return false;
  }
  if (key == "mute-when-unfocused") {
    if (value == "yes" || value == "no") {
      muteWhenUnfocused = value == "yes";
      return true;
    }
    if (why) *why = "mute-when-unfocused takes yes or no";
    return false;
  }
  if (why) *why = "unknown sound setting " + std::string(key);
  return false;
}

// Lines split on '\n' and lose a trailing '\r'; blank and '#' lines are skipped. Parsing stops at
// the first bad line, but the settings on earlier lines stay applied.
bool SoundSettings::parse(std::string_view text, std::string* why) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      if (why) *why = "a line without '=': " + std::string(line);
      return false;
    }
    if (!set(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), why)) return false;
  }
  return true;
}

SoundControl::SoundControl(Clock& clock)
    : clock_(clock), library_([&clock] { return uint64_t{clock.nowMs()}; }) {
  musicVolumes_.fill(128);
  effectVolumes_.fill(128);
  // A library that does not start leaves the engine silent; every operation then answers 20.
  if (library_.start() == sound::kSndOk) library_.run();
}

SoundControl::~SoundControl() {
  // The worker is stopped first because it calls into the library; the output is closed after it.
  stopEffectWorker();
  finishOutput();
}

std::shared_ptr<EffectLoadJob> SoundControl::startEffectLoad(std::shared_ptr<FileLookup> files,
                                                             int slot,
                                                             std::optional<std::string> archive,
                                                             std::string name, uint32_t fadeInMs,
                                                             double gain) {
  auto job = std::make_shared<EffectLoadJob>();
  job->slot = slot;
  job->archive = std::move(archive);
  job->name = std::move(name);
  job->fadeInMs = fadeInMs;
  job->gain = gain;
  job->files = std::move(files);
  // The worker starts on the first load, under jobsLock_, so two calls cannot both start it.
  std::lock_guard<std::mutex> hold(jobsLock_);
  if (!worker_.joinable()) {
    stopping_ = false;
    worker_ = std::thread([this] { effectWorker(); });
  }
  jobs_.push_back(job);
  // One notification wakes both the worker and any thread waiting on a job.
  jobsChanged_.notify_all();
  return job;
}

bool SoundControl::finishEffectLoad(EffectLoadJob& job, bool join) {
  // With join false this never blocks, and false means the job is still running. With join true it
  // waits on the same condition the worker signals after each job.
  if (!job.done.load(std::memory_order_acquire)) {
    if (!join) return false;
    std::unique_lock<std::mutex> hold(jobsLock_);
    jobsChanged_.wait(hold, [&] { return job.done.load(std::memory_order_acquire); });
  }
  // headerTaken makes repeat calls harmless; the header reaches the slot once, and only for a
  // found file with a slot in range.
  if (!job.headerTaken) {
    job.headerTaken = true;
    if (job.found && job.slot >= 0 && job.slot < sound::kEffectSlots)
      effectHeaders_[job.slot] = job.header;
  }
  return true;
}

void SoundControl::drainEffectLoads() {
  std::unique_lock<std::mutex> hold(jobsLock_);
  // A job leaves the queue only after it is done, so this also waits for the job in progress.
  jobsChanged_.wait(hold, [&] { return jobs_.empty(); });
}

void SoundControl::effectWorker() {
  std::unique_lock<std::mutex> hold(jobsLock_);
  for (;;) {
    jobsChanged_.wait(hold, [&] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    std::shared_ptr<EffectLoadJob> job = jobs_.front();
    // The job stays at the front of the queue while it runs, and the lock is dropped for the read
    // and decode.
    hold.unlock();
    if (!job->cancelled.load()) {
      try {
        LookupResult r = job->files->readBackground(job->archive, job->name, kEffectImageCapacity);
        if (r.status == LookupResult::kFound && !job->cancelled.load()) {
          job->found = true;
          // Keeps as many of the file's first bytes as the header holds, for effectLengthMs.
          std::memcpy(job->header.data(), r.bytes.data(),
                      std::min(r.bytes.size(), job->header.size()));
          job->code = library_.loadEffect(job->slot, r.bytes, job->fadeInMs, job->gain);
        }
      } catch (...) {
        // Out of memory while reading: the load fails as a missing file does.
        job->found = false;
      }
    }
    hold.lock();
    // done is set and the job removed under the lock before the notification, so no waiter can
    // miss the change.
    job->done.store(true, std::memory_order_release);
    jobs_.pop_front();
    jobsChanged_.notify_all();
  }
}

void SoundControl::stopEffectWorker() {
  {
    std::lock_guard<std::mutex> hold(jobsLock_);
    stopping_ = true;
    jobsChanged_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
  std::lock_guard<std::mutex> hold(jobsLock_);
  // Jobs never served finish unread; their waits, if any remain, see a failed read.
  for (auto& job : jobs_) job->done.store(true, std::memory_order_release);
  jobs_.clear();
}

int32_t SoundControl::scaledMusic(int32_t v) const {
  // Example: volume 128 at 75% gives 96; the 64-bit product cannot overflow.
  return static_cast<int32_t>(int64_t{v} * settings_.musicPercent / 100);
}
int32_t SoundControl::scaledEffect(int32_t v) const {
  return static_cast<int32_t>(int64_t{v} * settings_.effectPercent / 100);
}

void SoundControl::applyAll(bool silent) {
  for (int c = 0; c < sound::kMusicChannels; ++c)
    library_.setMusicVolume(c, silent ? 0 : scaledMusic(musicVolumes_[c]));
  for (int s = 0; s < sound::kEffectSlots; ++s)
    library_.setEffectVolume(s, silent ? 0 : scaledEffect(effectVolumes_[s]));
}

void SoundControl::resetVolumes() {
  musicVolumes_.fill(128);
  effectVolumes_.fill(128);
  applyAll(muted_ || unfocused_);
}

void SoundControl::clearEffectHeaders() {
  drainEffectLoads();
  for (auto& h : effectHeaders_) h.fill(0);
}

void SoundControl::setMusicVolume(int channel, int32_t volume) {
  // The script's value is always stored, so a later unmute applies it again; the library hears it
  // only when neither muted nor unfocused.
  musicVolumes_[channel] = volume;
  if (!muted_ && !unfocused_) library_.setMusicVolume(channel, scaledMusic(volume));
}

void SoundControl::setEffectVolume(int slot, int32_t volume) {
  effectVolumes_[slot] = volume;
  if (!muted_ && !unfocused_) library_.setEffectVolume(slot, scaledEffect(volume));
}

void SoundControl::mute() {
  // A second mute does nothing.
  if (muted_) return;
  muted_ = true;
  applyAll(true);
}

void SoundControl::restoreVolumes() {
  muted_ = false;
  // Lifts only the explicit mute; focus muting stays in force.
  applyAll(unfocused_);
}

void SoundControl::focusChanged(bool focused) {
  // With muteWhenUnfocused off, quiet is always false, so a focus change here only lifts a mute
  // left from an earlier unfocus.
  const bool quiet = settings_.muteWhenUnfocused && !focused;
  if (quiet == unfocused_) return;
  unfocused_ = quiet;
  applyAll(muted_ || unfocused_);
}

void SoundControl::setSettings(const SoundSettings& settings) {
  settings_ = settings;
  applyAll(muted_ || unfocused_);
}

int SoundControl::loadEffect(int slot, std::span<const uint8_t> image, uint32_t fadeInMs,
                             double gain) {
  if (slot >= 0 && slot < sound::kEffectSlots) {
    auto& h = effectHeaders_[slot];
    // Zeroed before the copy, so an image shorter than the header leaves the missing fields at 0.
    h.fill(0);
    std::memcpy(h.data(), image.data(), std::min(image.size(), h.size()));
  }
  return library_.loadEffect(slot, image, fadeInMs, gain);
}

uint32_t SoundControl::effectLengthMs(int slot) const {
  const auto& h = effectHeaders_[slot];
  uint32_t frames, rate;
  // The frame count is read from bytes 12 to 15 of the stored header and the rate from bytes 16 to
  // 19, in host byte order. Example: 44,100 frames at 22,050 Hz give 2,000 ms.
  std::memcpy(&frames, h.data() + 12, 4);
  std::memcpy(&rate, h.data() + 16, 4);
  if (rate == 0) return 0;
  return static_cast<uint32_t>(uint64_t{frames} * 1000 / rate);
}

void SoundControl::pullFromDevice(void* self, int16_t* out, size_t frames) {
  // Runs on the device's thread; the result of tryRender is dropped.
  static_cast<SoundControl*>(self)->library_.tryRender(out, frames);
}

bool SoundControl::openDevice(AudioDevice& device, uint32_t bufferFrames, std::string* why) {
  device_ = &device;
  deviceFrames_ = bufferFrames;
  // Set even when the open fails, so the first retry in frameStep waits a full interval.
  lastReopen_ = clock_.nowMs();
  std::string reason;
  if (!device.open(&SoundControl::pullFromDevice, this, bufferFrames, &reason)) {
    std::fprintf(stderr, "orv: note: no audio device (%s); the game goes on silent\n",
                 reason.c_str());
    if (why) *why = reason;
    return false;
  }
  library_.startDecodeThread();
  return true;
}

bool SoundControl::setAudioOut(const std::filesystem::path& wav, std::string* why) {
  auto sink = std::make_unique<sound::WavFileSink>(wav);
  if (!sink->ok()) {
    if (why) *why = "cannot write " + wav.string();
    return false;
  }
  wav_ = std::move(sink);
  return true;
}

void SoundControl::frameStep() {
  const uint32_t now = clock_.nowMs();
  if (!timerStarted_) {
    timerStarted_ = true;
    lastTimer_ = now;
  }
  // The window timer: one tick when 20 ms or more have passed (ticks do not pile up).
  if (now - lastTimer_ >= sound::kFadeTimerMs) {
    // Taking now instead of lastTimer_ + 20 drops the remainder: frames 35 ms apart give one tick
    // each.
    lastTimer_ = now;
    library_.timerTick();
  }
  if (device_ && device_->isOpen()) {
    // A healthy device pulls the mix itself, so nothing more is needed this frame.
    if (!device_->lost()) return;
    device_->close();
    library_.stopDecodeThread();
    std::fprintf(stderr, "orv: note: the audio device went away; sound is off until it returns\n");
    lastReopen_ = now;
    reopenInterval_ = 2000;
  }
  // Tries again for a device after 2 s, then ever more rarely (each try may print the audio
  // system's own complaints).
  if (device_ && !wav_ && now - lastReopen_ >= reopenInterval_) {
    // After a loss the retries come 2, 4, 8, 16 and 32 s apart, then every 32 s; with a WAV output
    // set there are no retries.
    lastReopen_ = now;
    reopenInterval_ = std::min<uint32_t>(reopenInterval_ * 2, 32000);
    if (device_->open(&SoundControl::pullFromDevice, this, deviceFrames_, nullptr)) {
      reopenInterval_ = 2000;
      // The clocked output is dropped once the device is back, so the mix is not advanced by both.
      clocked_.reset();
      library_.startDecodeThread();
      return;
    }
  }
  // No device: the mix still runs on the clock, so sounds end and streams advance.
  if (!clocked_) {
    // Built once and kept; when a WAV file is set, each mixed block is also written to it.
    sound::ClockedOutput::Sink sink;
    if (wav_) sink = [this](std::span<const int16_t> s) { wav_->write(s); };
    clocked_ = std::make_unique<sound::ClockedOutput>(library_, std::move(sink));
  }
  clocked_->advanceTo(now);
}

bool SoundControl::finishOutput() {
  // Closes the device, stops the decode thread and forgets the device; the result is the WAV
  // file's finish, or true when there is none.
  if (device_ && device_->isOpen()) device_->close();
  library_.stopDecodeThread();
  device_ = nullptr;
  bool ok = true;
  if (wav_) ok = wav_->finish();
  return ok;
}

}  // namespace orv
