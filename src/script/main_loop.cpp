/*
 * Runs the engine's main loop. Each start resets engine state in a fixed order and loads the start
 * program as the first thread, and frames then repeat until no thread is left; a restart request
 * repeats the start. A frame runs one pass over the threads, the central steps, the host's message
 * pump and pacing. A ScriptAbort halts the machine with the error flag set, and any other
 * exception shows a notice box and halts too.
 */
#include "script/main_loop.h"

#include <iterator>
#include <optional>
#include <vector>

#include "display/cursor_sprite.h"
#include "display/display_manager.h"
#include "files/file_lookup.h"
#include "platform/clock.h"
#include "script/engine.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/message_box.h"
#include "script/program_image.h"
#include "script/script_thread.h"
#include "script/text_encoding.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// Reset table. Rows whose subsystem is not built yet are empty calls under the row's name, so
// the order stays visible; each owner fills its row in.

namespace {

void resetNamedSemaphores(Engine& e) { e.semaphores.clear(); }
void resetCloseBehaviour(Engine& e) { e.shell.closeDirectly = true; }
void resetScreenModeKeys(Engine& e) { e.surface.setModeKeysOn(false); }
void resetPresentationSwitch(Engine& e) { e.surface.setPresentationOn(true); }
void resetDisplayRefreshRate(Engine& e) { e.surface.setFrameRate(250); }
void resetSoundChannelVolumes(Engine&) {}
void resetSoundDataTable(Engine&) {}
void resetGlobalBlocks(Engine& e) { e.memory.releaseAllBlocks(); }
void resetFirstObjectListAndDrag(Engine&) {}
void resetSecondObjectList(Engine&) {}
void resetWheelScrolling(Engine&) {}
void resetClickRegions(Engine& e) { e.display->resetClickRegions(); }
void resetInputLayers(Engine& e) {
  e.input.resetLayers();
  // The objects the cursor sprite could follow are about to go.
  if (e.input.cursorSprite.handle != 0) {
    e.input.cursorSprite = CursorSprite{};
    e.setCursorVisible(true);
  }
}
void resetMessageWatches(Engine& e) { e.shell.watches.clear(); }
void resetEventQueue(Engine& e) { e.shell.events.clear(); }
void resetKeyTable(Engine& e) { e.shell.keys.clearAll(); }
void resetRightButtonMode(Engine& e) { e.shell.rightButtonMode = 0; }
void resetProcedureList(Engine&) {}
void resetDisplayObjectsAndBitmaps(Engine& e) {
  e.display->resetObjects();
  e.bitmaps.deleteAll();
}
void resetMatteColour(Engine& e) { e.bitmaps.setMatteColour(0); }
void resetSaveProtection(Engine&) {}
void resetInputSwitches(Engine& e) { e.input.resetSwitches(); }
void resetMessageHistory(Engine&) {}
void resetKeyedStringLists(Engine&) {}
void resetKeyedRecordTables(Engine&) {}
void resetParticleRenderList(Engine&) {}
// Without a file lookup both folder resets are skipped.
void resetSubfolderSearch(Engine& e) {
  if (e.files) e.files->setSubfolderSearch(true);
}
void resetSubfolderList(Engine& e) {
  if (e.files) e.files->resetSubfolders();
}
void resetWindowText(Engine&) {}
void resetFileDropping(Engine& e) { e.shell.setAcceptDrops(false); }
void resetWaitsEnabled(Engine& e) { e.waitsEnabled = true; }
void resetRepaintSwitches(Engine& e) { e.display->resetRepaintSwitches(); }

}  // namespace

