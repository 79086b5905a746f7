/*
 * Builds the SDL backend. The window comes first, because its init decides whether there is a
 * backend at all. Then come the clock, prompts, process and instance helpers, drives and files.
 * Next the Platform is built on top of them, and audio is attached last. The backend owns each
 * part, and the Platform refers into them.
 */
#include "platform/sdl/sdl_platform.h"

#include "platform/posix/host_clock.h"
#include "platform/posix/host_files.h"
#include "platform/posix/posix_host.h"

namespace orv {

SdlBackend::~SdlBackend() = default;

void SdlBackend::beginFrame(uint64_t frame) {
  // At frame 0 a virtual clock stays at its start; each later frame advances it by one step.
  if (frame > 0)
    if (virtualClock_) virtualClock_->frame();
}

std::unique_ptr<SdlBackend> makeSdlBackend(const SdlOptions& options, std::string* why) {
  std::unique_ptr<SdlBackend> b(new SdlBackend);
  b->window_ = std::make_unique<SdlWindow>();
  b->window_->setDisplaySettings(options.display);
  // On failure this returns before anything else is built, with *why filled by init.
  if (!b->window_->init(why)) return nullptr;
  if (options.virtualClockStepMs) {
    auto c = std::make_unique<VirtualClock>(*options.virtualClockStepMs);
    if (options.fixedTime) c->setFixedTime(*options.fixedTime);
    // The raw pointer is taken before the move, because afterwards clock_ holds the object only as
    // a plain Clock.
    b->virtualClock_ = c.get();
    b->clock_ = std::move(c);
  } else {
    auto c = std::make_unique<HostClock>();
    if (options.fixedTime) c->setFixedTime(*options.fixedTime);
    b->clock_ = std::move(c);
  }
  b->prompts_.setLog(options.boxLog);
  b->prompts_.queueAnswers(options.answers);
  b->launcher_ = std::make_unique<PosixProcessLauncher>();
  b->instance_ = std::make_unique<UnixInstanceChannel>();
  b->drives_ = std::make_shared<HostDrives>(options.discs);
  b->drives_->addMountedMedia();
  auto files = std::make_shared<HostFileSystem>(*b->drives_);
  // The window is passed twice, once as the main window and once as the event source.
  b->platform_.reset(new Platform{*b->clock_, b->prompts_, *b->window_, *b->window_, *b->launcher_,
                                  b->instance_.get(), std::move(files), b->drives_});
  b->audio_ = std::make_unique<SdlAudio>();
  b->platform_->audio = b->audio_.get();
  return b;
}

}  // namespace orv
