/*
 * Runs a background worker that, in rounds, serves the head of a file request queue and then the
 * head of a sound request queue; the one mutex is held only to look at or change the queues and
 * the loader hook, never while reading a file or loading a sound. Results go into shared cells: a
 * file load stores its result and then raises done, a sound load stores its result code. A request
 * stays at the head while it is served, so cancel leaves it alone, and step removes it afterwards
 * only if it is still the head.
 */
#include "shell/loader_thread.h"

#include <chrono>

#include "files/file_lookup.h"
#include "platform/clock.h"

namespace orv {

LoaderThread::LoaderThread(std::shared_ptr<FileLookup> files, Clock& clock)
    : files_(std::move(files)), clock_(clock) {}

LoaderThread::~LoaderThread() { stop(); }

void LoaderThread::start() {
  // A second start while the worker exists does nothing.
  if (thread_.joinable()) return;
  running_ = true;
  thread_ = std::thread([this] { loop(); });
}

void LoaderThread::stop() {
  running_ = false;
  // The worker finishes its current round before join returns, and only then are unserved requests
  // discarded, so none is dropped mid-service.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  files_requests_.clear();
  sound_requests_.clear();
}

void LoaderThread::requestFile(std::shared_ptr<FileLoad> load, std::optional<std::string> archive,
                               std::string name) {
  std::lock_guard<std::mutex> hold(lock_);
  files_requests_.push_back({std::move(load), std::move(archive), std::move(name)});
}

void LoaderThread::requestSound(std::shared_ptr<SoundLoad> load) {
  std::lock_guard<std::mutex> hold(lock_);
  sound_requests_.push_back(std::move(load));
}

void LoaderThread::cancel(const FileLoad* load) {
  // Walking backwards keeps the indices still to visit valid after an erase; index 0, the head, is
  // never visited.
  std::lock_guard<std::mutex> hold(lock_);
  // The head may be in service; it stays until the worker removes it.
  for (size_t i = files_requests_.size(); i-- > 1;)
    if (files_requests_[i].load.get() == load) files_requests_.erase(files_requests_.begin() + i);
}

void LoaderThread::setSoundLoader(SoundLoader loader) {
  std::lock_guard<std::mutex> hold(lock_);
  soundLoader_ = std::move(loader);
}

size_t LoaderThread::pending() {
  std::lock_guard<std::mutex> hold(lock_);
  return files_requests_.size() + sound_requests_.size();
}

void LoaderThread::serveFile(FileRequest& r) {
  FileLoad& load = *r.load;
  int32_t result = -1;
  try {
    LookupResult found = files_->readBackground(r.archive, r.name, load.capacity);
    // A file larger than the capacity counts as a failure, leaving the bytes untouched and the
    // result -1.
    if (found.status == LookupResult::kFound && found.bytes.size() <= load.capacity) {
      load.bytes = std::move(found.bytes);
      result = static_cast<int32_t>(load.bytes.size());
    }
  } catch (...) {
    result = -1;
  }
  load.result.store(result);
  // The result is stored before done with release order, so a reader that acquires done sees both
  // the result and the bytes.
  load.done.store(true, std::memory_order_release);
}

void LoaderThread::serveSound(SoundLoad& s) {
  SoundLoader loader;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The loader is copied under the lock and called without it, so setSoundLoader may replace it
    // while a load runs.
    loader = soundLoader_;
  }
  uint32_t result = 0x8FFFFFFFu;
  try {
    if (loader) {
      const int code = loader(s);
      // For example code 20 gives 0, 14 gives 0x80000001 and 7 gives 0x8FFFFFFF; a missing loader
      // or a throw also gives 0x8FFFFFFF.
      result = (code == 0 || code == 20) ? 0 : code == 14 ? 0x80000001u : 0x8FFFFFFFu;
    }
  } catch (...) {
    result = 0x8FFFFFFFu;
  }
  s.result.store(result, std::memory_order_release);
}

void LoaderThread::setExtraFileServer(std::function<bool()> server) {
  extraFileServer_ = std::move(server);
}

int LoaderThread::step() {
  int served = 0;
  std::optional<FileRequest> file;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The head is copied, shared pointer included, and left queued while it is served, so the
    // FileLoad outlives a waiting side that lets go meanwhile.
    if (!files_requests_.empty()) file = files_requests_.front();
  }
  // The extra file server is asked only in a round where this loader's own file list was empty.
  if (file) {
    serveFile(*file);
    std::lock_guard<std::mutex> hold(lock_);
    // The head is popped only if it is still the request just served.
    if (!files_requests_.empty() && files_requests_.front().load == file->load)
      files_requests_.pop_front();
    ++served;
  } else if (extraFileServer_ && extraFileServer_()) {
    ++served;
  }
  std::shared_ptr<SoundLoad> sound;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!sound_requests_.empty()) sound = sound_requests_.front();
  }
  if (sound) {
    serveSound(*sound);
    std::lock_guard<std::mutex> hold(lock_);
    if (!sound_requests_.empty() && sound_requests_.front() == sound) sound_requests_.pop_front();
    ++served;
  }
  return served;
}

void LoaderThread::loop() {
  // A round starts at least 1 ms after the end of the one before. The host clock is used
  // here, not the engine's (which may be virtual), so the worker never spins.
  while (running_) {
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace orv