// Called from every start and restart before the start program loads, so each run begins from
// these defaults; the global blocks are released but the global area is kept.
void resetEngineState(Engine& e) {
  resetNamedSemaphores(e);           // 1
  resetCloseBehaviour(e);            // 2
  resetScreenModeKeys(e);            // 3
  resetPresentationSwitch(e);        // 4
  resetDisplayRefreshRate(e);        // 5
  resetSoundChannelVolumes(e);       // 6
  resetSoundDataTable(e);            // 7
  resetGlobalBlocks(e);              // 8
  resetFirstObjectListAndDrag(e);    // 9
  resetSecondObjectList(e);          // 10
  resetWheelScrolling(e);            // 11
  resetClickRegions(e);              // 12
  resetInputLayers(e);               // 13
  resetMessageWatches(e);            // 14
  resetEventQueue(e);                // 15
  resetKeyTable(e);                  // 16
  resetRightButtonMode(e);           // 17
  resetProcedureList(e);             // 18: before the display objects they are attached to
  resetDisplayObjectsAndBitmaps(e);  // 19
  resetMatteColour(e);               // 20
  resetSaveProtection(e);            // 21
  resetInputSwitches(e);             // 22
  resetMessageHistory(e);            // 23
  resetKeyedStringLists(e);          // 24
  resetKeyedRecordTables(e);         // 25
  resetParticleRenderList(e);        // 26
  resetSubfolderSearch(e);           // 27
  resetSubfolderList(e);             // 28
  resetWindowText(e);                // 29
  resetFileDropping(e);              // 30
  resetWaitsEnabled(e);              // 31
  resetRepaintSwitches(e);           // 32
}

// ---------------------------------------------------------------------------------------------
// Central steps, in frame order. Each owner fills its step in.

namespace {

void particleSimulation(Engine&) {}
void particleAutoRendering(Engine&) {}
void cooperatingProcedures(Engine&) {}
void clickRegions(Engine& e) { e.display->updateClickRegions(); }
void automaticCursorMove(Engine& e) { e.input.cursorMoveStep(); }
void cursorSprite(Engine& e) { cursorSpriteStep(e); }
void knobDragging(Engine&) {}
// Presses nothing took during the frame are dropped while no layer above the base exists.
void discardUntakenActions(Engine& e) { e.input.actionMask(1, 1); }
void screenRefresh(Engine& e) { e.surface.refreshStep(); }

using CentralStep = void (*)(Engine&);
// The steps run in this order each frame; the failure notice names a step by its index here.
constexpr CentralStep kCentralSteps[] = {
    &particleSimulation,     // 0
    &particleAutoRendering,  // 1
    &cooperatingProcedures,  // 2
    &clickRegions,           // 3
    &automaticCursorMove,    // 4
    &cursorSprite,           // 5
    &knobDragging,           // 6
    &discardUntakenActions,  // 7
    &screenRefresh,          // 8
};

}  // namespace

// ---------------------------------------------------------------------------------------------

ScriptThread& startProgramThread(Engine& engine, const std::optional<std::string>& archive,
                                 const std::string& program, uint32_t operandCapacity,
                                 uint32_t codeSize, uint32_t stackSize) {
  FileLookup& lookup = fileLookup(engine);
  LookupResult r = lookup.readBackground(archive, program, kLoadBufferSize);
  // Only the disc search asks the player; without a disc the missing program is reported in
  // the program's own words.
  if (r.status == LookupResult::kNotFound && !lookup.discFolder().empty())
    r = lookup.readWithLookup(engine, archive, program, kLoadBufferSize);
  std::optional<std::span<const uint8_t>> image;
  // Static storage gives the empty span a valid pointer.
  static const uint8_t kDamaged[1] = {0};
  if (r.status == LookupResult::kFound) {
    image = std::span<const uint8_t>(r.bytes);
  } else if (r.status != LookupResult::kNotFound) {
    image = std::span<const uint8_t>(kDamaged, 0);  // refused as damaged
  }
  // A not-found result leaves image empty, so startProgram reports the missing program; an absent
  // archive is named "(null)".
  return startProgram(engine, image, archive ? *archive : "(null)", program, operandCapacity,
                      codeSize, stackSize);
}

uint32_t Pacing::sleepFor(uint32_t now) {
  // The signed difference keeps the comparison right when the 32-bit millisecond clock wraps.
  const int32_t ahead = static_cast<int32_t>(deadline - now);
  if (ahead > 0) {
    // While early, up to kCatchUpFrames frames run without sleeping; the deadline stays put until
    // a sleep happens.
    if (catchUp < kCatchUpFrames) {
      ++catchUp;
      return 0;
    }
    // A deadline further ahead than one frame can only come from the clock wrapping or from
    // the first frame's deadline 0; never sleep more than a frame for it.
    return ahead > static_cast<int32_t>(kFrameMs) ? kFrameMs : static_cast<uint32_t>(ahead);
  }
  // When late, the sleep is a tenth of the lateness, capped and at least 1 ms: 35 ms late sleeps 3
  // ms, 5 ms late sleeps 1 ms.
  uint32_t q = (now - deadline) / 10;
  if (q > kMaxLateSleepMs) q = kMaxLateSleepMs;
  return q == 0 ? 1 : q;
}

