// Threads, programs, messages, events, timers, waits and named semaphores.
// Operands are popped top of stack first.

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "engine/main_loop.h"
#include "files/file_lookup.h"
#include "input/input_model.h"
#include "platform/file_system.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/program_image.h"
#include "script/script_thread.h"
#include "script/wait_object.h"
#include "system/thread_ops.h"

namespace orv {

namespace {

// op_unloadprog pushes this in place of ScriptThread::kNoProgram, so scripts see this value rather
// than the thread's own marker.
constexpr uint32_t kNone = 0x80000001u;

// An optional text operand: the null address is "none".
std::optional<std::string> optionalText(ScriptThread& t, uint32_t address) {
  // Only the null address means "none"; any other address must hold a readable zero-terminated
  // string, which is copied.
  if (address == 0) return std::nullopt;
  return std::string(t.string(address));
}

// Raises the script error for an unknown id instead of returning null, so callers always get a
// live thread.
ScriptThread& threadById(ScriptThread& t, uint32_t id) {
  ScriptThread* target = engineOf(t).threads.find(id);
  if (!target) raise_script_error(sjisf("無効なスレッドハンドルが指定されました"), t);
  return *target;
}

// Zero and negative counts are both rejected, and callers check before touching any area.
void checkMessageCount(ScriptThread& t, int32_t count) {
  if (count <= 0)
    raise_script_error(sjisf("無効なスレッドメッセージ数 [ %d ] が指定されました", count), t);
}

// Sizes are compared as 64-bit values, so products cannot wrap past the limit. The message clamps
// to INT32_MAX for %d: 0x40000000 operands give 0x100000000 bytes, reported as 2147483647.
void checkAreaSize(ScriptThread& t, uint64_t bytes) {
  if (bytes > GlobalMemory::kMaxRequest) {
    raise_script_error(
        sjisf("無効なサイズ [ %d ] のメモリ領域を確保しようとしました\nメモリサイズは最大で [ %d "
              "] までしか確保できません",
              static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes),
              static_cast<int32_t>(GlobalMemory::kMaxRequest)),
        t);
  }
}

// Access to count 32-bit values at the address, or the area error.
uint8_t* accessWords(ScriptThread& t, uint32_t address, uint32_t count) {
  // In 64 bits, count 0x40000001 gives 0x100000004 bytes. That is clamped to 0xFFFFFFFF rather
  // than wrapping to 4, so a small area cannot pass the check.
  const uint64_t bytes = uint64_t{count} * 4;
  return t.access(address, bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes));
}

// Gives error messages a printable archive name when none was given.
std::string nameOrNull(const std::optional<std::string>& s) { return s ? *s : "(null)"; }

// Reads a program image for 0x40 and 0x44 through the file lookup into r, which keeps the
// bytes the image points into. A missing or damaged image is the calling thread's error.
ProgramImage readProgram(ScriptThread& t, const std::optional<std::string>& archive,
                         const std::string& program, LookupResult& r) {
  // A background read comes first. Only when that finds nothing and a disc folder is set does the
  // lookup run again with the engine's prompts. raiseLookupFailure then turns that read's failures
  // into errors.
  FileLookup& lookup = fileLookup(engineOf(t));
  r = lookup.readBackground(archive, program, kLoadBufferSize);
  if (r.status == LookupResult::kNotFound && !lookup.discFolder().empty()) {
    r = lookup.readWithLookup(engineOf(t).lookupPrompts(), archive, program, kLoadBufferSize);
    raiseLookupFailure(t.machine(), r);
  }
  if (r.status == LookupResult::kNotFound) {
    raise_script_error(sjisf("指定されたプログラム [ %s : %s ] は存在しません",
                             nameOrNull(archive).c_str(), program.c_str()),
                       t);
  }
  std::optional<ProgramImage> image;
  // Any status other than kFound or kNotFound leaves the image empty, so it is reported as
  // damaged.
  if (r.status == LookupResult::kFound) image = parseProgramImage(r.bytes);
  if (!image) {
    raise_script_error(sjisf("指定されたプログラム [ %s : %s ] は壊れています",
                             nameOrNull(archive).c_str(), program.c_str()),
                       t);
  }
  return *image;
}

// --- Waits ---

class TimerWait : public WaitObject {
 public:
  // The wait pushes nothing; op_waittimer has already pushed its result.
  TimerWait(ScriptThread& owner, uint32_t ms) : WaitObject(owner) { setDeadline(ms); }
  int poll() override {
    processEvents();
    // Ends when the deadline passes or the thread may no longer continue, whichever comes first.
    return deadlinePassed() || !mayContinue() ? 1 : 0;
  }
};

