#include "base/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace orv {
namespace {

// How long a thread waits by spinning, before it sleeps, for the next job (a worker) or for the
// workers to end their last chunks (the caller). Waking a sleeping thread takes tens to hundreds
// of microseconds on some systems, as long as a whole chunk; routines called one after another
// thus find their workers awake.
constexpr std::chrono::microseconds kSpin{200};

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins until done() holds or the spin time has passed.
template <typename Done>
void spinUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (uint32_t i = 1; !done(); ++i) {
    spinPause();
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return;
  }
}

int32_t defaultWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? static_cast<int32_t>(std::min(cores, 8u)) - 1 : 0;
}

// The resident workers. One job runs at a time; a worker joins a job when it wakes to a new
// generation, and the caller waits until no worker is inside a job both before it posts the
// next one and before it returns, so no worker ever sees another job's chunks.
class RowWorkers {
 public:
  static RowWorkers& shared() {
    static RowWorkers workers;
    return workers;
  }

  ~RowWorkers() { stopThreads(); }

  int32_t count() const { return wanted_.load(std::memory_order_relaxed); }

  void setCount(int32_t count) {
    std::lock_guard<std::mutex> job(jobMutex_);
    count = std::clamp(count, 0, 63);
    // Workers asleep stay for a later count; beyond a new count other than 0 they would take
    // chunks too, so they end.
    if (count != 0 && count < static_cast<int32_t>(threads_.size())) stopThreads();
    wanted_.store(count, std::memory_order_relaxed);
  }

  void run(int32_t count, int32_t chunk, const std::function<void(int32_t, int32_t)>& body) {
    std::unique_lock<std::mutex> job(jobMutex_, std::try_to_lock);
    if (!job.owns_lock() || wanted_.load(std::memory_order_relaxed) == 0) {
      body(0, count);
      return;
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, [&] { return inside_ == 0; });
      while (static_cast<int32_t>(threads_.size()) < wanted_.load(std::memory_order_relaxed)) {
        try {
          threads_.emplace_back([this, seen = generation_] { work(seen); });
        } catch (const std::system_error&) {
          // No more threads to be had: go on with those there are.
          wanted_.store(static_cast<int32_t>(threads_.size()), std::memory_order_relaxed);
        }
        callerCpu_ = -1;
      }
      keepOffCaller();
      body_ = &body;
      count_ = count;
      chunk_ = chunk;
      next_.store(0, std::memory_order_relaxed);
      posted_.store(++generation_, std::memory_order_release);
    }
    wake_.notify_all();
    std::exception_ptr failure = takeChunks(body, count, chunk);
    spinUntil([&] { return inside_.load(std::memory_order_acquire) == 0; });
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return inside_ == 0; });
    body_ = nullptr;
    // The body and what it refers to live until here, even when a chunk failed.
    if (!failure) std::swap(failure, failure_);
    failure_ = nullptr;
    if (failure) std::rethrow_exception(failure);
  }

 private:
  RowWorkers() : wanted_(defaultWorkers()) {}

  // Takes chunks until none is left. A chunk that throws ends the taking for every thread; its
  // exception is given back.
  std::exception_ptr takeChunks(const std::function<void(int32_t, int32_t)>& body, int32_t count,
                                int32_t chunk) {
    for (;;) {
      const int64_t begin = next_.fetch_add(1, std::memory_order_relaxed) * chunk;
      if (begin >= count) return nullptr;
      try {
        body(static_cast<int32_t>(begin),
             static_cast<int32_t>(std::min<int64_t>(begin + chunk, count)));
      } catch (...) {
        next_.store(count, std::memory_order_relaxed);
        return std::current_exception();
      }
    }
  }

  // Keeps the workers off the processor the caller runs on. A worker woken from sleep is
  // otherwise often put beside the thread that woke it, where it waits for that thread while
  // another processor idles (so the scheduler does where it sees no cache the two share), and
  // the caller then does every chunk.
  void keepOffCaller() {
#if defined(__linux__)
    const int cpu = sched_getcpu();
    if (cpu < 0 || cpu == callerCpu_) return;
    callerCpu_ = cpu;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
    CPU_CLR(cpu, &allowed);
    for (std::thread& t : threads_)
      pthread_setaffinity_np(t.native_handle(), sizeof allowed, &allowed);
#endif
  }

  void work(uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!stopping_ && generation_ == seen) {
        lock.unlock();
        spinUntil([&] { return posted_.load(std::memory_order_acquire) != seen; });
        lock.lock();
      }
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (!body_) continue;  // woke after the job ended
      const std::function<void(int32_t, int32_t)>& body = *body_;
      const int32_t count = count_, chunk = chunk_;
      ++inside_;
      lock.unlock();
      const std::exception_ptr failure = takeChunks(body, count, chunk);
      lock.lock();
      if (failure && !failure_) failure_ = failure;
      if (--inside_ == 0) idle_.notify_all();
    }
  }

  void stopThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      posted_.store(~generation_, std::memory_order_release);  // ends the spinning
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }

  std::mutex jobMutex_;  // held by the caller of the running job
  std::atomic<int32_t> wanted_;
  std::vector<std::thread> threads_;
  int callerCpu_ = -1;  // the processor the workers were last kept off

  std::mutex mutex_;  // guards what follows but next_
  std::condition_variable wake_, idle_;
  uint64_t generation_ = 0;
  bool stopping_ = false;
  // Workers taking chunks of the current job; changed under the mutex, read by a spinning caller.
  std::atomic<int32_t> inside_{0};
  std::atomic<uint64_t> posted_{0};  // generation_, for spinning workers to read
  const std::function<void(int32_t, int32_t)>* body_ = nullptr;
  int32_t count_ = 0, chunk_ = 1;
  std::exception_ptr failure_;    // the first a worker's chunk threw
  std::atomic<int64_t> next_{0};  // the next chunk to take
};

}  // namespace

void parallelRows(int32_t count, int32_t minRows,
                  const std::function<void(int32_t begin, int32_t end)>& body) {
  if (count <= 0) return;
  const int32_t chunk = std::max(minRows, 1);
  if (count <= chunk) {
    body(0, count);
    return;
  }
  RowWorkers::shared().run(count, chunk, body);
}

int32_t rowWorkers() { return RowWorkers::shared().count(); }
void setRowWorkers(int32_t count) { RowWorkers::shared().setCount(count); }

}  // namespace orv
