#pragma once
// One strand of script execution: ring operand stack, code area with stacked programs, stack
// area, local heap, pending wait, timer and message queue.
//
// Invariants: ip_ <= codeSize_ and sp_ <= stackSize_ whenever an instruction starts; every
// pointer handed out by access() covers the requested length inside its area.

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "script/local_heap.h"

namespace orv {

class Machine;
class WaitObject;

struct LoadedProgram {
  std::string name;  // Shift-JIS, as given when loading
  uint32_t length;
  uint32_t offset;
};

// Area tags of script addresses.
enum : uint32_t {
  kTagGlobal = 0x00,
  kTagStack = 0x10,
  kTagCode = 0x11,
  kTagLocal = 0x12,
  kTagFirstBlock = 0x40,
  kTagLastBlock = 0x7F,
};

class ScriptThread {
 public:
  static constexpr uint32_t kProgramTooLarge = 0x80000000u;
  static constexpr uint32_t kNoProgram = 0x80000001u;

  // Sizes of 0 anywhere build a thread without areas (the root of the thread list). Sizes must
  // already be checked by the caller (each area at most 16 MiB).
  ScriptThread(Machine& machine, uint32_t id, uint32_t operandCapacity, uint32_t codeSize,
               uint32_t stackSize);
  ~ScriptThread();
  ScriptThread(const ScriptThread&) = delete;
  ScriptThread& operator=(const ScriptThread&) = delete;

  Machine& machine() const { return *machine_; }
  uint32_t id() const { return id_; }
  bool hasAreas() const { return areasOwned_; }

  // Operand stack: a ring without overflow or underflow.
  void push(uint32_t v) {
    ops_[opIndex_] = v;
    if (++opIndex_ == opCapacity_) opIndex_ = 0;
  }
  uint32_t pop() {
    if (opIndex_ == 0) opIndex_ = opCapacity_;
    return ops_[--opIndex_];
  }
  int32_t popInt() { return static_cast<int32_t>(pop()); }
  uint32_t operandIndex() const { return opIndex_; }
  uint32_t operandCapacity() const { return opCapacity_; }
  uint32_t operandSlot(uint32_t i) const { return ops_[i]; }

  // Code-stream fetches. Running past the end of the code area is a script error.
  uint8_t fetchByte() {
    if (ip_ >= codeSize_) fetchOverrun();
    return code_[ip_++];
  }
  uint16_t fetchHalf() {
    if (codeSize_ - ip_ < 2) fetchOverrun();
    uint16_t v;
    std::memcpy(&v, code_ + ip_, 2);
    ip_ += 2;
    return v;
  }
  uint32_t fetchWord() {
    if (codeSize_ - ip_ < 4) fetchOverrun();
    uint32_t v;
    std::memcpy(&v, code_ + ip_, 4);
    ip_ += 4;
    return v;
  }
  // Copies n bytes from the code stream; false (copying nothing, IP unchanged) when fewer
  // than n bytes remain. The destination may overlap the bytes it copies.
  bool fetchBlock(uint8_t* dest, uint32_t n);
  // Starts the next instruction: records its start and returns its opcode byte.
  uint8_t fetchOpcode() {
    start_ = ip_;
    if (ip_ >= codeSize_) fetchOverrun();
    return code_[ip_++];
  }

  uint32_t ip() const { return ip_; }
  uint32_t instructionStart() const { return start_; }
  // Sets both the instruction start and IP; the caller checks the range.
  void setIp(uint32_t target) { start_ = ip_ = target; }
  uint32_t sp() const { return sp_; }
  void setSp(uint32_t sp) { sp_ = sp; }

  // Stack area pushes and pops; callers check room first.
  void pushStack(uint32_t v) {
    std::memcpy(stack_ + sp_, &v, 4);
    sp_ += 4;
  }
  uint32_t popStack() {
    sp_ -= 4;
    uint32_t v;
    std::memcpy(&v, stack_ + sp_, 4);
    return v;
  }

  uint32_t codeSize() const { return codeSize_; }
  uint32_t stackSize() const { return stackSize_; }
  const uint8_t* code() const { return code_; }
  uint8_t* codeMutable() { return code_; }
  uint8_t* stackArea() { return stack_; }
  LocalHeap* localHeap() { return heap_.get(); }

  // Resolves a script address for an access of len bytes: the pointer covers all of them
  // inside the area. The null address, an unknown tag, a missing block or a range that runs
  // past the area end raise a script error.
  uint8_t* access(uint32_t address, uint32_t len) {
    if ((address >> 24) == kTagStack) {
      uint32_t off = address & 0xFFFFFF;
      if (uint64_t{off} + len <= stackSize_) return stack_ + off;
    }
    return accessSlow(address, len);
  }
  uint8_t* popAccess(uint32_t len) { return access(pop(), len); }

  // A resolved address together with the bytes that remain in its area; pointer null for the
  // null address.
  struct Span {
    uint8_t* p;
    uint32_t avail;
  };
  Span resolve(uint32_t address);
  // A zero-terminated string at the address; the string must end inside its area. Returns a
  // view without the terminator.
  std::string_view string(uint32_t address);

  // Programs stacked in the code area, newest first.
  uint32_t loadProgram(const uint8_t* code, uint32_t codeLength, const std::string& name);
  uint32_t unloadLastProgram();
  const std::deque<LoadedProgram>& programs() const { return programs_; }
  uint32_t codeUsed() const { return codeUsed_; }

  // Wait, timer, messages.
  uint32_t flags() const { return flags_; }
  bool waiting() const { return (flags_ & 1) != 0; }
  void installWait(std::unique_ptr<WaitObject> wait);
  int pollWait();
  bool deliverEvent(uint32_t a, uint32_t b, uint32_t c);
  WaitObject* wait() { return wait_.get(); }
  void setTimer(uint32_t ms);
  void addToTimer(uint32_t ms) { timer_ += ms; }
  uint32_t timerRemaining() const;
  uint32_t timer() const { return timer_; }
  void postMessage(uint32_t v) { messages_.push_back(v); }
  bool receiveMessage(uint32_t& v);

  ScriptThread* next = nullptr;  // owned by the thread list

 private:
  // The run loop keeps IP, SP and the operand index in registers between table calls.
  friend int runInstructions(ScriptThread& thread, uint32_t limit);

  [[noreturn]] void fetchOverrun();
  uint8_t* accessSlow(uint32_t address, uint32_t len);

  // Hot fields first.
  uint32_t* ops_ = nullptr;
  uint32_t opIndex_ = 0;
  uint32_t opCapacity_ = 0;
  uint8_t* code_ = nullptr;
  uint32_t codeSize_ = 0;
  uint32_t ip_ = 0;
  uint32_t start_ = 0;
  uint32_t sp_ = 0;
  uint8_t* stack_ = nullptr;
  uint32_t stackSize_ = 0;
  Machine* machine_;

  uint32_t id_;
  uint32_t flags_ = 0;
  bool areasOwned_ = false;
  std::unique_ptr<uint32_t[]> opsStore_;
  std::unique_ptr<uint8_t[]> codeStore_;
  std::unique_ptr<uint8_t[]> stackStore_;
  std::unique_ptr<LocalHeap> heap_;
  std::deque<LoadedProgram> programs_;
  uint32_t codeUsed_ = 0;
  std::unique_ptr<WaitObject> wait_;
  uint32_t timer_ = 0;
  std::deque<uint32_t> messages_;
};

}  // namespace orv
