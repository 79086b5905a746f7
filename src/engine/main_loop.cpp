/*
 * Drives the script machine frame by frame: run() starts the start program, runs frames while any
 * script thread exists, and starts over when a restart was asked for. Each frame gives every
 * thread one turn, then runs the central steps, the message pump and pacing, in that order. The
 * engine's run flag, restart flag and thread list are the state shared with the instructions. A
 * failure anywhere clears the run flag and sets haltedByError_.
 */
#include "engine/main_loop.h"

#include <iterator>
#include <optional>
#include <vector>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "files/file_lookup.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/program_image.h"
#include "script/script_thread.h"
#include "sound/sound_control.h"

namespace orv {

// The plain lookup runs first. The prompting lookup runs only when that finds nothing and a disc
// folder is set. The image passed on is absent for not found, an empty span for any other failed
// status, and the read bytes when found, so startProgram tells the three cases apart by that
// alone.
ScriptThread& startProgramThread(Engine& engine, const std::optional<std::string>& archive,
                                 const std::string& program, uint32_t operandCapacity,
                                 uint32_t codeSize, uint32_t stackSize) {
  FileLookup& lookup = fileLookup(engine);
  LookupResult r = lookup.readBackground(archive, program, kLoadBufferSize);
  // Only the disc search asks the player; without a disc the missing program is reported in
  // the program's own words.
  if (r.status == LookupResult::kNotFound && !lookup.discFolder().empty()) {
    r = lookup.readWithLookup(engine.lookupPrompts(), archive, program, kLoadBufferSize);
    raiseLookupFailure(engine, r);
  }
  std::optional<std::span<const uint8_t>> image;
  static const uint8_t kDamaged[1] = {0};
  if (r.status == LookupResult::kFound) {
    image = std::span<const uint8_t>(r.bytes);
  } else if (r.status != LookupResult::kNotFound) {
    image = std::span<const uint8_t>(kDamaged, 0);  // refused as damaged
  }
  return startProgram(engine, image, archive ? *archive : "(null)", program, operandCapacity,
                      codeSize, stackSize);
}

// Examples with deadline 1004: now 1001 gives ahead 3, so four such frames in a row return 0 and
// the fifth sleeps 3 ms. Now 1030 is 26 ms late and sleeps 26 / 10 = 2 ms. Now 1200 sleeps the cap
// of 8 ms. Now 1004 or 1005 gives 0 and sleeps the minimum of 1 ms. Only pace() clears catchUp,
// after a sleep.
uint32_t Pacing::sleepFor(uint32_t now) {
  const int32_t ahead = static_cast<int32_t>(deadline - now);
  if (ahead > 0) {
    if (catchUp < kCatchUpFrames) {
      ++catchUp;
      return 0;
    }
    // A deadline further ahead than one frame can only come from the clock wrapping or from
    // the first frame's deadline 0; never sleep more than a frame for it.
    return ahead > static_cast<int32_t>(kFrameMs) ? kFrameMs : static_cast<uint32_t>(ahead);
  }
  uint32_t q = (now - deadline) / 10;
  if (q > kMaxLateSleepMs) q = kMaxLateSleepMs;
  return q == 0 ? 1 : q;
}

MainLoop::MainLoop(Engine& engine) : engine_(engine) {}

// A start that fails on the first pass reports kStartFailed. A failed restart ends as a halt.
// frames_ is never reset, so it counts across restarts.
LoopEnd MainLoop::run() {
  bool first = true;
  engine_.restartFlag = true;
  while (engine_.restartFlag) {
    if (!start()) {
      if (first) return LoopEnd::kStartFailed;
      haltedByError_ = true;
      return LoopEnd::kEnded;
    }
    first = false;
    while (!engine_.threads.empty()) {
      if (engine_.host && !engine_.host->beginFrame(frames_)) return LoopEnd::kFrameLimit;
      frame();
    }
  }
  return LoopEnd::kEnded;
}

// The restart flag is cleared before anything runs, so only a restart asked for during this run
// brings run() back here. Pacing starts over with deadline 0.
bool MainLoop::start() {
  engine_.restartFlag = false;
  resetEngineState(engine_);
  try {
    startProgramThread(engine_, engine_.startArchive, engine_.startProgramName);
  } catch (const ScriptAbort&) {
    return false;
  }
  engine_.runFlag = true;
  pacing_ = Pacing{};
  return true;
}

void MainLoop::frame() {
  threadPass();
  centralSteps();
  pumpMessages();
  pace();
  if (!engine_.runFlag && engine_.backgroundJobs.load(std::memory_order_relaxed) == 0)
    engine_.threads.removeAll();
  ++frames_;
}

// A waiting thread whose poll returns 0 is passed over, -1 halts the machine, and any other value
// lets it run this turn. kEndThread starts the pass again at the first thread, so earlier threads
// get a further turn in the same pass.
ScriptThread* MainLoop::runThread(ScriptThread* t) {
  if (t->waiting()) {
    const int r = t->pollWait();
    if (r == 0) return t->next;
    if (r == -1) {
      engine_.runFlag = false;
      haltedByError_ = true;
      return t->next;
    }
  }
  if (!engine_.runFlag) return t->next;
  switch (runInstructions(*t, kInstructionsPerTurn)) {
    case kSwitch: return engine_.threads.find(engine_.switchTarget);
    case kEndThread: engine_.threads.remove(*t); return engine_.threads.first();
    case kRestart:
      engine_.restartFlag = true;
      engine_.runFlag = false;
      return t->next;
    case kQuit: engine_.runFlag = false; return t->next;
    default: return t->next;  // continue (the turn's cap ran out), yield, wait, unknown
  }
}

void MainLoop::threadPass() {
  ScriptThread* current = nullptr;
  try {
    for (ScriptThread* t = engine_.threads.first(); t;) {
      current = t;
      t = runThread(t);
    }
  } catch (const ScriptAbort&) {
    engine_.runFlag = false;
    haltedByError_ = true;
  } catch (...) {
    // Anything but the abort signal: a fault of the engine, not of the script.
    std::string text;
    format_thread_context(text, sjisf("何らかの問題が発生しました"),
                          current ? *current : engine_.threads.root());
    noticeBox(text);
  }
}

void MainLoop::noticeBox(const std::string& sjisText) {
  engine_.runFlag = false;
  haltedByError_ = true;
  BoxRequest box;
  box.title = utf8ToCp932("通知");
  box.text = sjisText;
  box.icon = BoxIcon::Information;
  box.systemModal = true;
  engine_.showBox(box);
}

// Each step has its own handler, so a failing step halts the machine but the later steps of the
// frame still run; the box names the failing step's index.
void MainLoop::centralSteps() {
  const std::span<const CentralStep> steps = orv::centralSteps();
  for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
    try {
      steps[step](engine_);
    } catch (const ScriptAbort&) {
      engine_.runFlag = false;
      haltedByError_ = true;
    } catch (...) {
      noticeBox(sjisf("中央管理処理 [ %d ] の処理中に何らかの問題が発生しました", step));
    }
  }
}

void MainLoop::pumpMessages() {
  // The sound library's fade timer is a window timer: it runs with the messages.
  engine_.sound->frameStep();
  if (!engine_.host) return;
  try {
    while (engine_.host->pumpOneMessage()) {
    }
  } catch (const QuitMessage&) {
    engine_.runFlag = false;
  } catch (const ScriptAbort&) {
    engine_.runFlag = false;
    haltedByError_ = true;
  } catch (...) {
    uint32_t m = 0, w = 0, l = 0;
    engine_.host->lastMessage(m, w, l);
    noticeBox(
        sjisf("WindowsMessageの処理中に何らかの問題が発生しました\n\nmessage : 0x%.4X , "
              "wParam : 0x%.8X , lParam : 0x%.8X",
              m, w, l));
  }
}

void MainLoop::pace() {
  Clock& clock = engine_.clock();
  const uint32_t ms = pacing_.sleepFor(clock.nowMs());
  if (ms == 0) return;
  clock.sleepMs(ms);
  pacing_.deadline = clock.nowMs() + Pacing::kFrameMs;
  pacing_.catchUp = 0;
}

}  // namespace orv
