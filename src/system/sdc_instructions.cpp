#include "system/sdc_instructions.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "files/sdc.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "script/wait_object.h"

namespace orv {

namespace {

// A background encoding. The worker never touches script memory: the source is copied before
// it starts and the container is copied out on the main thread when the wait finishes, after
// the destination is resolved again, so a block freed or moved meanwhile is never written.
class SdcEncodeJob : public WaitObject {
 public:
  SdcEncodeJob(ScriptThread& owner, uint32_t destination, std::vector<uint8_t> source,
               uint32_t seed)
      : WaitObject(owner), destination_(destination), source_(std::move(source)) {
    try {
      worker_ = std::thread([this, seed] { run(seed); });
    } catch (const std::system_error&) {
      raise_script_error(sjisf("エンコーディング用スレッドの作成に失敗しました"), owner);
    }
    engineOf(owner).backgroundJobStarted();
  }
  ~SdcEncodeJob() override {
    worker_.join();
    engineOf(owner_).backgroundJobEnded();
  }

  int poll() override {
    if (!done_.load(std::memory_order_acquire)) return 0;
    if (failedByException_)
      showErrorBox(owner_.machine(), sjisf("SDCエンコーディング中に致命的なエラーが発生した"));
    uint32_t result = 0;
    if (!container_.empty()) {
      // The destination must hold the container; one that does not gives 0.
      const ScriptThread::Span to = owner_.resolve(destination_);
      if (to.p && container_.size() <= to.avail) {
        std::memcpy(to.p, container_.data(), container_.size());
        result = static_cast<uint32_t>(container_.size());
      }
    }
    owner_.push(result);
    return 1;
  }

 private:
  void run(uint32_t seed) {
    try {
      if (std::optional<std::vector<uint8_t>> c = sdcEncode(source_, seed))
        container_ = std::move(*c);
    } catch (const std::bad_alloc&) {
      failedByException_ = true;
    }
    done_.store(true, std::memory_order_release);
  }

  uint32_t destination_;
  std::vector<uint8_t> source_;
  std::vector<uint8_t> container_;  // empty when encoding failed
  bool failedByException_ = false;
  std::atomic<bool> done_{false};
  std::thread worker_;
};

}  // namespace

int op_sdcEncode(ScriptThread& t) {
  const uint32_t length = t.pop();
  const uint32_t source = t.pop();
  const uint32_t destination = t.pop();
  const uint8_t* from = t.access(source, length);
  t.access(destination, 0);  // an address that resolves to nothing is an error now
  std::vector<uint8_t> copy(from, from + length);
  const uint32_t seed = engineOf(t).clock().localTime().millisecond;
  t.installWait(std::make_unique<SdcEncodeJob>(t, destination, std::move(copy), seed));
  return kWaitInstalled;
}

// Decoding never raises: a container that is not SDC, fails its sum or XOR, runs past the end
// of its area or holds more than the destination's area has room for gives 0, as do items
// that reach outside what they may. Only an address that resolves to nothing is an error.
int op_sdcDecode(ScriptThread& t) {
  const uint32_t container = t.pop();
  const uint32_t destination = t.pop();
  // The null address raises the engine's null-pointer error.
  if (container == 0) t.access(container, 0);
  if (destination == 0) t.access(destination, 0);
  const ScriptThread::Span from = t.resolve(container);
  const ScriptThread::Span to = t.resolve(destination);
  std::optional<size_t> n = sdcDecodeInto(std::span<const uint8_t>(from.p, from.avail),
                                          std::span<uint8_t>(to.p, to.avail), nullptr);
  t.push(n ? static_cast<uint32_t>(*n) : 0);
  return kContinue;
}

}  // namespace orv
