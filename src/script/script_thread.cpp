/*
 * Addresses carry an area tag in the top byte and an offset in the low 24 bits; resolve turns them
 * into a pointer and the bytes left, and accessSlow and string add their own checks. Programs are
 * appended to the code area and unloaded newest first. Bit 0 of flags_ is set while a wait object
 * is installed and cleared when pollWait ends or throws.
 */
#include "script/script_thread.h"

#include "base/text_encoding.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/machine.h"
#include "script/wait_object.h"

namespace orv {

ScriptThread::ScriptThread(Machine& machine, uint32_t id, uint32_t operandCapacity,
                           uint32_t codeSize, uint32_t stackSize)
    : machine_(&machine), id_(id) {
  // All three sizes must be non-zero; otherwise the thread gets no areas here.
  if (operandCapacity && codeSize && stackSize) {
    // Areas are zeroed so runs are reproducible.
    opsStore_.reset(new uint32_t[operandCapacity]());
    codeStore_.reset(new uint8_t[codeSize]());
    stackStore_.reset(new uint8_t[stackSize]());
    heap_ = std::make_unique<LocalHeap>();
    ops_ = opsStore_.get();
    opCapacity_ = operandCapacity;
    code_ = codeStore_.get();
    codeSize_ = codeSize;
    stack_ = stackStore_.get();
    stackSize_ = stackSize;
    areasOwned_ = true;
  }
}

ScriptThread::~ScriptThread() = default;

void ScriptThread::fetchOverrun() {
  // start_ is the IP the instruction began at, so the message names the instruction rather than
  // the byte where the fetch ran out.
  raise_script_error(sjisf("IP [ $%X ] からの命令がコード領域の終わりを越えています", start_),
                     *this);
}

bool ScriptThread::fetchBlock(uint8_t* dest, uint32_t n) {
  // Subtracting avoids overflow in ip_ + n, given ip_ <= codeSize_.
  if (codeSize_ - ip_ < n) return false;
  // The destination may lie in the code area, over the block itself: the bytes land as they
  // stood in the code stream before the copy.
  std::memmove(dest, code_ + ip_, n);
  ip_ += n;
  return true;
}

ScriptThread::Span ScriptThread::resolve(uint32_t address) {
  // Address 0 resolves to nothing without raising; accessSlow and string raise their own NULL
  // message first.
  if (address == 0) return {nullptr, 0};
  const uint32_t tag = address >> 24;
  const uint32_t off = address & 0xFFFFFF;
  uint8_t* base = nullptr;
  uint64_t size = 0;
  if (tag == kTagGlobal) {
    base = machine_->memory.area();
    size = machine_->memory.areaSize();
  } else if (tag == kTagStack) {
    base = stack_;
    size = stackSize_;
  } else if (tag == kTagCode) {
    base = code_;
    size = codeSize_;
  } else if (tag == kTagLocal) {
    // Without a local heap the size stays 0, so the end check below rejects any offset.
    if (heap_) {
      base = heap_->block();
      size = heap_->capacity();
    }
  } else if (tag >= kTagFirstBlock && tag <= kTagLastBlock &&
             machine_->memory.hasBlock(tag - kTagFirstBlock)) {
    base = machine_->memory.block(tag - kTagFirstBlock);
    size = machine_->memory.blockSize(tag - kTagFirstBlock);
  } else if (tag < kTagFirstBlock) {
    raise_script_error(sjisf("指定されたポインタ [ $%.8X ] は無効な領域を示しています", address),
                       *this);
  } else {
    raise_script_error(sjisf("無効なポインタ [ $%.8X ] にアクセスしようとしました", address),
                       *this);
  }
  // The offset must lie strictly inside the area: off == size fails even when nothing would be
  // read.
  if (off >= size) {
    raise_script_error(sjisf("ポインタ [ $%.8X ] は領域の終わり（サイズ $%llX）を越えています",
                             address, static_cast<unsigned long long>(size)),
                       *this);
  }
  uint64_t avail = size - off;
  // With a stack of 0x20000 and offset 0x1FFF0, avail is 16.
  return {base + off, static_cast<uint32_t>(avail > 0xFFFFFFFFu ? 0xFFFFFFFFu : avail)};
}

uint8_t* ScriptThread::accessSlow(uint32_t address, uint32_t len) {
  if (address == 0) raise_script_error(sjisf("NULLポインタにアクセスしようとしました"), *this);
  Span s = resolve(address);
  if (len > s.avail) {
    raise_script_error(
        sjisf("ポインタ [ $%.8X ] から %u バイトの範囲が領域の終わりを越えています", address, len),
        *this);
  }
  return s.p;
}

std::string_view ScriptThread::string(uint32_t address) {
  if (address == 0) raise_script_error(sjisf("NULLポインタにアクセスしようとしました"), *this);
  Span s = resolve(address);
  // The terminator must lie within the resolved area; the view excludes it.
  const void* end = std::memchr(s.p, 0, s.avail);
  if (!end) {
    raise_script_error(
        sjisf("ポインタ [ $%.8X ] の文字列が領域の終わりまでに終わっていません", address), *this);
  }
  return std::string_view(reinterpret_cast<const char*>(s.p),
                          static_cast<const uint8_t*>(end) - s.p);
}

uint32_t ScriptThread::loadProgram(const uint8_t* code, uint32_t codeLength,
                                   const std::string& name) {
  // A program too large for the code area changes nothing.
  if (uint64_t{codeUsed_} + codeLength > codeSize_) return kProgramTooLarge;
  // The newest program sits at the front, so unloadLastProgram removes programs in reverse load
  // order.
  programs_.push_front({name, codeLength, codeUsed_});
  if (codeLength) std::memcpy(code_ + codeUsed_, code, codeLength);
  uint32_t offset = codeUsed_;
  codeUsed_ += codeLength;
  return offset;
}

uint32_t ScriptThread::unloadLastProgram() {
  if (programs_.empty()) return kNoProgram;
  // Only the used mark shrinks; the bytes stay in the code area until overwritten.
  codeUsed_ -= programs_.front().length;
  programs_.pop_front();
  return static_cast<uint32_t>(programs_.size());
}

void ScriptThread::installWait(std::unique_ptr<WaitObject> wait) {
  wait_ = std::move(wait);
  // Any previous wait object is replaced.
  flags_ |= 1;
}

int ScriptThread::pollWait() {
  if (!wait_) return -1;
  int r;
  try {
    r = wait_->poll();
  } catch (...) {
    // A poll that raised (a script error) has failed: it must not be polled again.
    wait_.reset();
    flags_ &= ~1u;
    throw;
  }
  // Results 1 and -1 end the wait; other results leave it installed for the next poll.
  if (r == 1 || r == -1) {
    wait_.reset();
    flags_ &= ~1u;
  }
  return r;
}

bool ScriptThread::deliverEvent(uint32_t a, uint32_t b, uint32_t c) {
  if (!wait_) return false;
  wait_->queueEvent(a, b, c);
  return true;
}

void ScriptThread::setTimer(uint32_t ms) { timer_ = machine_->clock().nowMs() + ms; }

uint32_t ScriptThread::timerRemaining() const {
  // Read as signed, a deadline passed by up to about 24 days yields 0 rather than a huge value.
  int32_t d = static_cast<int32_t>(timer_ - machine_->clock().nowMs());
  return d > 0 ? static_cast<uint32_t>(d) : 0;
}

bool ScriptThread::receiveMessage(uint32_t& v) {
  // Messages leave in arrival order; on false, v is left unchanged.
  if (messages_.empty()) return false;
  v = messages_.front();
  messages_.pop_front();
  return true;
}

}  // namespace orv
