// The system group's input instructions.

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "input/input_model.h"
#include "input/input_ops.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// A zero-terminated list of 32-bit key codes; each code is checked. Reads at most `limit`
// codes; `longer` tells whether a further one follows.
std::vector<uint8_t> keyList(ScriptThread& t, uint32_t address, size_t limit, bool& longer) {
  // The zero terminator is tested before the limit, so exactly `limit` codes followed by zero
  // leave longer false. Each code is checked, then narrowed to a byte.
  std::vector<uint8_t> codes;
  longer = false;
  for (uint32_t i = 0;; ++i) {
    uint32_t code;
    std::memcpy(&code, t.access(address + 4u * i, 4), 4);
    if (code == 0) break;
    // The code past the limit is neither checked nor kept.
    if (codes.size() == limit) {
      longer = true;
      break;
    }
    checkKeyCode(t, static_cast<int32_t>(code));
    codes.push_back(static_cast<uint8_t>(code));
  }
  return codes;
}

}  // namespace

int op_cursorPos(ScriptThread& t) {
  int32_t x, y;
  engineOf(t).input.cursorPosition(x, y);
  // x is pushed before y.
  t.push(static_cast<uint32_t>(x));
  t.push(static_cast<uint32_t>(y));
  return kContinue;
}

int op_localTime(ScriptThread& t) {
  // 16 bytes hold eight 16-bit fields.
  uint8_t* out = t.access(t.pop(), 16);
  const LocalTime now = engineOf(t).clock().localTime();
  const uint16_t fields[8] = {now.year, now.month,  now.dayOfWeek, now.day,
                              now.hour, now.minute, now.second,    now.millisecond};
  // The fields are copied in host byte order: year, month, day of week, day, hour, minute, second,
  // millisecond.
  std::memcpy(out, fields, sizeof fields);
  return kContinue;
}

int op_restoreOnActivation(ScriptThread& t) {
  t.push(engineOf(t).shell.restoreOnActivation ? 1 : 0);
  return kContinue;
}

int op_windowActive(ScriptThread& t) {
  t.push(engineOf(t).shell.active ? 1 : 0);
  return kContinue;
}

int op_inputEnable(ScriptThread& t) {
  // setInputEnabled also releases every key, whichever way it switches.
  engineOf(t).input.setInputEnabled(t.pop() != 0);
  return kContinue;
}

int op_keyHeld(ScriptThread& t) {
  const int32_t code = t.popInt();
  checkKeyCode(t, code);
  t.push(engineOf(t).input.physicalKey(code) ? 1 : 0);
  return kContinue;
}

int op_keyListPresses(ScriptThread& t) {
  bool longer = false;
  uint32_t sum = 0;
  // SIZE_MAX puts no limit on the list length. The 32-bit sum wraps on overflow.
  for (uint8_t code : keyList(t, t.pop(), SIZE_MAX, longer))
    sum += engineOf(t).shell.keys.totalPresses(code);
  t.push(sum);
  return kContinue;
}

int op_inputActivity(ScriptThread& t) {
  t.push(engineOf(t).shell.inputActivity);
  return kContinue;
}

int op_skipAllow(ScriptThread& t) {
  engineOf(t).input.skipAllowed = t.pop() != 0;
  return kContinue;
}

int op_skipForce(ScriptThread& t) {
  engineOf(t).input.skipForced = t.pop() != 0;
  return kContinue;
}

int op_skipLatch(ScriptThread& t) {
  engineOf(t).input.latchSkip();
  return kContinue;
}

int op_skipHeld(ScriptThread& t) {
  t.push(engineOf(t).input.skipHeld());
  return kContinue;
}

int op_layerPush(ScriptThread& t) {
  const uint32_t level = scriptLayerLevel(t.pop());
  InputModel& in = engineOf(t).input;
  // The layers are added first. actionMask is then called at the new level only for its effect of
  // taking pending presses, and its result is dropped.
  in.addScriptLayers(level);
  in.actionMask(level, level);
  return kContinue;
}

int op_layerPop(ScriptThread& t) {
  const uint32_t level = scriptLayerLevel(t.pop());
  InputModel& in = engineOf(t).input;
  // Pending presses are taken while the layer still exists, and only then is it removed.
  in.actionMask(level, level);
  in.removeScriptLayers(level);
  return kContinue;
}

int op_actionMask(ScriptThread& t) {
  const uint32_t level = scriptLayerLevel(t.pop());
  t.push(engineOf(t).input.actionMask(level, level));
  return kContinue;
}

int op_setActionKeys(ScriptThread& t) {
  const uint32_t address = t.pop();
  const uint32_t bit = t.pop();
  // Only a single bit from the redefinable set is accepted.
  if (!InputModel::redefinable(bit))
    raise_script_error(sjisf("無効なスタンダードキー [ $%.8X ] が指定されました", bit), t);
  bool longer = false;
  // More than kMaxActionKeys codes is an error rather than being cut short.
  const std::vector<uint8_t> codes = keyList(t, address, InputModel::kMaxActionKeys, longer);
  if (longer)
    raise_script_error(sjisf("指定されたキー配列は長過ぎます\n\nキー配列の長さは [ %d ] "
                             "エレメント以内でなければなりません",
                             static_cast<int>(InputModel::kMaxActionKeys)),
                       t);
  engineOf(t).input.setActionKeys(bit, codes);
  return kContinue;
}

int op_maskPresses(ScriptThread& t) {
  // The operand is a mask of action bits; the presses of every key bound to those bits are summed.
  t.push(engineOf(t).input.totalPresses(t.pop()));
  return kContinue;
}

int op_layerKey(ScriptThread& t) {
  const int32_t code = t.popInt();
  const uint32_t level = scriptLayerLevel(t.pop());
  checkKeyCode(t, code);
  InputModel& in = engineOf(t).input;
  // Codes 1 and 2 go through the mouse layer check and all others through the keyboard check.
  // Presses are taken only when the check passes; otherwise 0 is pushed and the presses stay.
  const bool pass = code == 1 || code == 2 ? in.mouseCheck(level) : in.keyboardCheck(level);
  t.push(pass ? in.takePresses(code) : 0);
  return kContinue;
}

int op_rightButtonMode(ScriptThread& t) {
  const int32_t mode = t.popInt();
  t.push(engineOf(t).shell.setRightButtonMode(mode) ? 1 : 0);
  return kContinue;
}

int op_cursorMove(ScriptThread& t) {
  // Six operands in reverse order: x was pushed first and the cancel flag last.
  const uint32_t cancel = t.pop();
  const int32_t stepsPerSecond = t.popInt();
  const int32_t duration = t.popInt();
  const int32_t mode = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  engineOf(t).input.startCursorMove(x, y, mode, duration, stepsPerSecond, cancel != 0);
  return kContinue;
}

}  // namespace orv
