// The system group's members for random numbers, the clock, the main window, engine events,
// cooperating procedures, the game title and the installer.

#include <cstring>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "engine/shell_services.h"
#include "platform/clock.h"
#include "platform/event_source.h"
#include "platform/main_window.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "sound/sound_control.h"
#include "system/system_ops.h"

namespace orv {

namespace {

constexpr char kGameTitle[] = "Quillfeather";
constexpr int kCursorShapes = 5;

}  // namespace

// --- Random numbers and the clock ---

int op_srand(ScriptThread& t) {
  engineOf(t).random.seed(t.pop());
  return kContinue;
}

int op_rand(ScriptThread& t) {
  t.push(engineOf(t).random.next());
  return kContinue;
}

int op_randmod(ScriptThread& t) {
  const int32_t n = t.popInt();
  if (n <= 0) {
    t.push(0);
    return kContinue;
  }
  RuntimeRandom& r = engineOf(t).random;
  const uint32_t r1 = r.next(), r2 = r.next(), r3 = r.next();
  // Each draw holds 15 bits, so the combination stays below 2^31 and the remainder is >= 0.
  const uint32_t v = ((r1 * 256 ^ r2) * 256) ^ r3;
  t.push(v % static_cast<uint32_t>(n));
  return kContinue;
}

int op_clock(ScriptThread& t) {
  t.push(engineOf(t).clock().nowMs());
  return kContinue;
}

// --- The main window ---

int op_showWindow(ScriptThread& t) {
  const bool visible = t.pop() != 0;
  Engine& e = engineOf(t);
  MainWindow& window = e.platform().window;
  if (window.exists()) {
    window.show(visible);
    if (visible) {
      WindowMessage paint;
      paint.message = kWmPaint;
      e.platform().events.post(paint);
    }
  }
  e.clearKeyState();
  return kContinue;
}

int op_minimise(ScriptThread& t) {
  Engine& e = engineOf(t);
  MainWindow& window = e.platform().window;
  // The desktop gets its own display mode back while the game is down; the next activation
  // sets the game's mode again.
  if (e.surface.fullScreen())
    window.setDisplayMode(e.surface.view().width, e.surface.view().height, false);
  window.minimise();
  e.clearKeyState();
  // Silent while down; volume changes meanwhile are only remembered until the activation.
  e.sound->mute();
  e.shell.restoreOnActivation = true;
  return kContinue;
}

int op_setTitle(ScriptThread& t) {
  const std::string title(t.string(t.pop()));
  engineOf(t).platform().window.setTitle(cp932ToUtf8(title));
  return kContinue;
}

int op_cursorShape(ScriptThread& t) {
  const int32_t shape = t.popInt();
  if (shape < 0 || shape >= kCursorShapes)
    raise_script_error(sjisf("指定されたマウスカーソル形状番号 [ %d ] は無効です", shape), t);
  Engine& e = engineOf(t);
  e.shell.cursorShape = shape;
  e.platform().window.setCursorShape(shape);
  return kContinue;
}

int op_closeDirectly(ScriptThread& t) {
  engineOf(t).shell.closeDirectly = t.pop() != 0;
  return kContinue;
}

int op_requestClose(ScriptThread& t) {
  Engine& e = engineOf(t);
  WindowMessage close;
  close.message = kWmClose;
  close.time = e.clock().nowMs();
  e.platform().events.post(close);
  return kContinue;
}

int op_acceptDrops(ScriptThread& t) {
  const bool on = t.pop() != 0;
  Engine& e = engineOf(t);
  e.shell.setAcceptDrops(on);
  e.platform().window.acceptDrops(on);
  return kContinue;
}

int op_droppedFile(ScriptThread& t) {
  const uint32_t address = t.pop();
  std::string path;
  if (!engineOf(t).shell.takeReceivedPath(path)) {
    t.push(0);
    return kContinue;
  }
  uint8_t* dest = t.access(address, static_cast<uint32_t>(path.size() + 1));
  std::memcpy(dest, path.c_str(), path.size() + 1);
  t.push(1);
  return kContinue;
}

// --- Engine events ---

int op_takeEvent(ScriptThread& t) {
  const uint32_t address = t.pop();
  EventQueue& events = engineOf(t).shell.events;
  if (events.size() == 0) {
    t.push(0);
    return kContinue;
  }
  // Resolved before the event is taken, so a bad destination loses no event.
  uint8_t* dest = t.access(address, 12);
  EngineEvent ev{};
  events.take(ev);
  const uint32_t values[3] = {ev.kind, ev.value1, ev.value2};
  std::memcpy(dest, values, sizeof values);
  t.push(1);
  return kContinue;
}

int op_postEvent(ScriptThread& t) {
  const uint32_t value2 = t.pop();
  const uint32_t value1 = t.pop();
  engineOf(t).shell.events.queue(kEventScript, value1, value2);
  return kContinue;
}

// --- Cooperating procedures: the engine runs none, so no id names one ---

int op_procSetActive(ScriptThread& t) {
  t.pop();  // procedure id
  t.pop();  // value
  t.push(0);
  return kContinue;
}

int op_procGetActive(ScriptThread& t) {
  t.pop();  // procedure id
  t.pop();  // destination, untouched
  t.push(0);
  return kContinue;
}

int op_procPost(ScriptThread& t) {
  t.pop();  // procedure id
  t.pop();  // word count
  t.pop();  // words
  t.push(0);
  return kContinue;
}

// --- Game title and installer ---

int op_gameTitle(ScriptThread& t) {
  uint8_t* dest = t.access(t.pop(), sizeof kGameTitle);
  std::memcpy(dest, kGameTitle, sizeof kGameTitle);
  return kContinue;
}

int op_installer(ScriptThread& t) {
  const uint32_t at = t.instructionStart() + 1;
  const uint32_t code = at < t.codeSize() ? t.code()[at] : 0;
  raise_script_error(sjisf("インストーラー命令 $80%02X はこのエンジンではまだ使用できません", code),
                     t);
}

}  // namespace orv