class KeyWait : public WaitObject {
 public:
  // level_ puts the key in the top bits and fills the low 20: key 3 gives 0x3FFFFF. Layers are
  // added only when the switch operand is nonzero.
  KeyWait(ScriptThread& owner, uint32_t key, uint32_t keySwitch, uint32_t timeoutMs)
      : WaitObject(owner), useKeys_(keySwitch != 0), level_((key << 20) + 0xFFFFF) {
    setDeadline(timeoutMs);
    if (useKeys_) {
      engineOf(owner).input.addScriptLayers(level_);
      engineOf(owner).input.actionMask(level_, level_);
    }
  }
  // Removes the layers only when the constructor added them, so the two calls always pair up.
  ~KeyWait() override {
    if (useKeys_) engineOf(owner_).input.removeScriptLayers(level_);
  }
  // Only an event whose first value is 1 cancels; all other events are ignored.
  void handleEvent(uint32_t a, uint32_t, uint32_t) override {
    if (a == 1) cancelled_ = true;
  }
  int poll() override {
    processEvents();
    // Timeout, stop and cancel are tested before the keys. A key pressed in the same poll as the
    // deadline therefore still yields 0.
    if (deadlinePassed() || !mayContinue() || cancelled_) {
      owner_.push(0);
      return 1;
    }
    // Without keys, the wait ends only by timeout, stop or cancel.
    if (!useKeys_) return 0;
    // Any action bit in the mask ends the wait with 1.
    if (engineOf(owner_).input.actionMask(level_, level_) & 0x80002181u) {
      owner_.push(1);
      return 1;
    }
    return 0;
  }

 private:
  bool useKeys_;
  uint32_t level_;
  bool cancelled_ = false;
};

class MessageWatchWait : public WaitObject {
 public:
  MessageWatchWait(ScriptThread& owner, uint32_t message) : WaitObject(owner), message_(message) {
    // The watch is registered under the thread's id and message. The destructor removes it by that
    // same pair, while each poll looks it up by id_.
    id_ = engineOf(owner).shell.watches.add(owner.id(), message);
  }
  ~MessageWatchWait() override { engineOf(owner_).shell.watches.remove(owner_.id(), message_); }
  int poll() override {
    processEvents();
    MessageWatch* w = engineOf(owner_).shell.watches.find(id_);
    if (!w) {
      BoxRequest box;
      box.title = utf8ToCp932("バグ発見！！");
      box.text = utf8ToCp932("検出対象となるWindowsMessageが削除されてしまっている");
      engineOf(owner_).showBox(box);
      return 1;
    }
    // When stopped, two values are pushed, the same count a seen message gives, so the script's
    // stack has the same shape either way.
    if (!mayContinue()) {
      owner_.push(0xFFFFFFFFu);
      owner_.push(0xFFFFFFFFu);
      return 1;
    }
    if (!w->seen) return 0;
    // wParam is pushed first, so lParam ends on top.
    owner_.push(w->wParam);
    owner_.push(w->lParam);
    return 1;
  }

 private:
  uint32_t message_;
  uint64_t id_;
};

class SemaphoreWait : public WaitObject {
 public:
  SemaphoreWait(ScriptThread& owner, std::string name, int32_t priority)
      : WaitObject(owner), name_(std::move(name)) {
    // The thread is queued once, at construction; found_ is false when no semaphore has the name.
    found_ = engineOf(owner).semaphores.enqueue(name_, owner.id(), priority);
  }
  int poll() override {
    processEvents();
    if (!found_) {
      owner_.push(NamedSemaphores::kNoSuchName);
      return 1;
    }
    if (!mayContinue()) {
      owner_.push(0xFFFFFFFFu);
      return 1;
    }
    // Acquisition is retried on every poll until it succeeds, which pushes 0.
    if (!engineOf(owner_).semaphores.tryAcquire(name_, owner_.id())) return 0;
    owner_.push(0);
    return 1;
  }

 private:
  std::string name_;
  bool found_;
};

}  // namespace

// --- Programs and threads ---

int op_loadprog(ScriptThread& t) {
  // The program name is on top of the stack, with the archive below it; a null archive address
  // means none.
  const std::string program(t.string(t.pop()));
  const std::optional<std::string> archive = optionalText(t, t.pop());
  LookupResult r;
  const ProgramImage image = readProgram(t, archive, program, r);
  // r is still in scope here, so the bytes that image.code points into are alive while they are
  // copied.
  const uint32_t offset = t.loadProgram(image.code.data(), image.codeLength, program);
  if (offset == ScriptThread::kProgramTooLarge) {
    raise_script_error(sjisf("コード領域のサイズが不足しているので、プログラム [ %s : %s ] "
                             "を読み込むことができません",
                             nameOrNull(archive).c_str(), program.c_str()),
                       t);
  }
  t.push(offset);
  return kContinue;
}

