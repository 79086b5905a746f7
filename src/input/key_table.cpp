/*
 * Counts presses per key code: the window events call press and release, takePresses gives a
 * script the presses since its last read of a code and clears them, and the group codes 193..196
 * read several member keys as one value. The two standard keys start as Enter and Space and can be
 * replaced through setStandardKeys.
 */
#include "input/key_table.h"

#include "base/text_encoding.h"
#include "script/errors.h"

namespace orv {

void checkKeyCode(ScriptThread& thread, int32_t code) {
  if (code < 0 || code > 255)
    raise_script_error(sjisf("不正な仮想キーコードが指定されています"), thread);
}

KeyTable::KeyTable() {
  standard_[0] = {13};  // Enter
  standard_[1] = {32};  // Space
}

int KeyTable::press(int code, uint32_t nowMs) {
  KeyEntry& k = keys_[code];
  // A mouse code clears reported on every new press, so each click sets bit 31 again at the next
  // read; a keyboard press while already down is auto-repeat and changes nothing.
  const int fresh = k.down == 0 ? 1 : 0;
  if (isMouseCode(code)) {
    k.reported = 0;
  } else if (!fresh) {
    return 0;  // auto-repeat
  }
  k.presses++;
  k.totalPresses++;
  k.repeatTime = nowMs + kHeldLongMs;
  k.down = 1;
  return fresh;
}

void KeyTable::release(int code) {
  keys_[code].down = 0;
  keys_[code].reported = 0;
}

uint32_t KeyTable::takeOne(int code, const PhysicalState& physical) {
  KeyEntry& k = keys_[code];
  // With a physical check given, a key the hardware shows up is released first, so this read
  // reports its presses but not bit 31.
  if (k.down && physical && !physical(code)) release(code);
  uint32_t value = k.presses & 0x7FFFFFFFu;
  if (k.down && !k.reported) {
    k.reported = 1;
    value |= 0x80000000u;
  }
  k.presses = 0;
  return value;
}

// Group bit 31 is set when any member is newly held; the counts add up, e.g. Up pressed twice and
// the wheel turned away once reads 3.
uint32_t KeyTable::takePresses(int code, const PhysicalState& physical) {
  auto group = [&](std::initializer_list<int> members) {
    uint32_t held = 0, count = 0;
    for (int m : members) {
      uint32_t v = takeOne(m, physical);
      held |= v & 0x80000000u;
      count += v & 0x7FFFFFFFu;
    }
    return held | (count & 0x7FFFFFFFu);
  };
  auto standard = [&](int which) {
    uint32_t held = 0, count = 0;
    for (uint8_t m : standard_[which]) {
      uint32_t v = takeOne(m, physical);
      held |= v & 0x80000000u;
      count += v & 0x7FFFFFFFu;
    }
    return held | (count & 0x7FFFFFFFu);
  };
  switch (code) {
    case kKeyGroupConfirm: return standard(0);
    case kKeyGroupSpace: return standard(1);
    case kKeyGroupUp: return group({kKeyUp, kKeyWheelAway});
    case kKeyGroupDown: return group({kKeyDown, kKeyWheelTowards});
    // Codes 197..255 read 0 and clear nothing.
    default: return code > kKeyGroupDown ? 0 : takeOne(code, physical);
  }
}

int KeyTable::heldLong(int code, uint32_t nowMs) const {
  const KeyEntry& k = keys_[code];
  // Signed difference: the clock wraps.
  return k.down && static_cast<int32_t>(nowMs - k.repeatTime) >= 0 ? 1 : 0;
}

void KeyTable::clearAll() { keys_.fill(KeyEntry{}); }

// Unlike clearAll, keeps each entry's total press count.
void KeyTable::releaseAll() {
  for (KeyEntry& k : keys_) {
    uint32_t total = k.totalPresses;
    k = KeyEntry{};
    k.totalPresses = total;
  }
}

void KeyTable::setStandardKeys(int which, std::vector<uint8_t> keys) {
  standard_[which & 1] = std::move(keys);
}

}  // namespace orv
