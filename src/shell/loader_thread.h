#pragma once
// The background loader: one worker thread serving file and sound load requests from two lists
// under one lock, at most one of each per round, a round at most every millisecond.
//
// Ownership: a request holds shared ownership of its destination and result cell, so a wait that
// goes away while its request is queued or in service never has freed memory written (the
// worker writes into the shared object, which lives until both sides let go). cancel() drops
// queued requests of a cell. Stop the loader before freeing anything a sound hook touches.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orv {

class Clock;
class FileLookup;

// A file load's outcome: the bytes read (at most capacity) and the result: the size read, or
// -1 when the file was not found, too large, damaged or the read failed.
struct FileLoad {
  explicit FileLoad(size_t capacity) : capacity(capacity) {}
  const size_t capacity;
  std::vector<uint8_t> bytes;
  std::atomic<bool> done{false};
  std::atomic<int32_t> result{0};
};

// A sound effect load: the result cell holds -1 until served, then 0, 0x80000001 (the sound
// library's code 14) or 0x8FFFFFFF.
struct SoundLoad {
  int32_t slot = 0;
  std::shared_ptr<const std::vector<uint8_t>> image;
  uint32_t fadeInMs = 0;
  double gain = 1.0;
  std::atomic<uint32_t> result{0xFFFFFFFFu};
};

class LoaderThread {
 public:
  // Loads one sound effect and returns the sound library's code (0 and 20 are success).
  using SoundLoader = std::function<int(const SoundLoad&)>;

  LoaderThread(std::shared_ptr<FileLookup> files, Clock& clock);
  ~LoaderThread();

  // Starts the worker; without it, step() serves requests on the caller's thread.
  void start();
  // Ends the worker, then discards every request left unserved.
  void stop();
  bool running() const { return thread_.joinable(); }

  void requestFile(std::shared_ptr<FileLoad> load, std::optional<std::string> archive,
                   std::string name);
  void requestSound(std::shared_ptr<SoundLoad> load);
  // Drops queued requests of this load; a request in service finishes into its shared cell.
  void cancel(const FileLoad* load);
  void setSoundLoader(SoundLoader loader);
  // Serves one file request of another queue (picture loads) in a round where no request of
  // this loader's own list was waiting; returns whether it served one. Set before start().
  void setExtraFileServer(std::function<bool()> server);

  // One round: at most one file request, then at most one sound request. Returns how many
  // were served.
  int step();
  size_t pending();

 private:
  struct FileRequest {
    std::shared_ptr<FileLoad> load;
    std::optional<std::string> archive;
    std::string name;
  };
  void serveFile(FileRequest& r);
  void serveSound(SoundLoad& s);
  void loop();

  std::shared_ptr<FileLookup> files_;
  Clock& clock_;
  std::mutex lock_;
  std::deque<FileRequest> files_requests_;
  std::deque<std::shared_ptr<SoundLoad>> sound_requests_;
  SoundLoader soundLoader_;
  std::function<bool()> extraFileServer_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace orv