int op_unloadprog(ScriptThread& t) {
  // A remaining count of 0 means the main program itself was removed, which is an error.
  const uint32_t remaining = t.unloadLastProgram();
  if (remaining == 0) raise_script_error(sjisf("メインプログラムまで削除されてしまいました"), t);
  t.push(remaining == ScriptThread::kNoProgram ? kNone : remaining);
  return kContinue;
}

int op_thread(ScriptThread& t) {
  const uint32_t stackSize = t.pop();
  const uint32_t codeSize = t.pop();
  const uint32_t operands = t.pop();
  const std::string program(t.string(t.pop()));
  const std::optional<std::string> archive = optionalText(t, t.pop());
  // All three sizes are checked before the program is read, so an oversized request fails without
  // any file access.
  checkAreaSize(t, uint64_t{operands} * 4);
  checkAreaSize(t, codeSize);
  checkAreaSize(t, stackSize);
  // Unlike the start-up program, whose problems belong to the root thread, a thread created
  // here reports them in the context of the script that asked for it.
  LookupResult r;
  const ProgramImage image = readProgram(t, archive, program, r);
  // The thread is created before the load. An area that could not be allocated, or code that does
  // not fit, gives the caller's error.
  ScriptThread& made = engineOf(t).threads.create(operands, codeSize, stackSize);
  if (!made.hasAreas() || made.loadProgram(image.code.data(), image.codeLength, program) ==
                              ScriptThread::kProgramTooLarge) {
    raise_script_error(
        sjisf("生成されたスレッドのコード領域のサイズが不足しているので、プログラム [ %s : %s ] "
              "を読み込むことができません",
              nameOrNull(archive).c_str(), program.c_str()),
        t);
  }
  t.push(made.id());
  return kContinue;
}

// Takes no operands; kEndThread ends the calling thread.
int op_endthread(ScriptThread&) { return kEndThread; }

int op_threadid(ScriptThread& t) {
  t.push(t.id());
  return kContinue;
}

int op_threadexists(ScriptThread& t) {
  // Unlike threadById, an unknown id pushes 0 instead of raising.
  t.push(engineOf(t).threads.find(t.pop()) ? 1 : 0);
  return kContinue;
}

// --- Messages and events ---

int op_post(ScriptThread& t) {
  // The value is popped before the id, so an unknown thread raises with both operands already
  // popped.
  const uint32_t value = t.pop();
  threadById(t, t.pop()).postMessage(value);
  return kContinue;
}

int op_receive(ScriptThread& t) {
  const uint32_t dest = t.pop();
  uint32_t v;
  // With no message waiting, 0 is pushed and the destination is never resolved.
  if (!t.receiveMessage(v)) {
    t.push(0);
    return kContinue;
  }
  std::memcpy(t.access(dest, 4), &v, 4);
  t.push(1);
  return kContinue;
}

int op_postarray(ScriptThread& t) {
  const uint32_t array = t.pop();
  const int32_t count = t.popInt();
  // The target is resolved before the count is checked, so an unknown thread raises first. The
  // whole array is then resolved before any message is posted.
  ScriptThread& target = threadById(t, t.pop());
  checkMessageCount(t, count);
  const uint8_t* p = accessWords(t, array, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t v;
    std::memcpy(&v, p + 4 * i, 4);
    target.postMessage(v);
  }
  return kContinue;
}

int op_receivearray(ScriptThread& t) {
  const uint32_t array = t.pop();
  const int32_t count = t.popInt();
  checkMessageCount(t, count);
  const ScriptThread::Span span = t.resolve(array);
  uint32_t taken = 0;
  uint32_t v;
  // Stops at count or when the queue runs dry, pushing the number taken, which may be 0.
  while (taken < static_cast<uint32_t>(count) && t.receiveMessage(v)) {
    // Only the words actually written need to lie in the area.
    uint8_t* p = uint64_t{taken + 1} * 4 <= span.avail && span.p
                     ? span.p + 4 * taken
                     : accessWords(t, array, taken + 1) + 4 * taken;
    std::memcpy(p, &v, 4);
    ++taken;
  }
  t.push(taken);
  return kContinue;
}

int op_event(ScriptThread& t) {
  const uint32_t c = t.pop();
  const uint32_t b = t.pop();
  const uint32_t a = t.pop();
  ScriptThread& target = threadById(t, t.pop());
  t.push(target.deliverEvent(a, b, c) ? 1 : 0);
  return kContinue;
}

