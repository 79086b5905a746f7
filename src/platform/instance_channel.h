#pragma once
// One running engine per user. The first instance claims the channel and listens on it; a
// later one finds it claimed and hands its path over (an empty text only asks the running
// instance to come forward).

#include <optional>
#include <string>

namespace orv {

class InstanceChannel {
 public:
  enum class Claim { kFirst, kAlreadyRunning, kFailed };
  virtual ~InstanceChannel() = default;
  virtual Claim claim() = 0;
  // Second instance: sends the text (Shift-JIS bytes); false when nothing took it.
  virtual bool handOver(const std::string& text) = 0;
  // First instance, polled from the main thread: a text handed over since the last call.
  // Texts that do not fit the engine's 260-byte path with its terminator are dropped.
  virtual std::optional<std::string> receive() = 0;
  // First instance, at the very end: gives up the claim, so a program started afterwards (one
  // that starts the engine again) becomes the first instance itself.
  virtual void release() {}
};

}  // namespace orv
