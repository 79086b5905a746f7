#pragma once
// The set of platform services one engine instance runs on. The engine core reaches the
// outside world only through these interfaces; a backend owns the objects behind them and
// builds the bundle (platform/sdl/sdl_platform.h, platform/fake/fake_backend.h).

#include <cstdint>
#include <memory>

namespace orv {

class AudioDevice;
class Clock;
class Drives;
class EventSource;
class FileSystem;
class InstanceChannel;
class MainWindow;
class ProcessLauncher;
class UserPrompts;

struct Platform {
  Clock& clock;
  UserPrompts& prompts;
  EventSource& events;
  MainWindow& window;
  ProcessLauncher& launcher;
  InstanceChannel* instance = nullptr;  // null: no single-instance rule
  // Shared with the loader thread, which may outlive a frame.
  std::shared_ptr<FileSystem> files;
  std::shared_ptr<Drives> drives;
  AudioDevice* audio = nullptr;  // null: no audio device (the mix follows the clock)
};

// A backend: the objects behind a Platform, and what it does between frames.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform& platform() = 0;
  // Called before each frame with its number (a virtual clock moves, scripted input arrives).
  virtual void beginFrame(uint64_t /*frame*/) {}
};

}  // namespace orv
