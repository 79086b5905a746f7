/*
 * Builds the fake Platform from FakeOptions. It picks a clock, a file system with its drive table,
 * host process starting, and the preset box answers, then binds them into one Platform that refers
 * to the backend's own members and owned objects.
 */
#include "platform/fake/fake_backend.h"

#include "platform/fake/fake_files.h"
#include "platform/posix/host_clock.h"
#include "platform/posix/host_files.h"
#include "platform/posix/posix_host.h"

namespace orv {

FakeBackend::FakeBackend(const FakeOptions& options) : options_(options) {
  // Defaults to the member test clock. The virtual and host clocks are owned by runClock_, so the
  // Platform's reference stays valid as long as the backend lives.
  Clock* chosen = &clock;
  if (options.clock == FakeOptions::ClockKind::kVirtual) {
    auto c = std::make_unique<VirtualClock>(options.clockStepMs);
    if (options.fixedTime) c->setFixedTime(*options.fixedTime);
    // The raw pointer is kept before the move so beginFrame can step the clock without a cast.
    virtualClock_ = c.get();
    runClock_ = std::move(c);
    chosen = runClock_.get();
  } else if (options.clock == FakeOptions::ClockKind::kHost) {
    auto c = std::make_unique<HostClock>();
    if (options.fixedTime) c->setFixedTime(*options.fixedTime);
    runClock_ = std::move(c);
    chosen = runClock_.get();
  } else if (options.fixedTime) {
    // With the test clock, a fixed time only sets the local time; nowMs is unaffected.
    clock.setLocalTime(*options.fixedTime);
  }
  std::shared_ptr<FileSystem> files;
  std::shared_ptr<Drives> drives;
  if (options.hostFiles) {
    hostDrives_ = std::make_shared<HostDrives>(options.discs);
    // The host file system works through the drive table, and the same table is handed out as the
    // Drives.
    files = std::make_shared<HostFileSystem>(*hostDrives_);
    drives = hostDrives_;
  } else {
    files = std::make_shared<FakeFileSystem>();
    drives = std::make_shared<FakeDrives>();
  }
  if (options.hostProcesses) launcher.host = std::make_unique<PosixProcessLauncher>();
  prompts.setLog(options.boxLog);
  prompts.queueAnswers(options.answers);
  platform_.reset(new Platform{*chosen, prompts, events, window, launcher, nullptr,
                               std::move(files), std::move(drives)});
}

FakeBackend::~FakeBackend() = default;

void FakeBackend::beginFrame(uint64_t frame) {
  // Frame 0 leaves the virtual clock where it started, and each later frame moves it by one step.
  if (frame > 0)
    if (virtualClock_) virtualClock_->frame();
}

}  // namespace orv
