#pragma once
// The production backend's factory: the SDL window and boxes, the host clock (or a virtual one
// for reproducible runs), the host's files with its mounted optical media and the disc folders
// as CD-ROM drives, processes and the single-instance channel.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_display_settings.h"

namespace orv {

class HostDrives;
class PosixProcessLauncher;
class UnixInstanceChannel;
class VirtualClock;

struct SdlOptions {
  std::optional<uint32_t> virtualClockStepMs;  // none: the host clock
  std::optional<LocalTime> fixedTime;
  std::vector<std::filesystem::path> discs;
  std::FILE* boxLog = nullptr;  // not owned
  std::string answers;          // a checked --answer list (PresetAnswers::queueAnswers)
  SdlDisplaySettings display;
};

class SdlBackend : public Backend {
 public:
  ~SdlBackend() override;
  Platform& platform() override { return *platform_; }
  // Moves a virtual clock by its step (not before the first frame).
  void beginFrame(uint64_t frame) override;

  SdlWindow& window() { return *window_; }
  HostDrives& hostDrives() { return *drives_; }

 private:
  friend std::unique_ptr<SdlBackend> makeSdlBackend(const SdlOptions&, std::string*);
  SdlBackend() = default;

  std::unique_ptr<Clock> clock_;
  VirtualClock* virtualClock_ = nullptr;  // clock_ when it is the virtual clock
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<SdlAudio> audio_;  // after the window: closed before SDL ends
  SdlPrompts prompts_;
  std::unique_ptr<PosixProcessLauncher> launcher_;
  std::unique_ptr<UnixInstanceChannel> instance_;
  std::shared_ptr<HostDrives> drives_;
  std::unique_ptr<Platform> platform_;
};

// Null (with the reason in *why) when no display can be had.
std::unique_ptr<SdlBackend> makeSdlBackend(const SdlOptions& options, std::string* why);

}  // namespace orv
