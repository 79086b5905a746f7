#pragma once
// The deterministic backend, for tests and headless runs: no window, no audio device, boxes
// recorded and answered at once, never blocking. Its constructor is the fake factory;
// scripted input comes through ScriptedInputReplay (platform/fake/scripted_input.h).
//
// Files: an in-memory file system by default; headless runs and tests that lay out real data
// folders ask for the host's files (drive C: the host root, then the disc folders). Clock: the
// test clock moved by hand (and by sleeps) by default; headless runs take the host clock or a
// virtual clock that moves a fixed step per frame.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_prompts.h"
#include "platform/fake/fake_window.h"
#include "platform/platform.h"

namespace orv {

class HostDrives;
class VirtualClock;

struct FakeOptions {
  enum class ClockKind { kTest, kVirtual, kHost };
  ClockKind clock = ClockKind::kTest;
  uint32_t clockStepMs = 4;  // kVirtual: the time one frame takes
  std::optional<LocalTime> fixedTime;
  // The host's files instead of the in-memory ones, with these folders as CD-ROM drives.
  bool hostFiles = false;
  std::vector<std::filesystem::path> discs;
  // External programs are started on the host (else only recorded as started when listed).
  bool hostProcesses = false;
  std::FILE* boxLog = nullptr;  // not owned
  std::string answers;          // a checked --answer list (PresetAnswers::queueAnswers)
};

// The test clock over the host's files: for tests that lay out a data folder on disk.
inline FakeOptions withHostFiles() {
  FakeOptions o;
  o.hostFiles = true;
  return o;
}

class FakeBackend : public Backend {
 public:
  explicit FakeBackend(const FakeOptions& options = {});
  ~FakeBackend() override;

  Platform& platform() override { return *platform_; }
  // Moves a virtual clock by its step (not before the first frame).
  void beginFrame(uint64_t frame) override;

  // The host's drive table when the backend uses the host's files, else null.
  HostDrives* hostDrives() { return hostDrives_.get(); }

  FakeClock clock;
  FakePrompts prompts;
  FakeEventSource events;
  FakeMainWindow window;
  FakeProcessLauncher launcher;

 private:
  FakeOptions options_;
  std::unique_ptr<Clock> runClock_;       // kVirtual and kHost
  VirtualClock* virtualClock_ = nullptr;  // runClock_ when it is the virtual clock
  std::shared_ptr<HostDrives> hostDrives_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace orv