MainLoop::MainLoop(Engine& engine) : engine_(engine) {}

LoopEnd MainLoop::run() {
  bool first = true;
  // Set so the first start always runs; start clears it, and only a restart sets it again.
  engine_.restartFlag = true;
  while (engine_.restartFlag) {
    if (!start()) {
      // A failed first start is reported separately; a failed restart ends as a halt by error.
      if (first) return LoopEnd::kStartFailed;
      haltedByError_ = true;
      return LoopEnd::kEnded;
    }
    first = false;
    while (!engine_.threads.empty()) {
      // The host can end the loop early by refusing a frame.
      if (engine_.host && !engine_.host->beginFrame(frames_)) return LoopEnd::kFrameLimit;
      frame();
    }
  }
  return LoopEnd::kEnded;
}

bool MainLoop::start() {
  engine_.restartFlag = false;
  resetEngineState(engine_);
  try {
    // A ScriptAbort while loading is caught here, so a missing or damaged start program ends the
    // loop instead of escaping it.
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
  // A halted engine keeps its threads until every background job has ended; emptying the list ends
  // the inner loop in run.
  if (!engine_.runFlag && engine_.backgroundJobs.load(std::memory_order_relaxed) == 0)
    engine_.threads.removeAll();
  ++frames_;
}

ScriptThread* MainLoop::runThread(ScriptThread* t) {
  if (t->waiting()) {
    // 0 means still waiting and -1 a failed wait; any other result lets the thread run this turn.
    const int r = t->pollWait();
    if (r == 0) return t->next;
    if (r == -1) {
      engine_.runFlag = false;
      haltedByError_ = true;
      return t->next;
    }
  }
  // With running off the pass still walks every thread, so waits keep being polled.
  if (!engine_.runFlag) return t->next;
  switch (runInstructions(*t, kInstructionsPerTurn)) {
    // If find returns null the pass ends here.
    case kSwitch: return engine_.threads.find(engine_.switchTarget);
    // The removed thread has no next, so the pass restarts at the first thread and earlier threads
    // may run again.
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
      // Kept so the failure report names the thread that was running; before any thread the root
      // thread is used.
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
  // Running stops before the box is shown, and showMessageBox goes through the engine's box
  // handling.
  engine_.runFlag = false;
  haltedByError_ = true;
  BoxRequest box;
  box.title = utf8ToCp932("通知");
  box.text = sjisText;
  box.icon = BoxIcon::Information;
  box.systemModal = true;
  showMessageBox(engine_, box);
}

void MainLoop::centralSteps() {
  for (int step = 0; step < static_cast<int>(std::size(kCentralSteps)); ++step) {
    // Each step has its own handler, so a failing step still lets the later steps of the frame
    // run.
    try {
      kCentralSteps[step](engine_);
    } catch (const ScriptAbort&) {
      engine_.runFlag = false;
      haltedByError_ = true;
    } catch (...) {
      noticeBox(sjisf("中央管理処理 [ %d ] の処理中に何らかの問題が発生しました", step));
    }
  }
}

void MainLoop::pumpMessages() {
  if (!engine_.host) return;
  try {
    // Drains every pending message before pacing.
    while (engine_.host->pumpOneMessage()) {
    }
  } catch (const QuitMessage&) {
    // A quit request stops running without marking an error.
    engine_.runFlag = false;
  } catch (const ScriptAbort&) {
    engine_.runFlag = false;
    haltedByError_ = true;
  } catch (...) {
    uint32_t m = 0, w = 0, l = 0;
    // The notice carries the last message and its parameters as the host reports them.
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
  // The next deadline is one frame after the sleep ends, and the catch-up count starts over.
  pacing_.deadline = clock.nowMs() + Pacing::kFrameMs;
  pacing_.catchUp = 0;
}

}  // namespace orv
