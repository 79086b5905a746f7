#pragma once
// Host implementations on POSIX of the start-up services: the per-user runtime folder, named
// per-user locks, the single-instance channel over a Unix socket, and spawning programs with
// posix_spawn.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/instance_channel.h"
#include "platform/process_launcher.h"

namespace orv {

// $XDG_RUNTIME_DIR/orv, else /tmp/orv-UID; created 0700 when missing. Null when the folder is
// not a real folder owned by this user and closed to others.
std::optional<std::filesystem::path> userRuntimeFolder();

// An advisory lock held for the lifetime of the object (flock on a file in the folder).
class NamedLock {
 public:
  NamedLock(const std::filesystem::path& folder, const std::string& name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  bool held() const { return fd_ >= 0; }
  // True when some process holds the lock of that name now.
  static bool heldByAnyone(const std::filesystem::path& folder, const std::string& name);

 private:
  int fd_ = -1;
};

// The lock "instance.lock" and the socket "instance.sock" in the runtime folder. Only
// connections from the same user are read, and only texts with a terminator within 260 bytes
// are accepted.
class UnixInstanceChannel : public InstanceChannel {
 public:
  explicit UnixInstanceChannel(std::optional<std::filesystem::path> folder = userRuntimeFolder());
  ~UnixInstanceChannel() override;

  Claim claim() override;
  bool handOver(const std::string& text) override;
  std::optional<std::string> receive() override;
  void release() override;

 private:
  std::optional<std::filesystem::path> folder_;
  std::unique_ptr<NamedLock> lock_;
  int listener_ = -1;
};

class PosixProcessLauncher : public ProcessLauncher {
 public:
  explicit PosixProcessLauncher(
      std::optional<std::filesystem::path> lockFolder = userRuntimeFolder())
      : lockFolder_(std::move(lockFolder)) {}
  std::unique_ptr<RunningProcess> start(const std::filesystem::path& program,
                                        const std::vector<std::string>& args) override;
  bool lockHeld(const std::string& name) override;
  // Runs xdg-open on the target and waits a few seconds for its answer; an opener still busy
  // then has found a program for the target and counts as success.
  bool open(const std::string& target) override;

 private:
  std::optional<std::filesystem::path> lockFolder_;
};

}  // namespace orv