// --- Waits and timers ---

int op_waits(ScriptThread& t) {
  engineOf(t).waitsEnabled = t.pop() != 0;
  // Returns kYield, so the thread gives up its turn after setting the switch.
  return kYield;
}

int op_watchmsg(ScriptThread& t) {
  const uint32_t message = t.pop();
  // When it ends, the wait pushes two values.
  t.installWait(std::make_unique<MessageWatchWait>(t, message));
  return kWaitInstalled;
}

int op_settimer(ScriptThread& t) {
  t.setTimer(t.pop());
  return kContinue;
}

int op_addtimer(ScriptThread& t) {
  t.addToTimer(t.pop());
  // Pushes 1 only while time remains after the addition.
  t.push(t.timerRemaining() > 0 ? 1 : 0);
  return kContinue;
}

int op_waittimer(ScriptThread& t) {
  const uint32_t remaining = t.timerRemaining();
  // Pushes 1 and waits out the remaining time. An expired timer pushes 0 with no wait installed;
  // kWaitInstalled is returned in both cases.
  if (remaining > 0) {
    t.push(1);
    t.installWait(std::make_unique<TimerWait>(t, remaining));
  } else {
    t.push(0);
  }
  return kWaitInstalled;
}

int op_waitkey(ScriptThread& t) {
  // The key is on top, then the switch, then the timeout in milliseconds handed to setDeadline.
  const uint32_t key = t.pop();
  const uint32_t keySwitch = t.pop();
  const uint32_t timeout = t.pop();
  t.installWait(std::make_unique<KeyWait>(t, key, keySwitch, timeout));
  return kWaitInstalled;
}

int op_switch(ScriptThread& t) {
  // The main loop reads switchTarget after kSwitch is returned.
  engineOf(t).switchTarget = t.pop();
  return kSwitch;
}

int op_yield(ScriptThread&) { return kYield; }

int op_quit(ScriptThread&) { return kQuit; }

int op_restart(ScriptThread& t) {
  const std::string program(t.string(t.pop()));
  const std::string path(t.string(t.pop()));
  Engine& engine = engineOf(t);
  // Defaults are set first: no data folder and "system.arc". "." and paths that do not exist keep
  // them.
  setEngineDataFolder(engine, std::nullopt);
  engine.startArchive = "system.arc";
  engine.startProgramName = program;
  FileLookup& lookup = fileLookup(engine);
  const PathKind kind = path == "." ? PathKind::Missing : lookup.files().kind(path);
  if (kind == PathKind::Folder) {
    setEngineDataFolder(engine, path.back() == '\\' ? path : path + "\\");
  } else if (kind == PathKind::File) {
    // A file path is split at its last backslash. "C:\\g\\d.arc" gives folder "C:\\g\\" and
    // archive "d.arc"; a bare name replaces only the archive.
    const size_t cut = path.rfind('\\');
    if (cut == std::string::npos) {
      engine.startArchive = path;
    } else {
      setEngineDataFolder(engine, path.substr(0, cut + 1));
      engine.startArchive = path.substr(cut + 1);
    }
  }
  return kRestart;
}

// --- Named semaphores ---

int op_semcreate(ScriptThread& t) {
  const uint32_t capacity = t.pop();
  const std::string name(t.string(t.pop()));
  // Capacity is on top, then the name; 1 is pushed when create succeeds.
  t.push(engineOf(t).semaphores.create(name, capacity) ? 1 : 0);
  return kContinue;
}

int op_semdelete(ScriptThread& t) {
  const std::string name(t.string(t.pop()));
  t.push(engineOf(t).semaphores.remove(name));
  return kContinue;
}

int op_semwait(ScriptThread& t) {
  const int32_t priority = t.popInt();
  std::string name(t.string(t.pop()));
  // Priority is on top; the name is moved into the wait, which queues the thread once.
  t.installWait(std::make_unique<SemaphoreWait>(t, std::move(name), priority));
  return kWaitInstalled;
}

int op_semrelease(ScriptThread& t) {
  const std::string name(t.string(t.pop()));
  // The release is made for the calling thread's id, and its result is pushed unchanged.
  t.push(engineOf(t).semaphores.release(name, t.id()));
  return kContinue;
}

int op_semadmit(ScriptThread& t) {
  const int32_t priority = t.popInt();
  const std::string name(t.string(t.pop()));
  t.push(engineOf(t).semaphores.admission(name, priority));
  return kContinue;
}

}  // namespace orv
