/*
 * Turns key and mouse state from the shell into action bits for scripts. Each bit index owns a
 * list of key codes in keys_, set to defaults in the constructor; eight of them can be redefined.
 * actionMask visits those lists in kKeyboardBits and kMouseBits order and takes presses, but only
 * where the keyboard or mouse layer check passes at the caller's level. The layer lists are kept
 * in descending level order, and mouseCheck walks them from the top against the cursor.
 * startCursorMove records an eased cursor move, and repeated cursorMoveStep calls carry it out by
 * the clock.
 */
#include "input/input_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "platform/clock.h"
#include "platform/main_window.h"

namespace orv {

namespace {

// The position of the lowest set bit; for a one-bit mask this is its index, e.g. 0x1000 gives 12.
constexpr int bitIndex(uint32_t bit) { return std::countr_zero(bit); }

// Keyboard bits in the order a read visits them.
constexpr uint32_t kKeyboardBits[] = {
    0x40,     0x80,     0x100,     0x200,     0x1000,     0x2000,   0x4000,
    0x8000,   0x10000,  0x20000,   0x40000,   0x80000,    0x100000, 0x200000,
    0x400000, 0x800000, 0x1000000, 0x2000000, 0x40000000,
};

struct MouseBit {
  int code;
  uint32_t bit;
};
// Code 3 and bit 0x8 have no entry.
constexpr MouseBit kMouseBits[] = {{1, 0x1}, {2, 0x2}, {4, 0x4}, {5, 0x10}, {6, 0x20}};

constexpr uint32_t kRedefinable = 0x40 | 0x80 | 0x100 | 0x200 | 0x1000 | 0x2000 | 0x4000 | 0x8000;

}  // namespace

// Digits: 49..57 give 0x10000 << (code - 49), e.g. 51 gives 0x40000. 97..105 map to the same bits,
// and 48 and 96 both map to 0x2000000. Any code not listed gives 0.
uint32_t fixedKeyBit(int code) {
  switch (code) {
    case 1: return 0x1;
    case 2: return 0x2;
    case 4: return 0x4;
    case 5: return 0x10;
    case 6: return 0x20;
    case 9: return 0x40000000;
    case 14: return 0x40;
    case 15: return 0x80;
    case 37: return 0x4000;
    case 38: return 0x1000;
    case 39: return 0x8000;
    case 40: return 0x2000;
    case 48:
    case 96: return 0x2000000;
    case 193: return 0x100;
    case 194: return 0x200;
    default: break;
  }
  if (code >= 49 && code <= 57) return 0x10000u << (code - 49);
  if (code >= 97 && code <= 105) return 0x10000u << (code - 97);
  return 0;
}

InputModel::InputModel(Engine& engine) : engine_(engine) {
  // Each mouse bit's list holds just its own code.
  for (const MouseBit& m : kMouseBits) keys_[bitIndex(m.bit)] = {static_cast<uint8_t>(m.code)};
  keys_[bitIndex(0x40)] = {14};
  keys_[bitIndex(0x80)] = {15};
  keys_[bitIndex(0x100)] = {13};
  keys_[bitIndex(0x200)] = {32};
  keys_[bitIndex(0x1000)] = {38};
  keys_[bitIndex(0x2000)] = {40};
  keys_[bitIndex(0x4000)] = {37};
  keys_[bitIndex(0x8000)] = {39};
  // Digit d gets two codes, 48 + d and 96 + d; e.g. d = 3 puts {51, 99} at bit 0x40000, and d = 9
  // reaches 0x1000000.
  for (int d = 1; d <= 9; ++d)
    keys_[bitIndex(0x10000u << (d - 1))] = {static_cast<uint8_t>(48 + d),
                                            static_cast<uint8_t>(96 + d)};
  keys_[bitIndex(0x2000000)] = {48, 96};
  keys_[bitIndex(0x40000000)] = {9};
  resetLayers();
}

void InputModel::resetSwitches() {
  inputEnabled = true;
  skipAllowed = true;
  skipForced = false;
  skipLatch = false;
}

void InputModel::setInputEnabled(bool on) {
  inputEnabled = on;
  engine_.shell.keys.releaseAll();
}

void InputModel::latchSkip() {
  skipLatch = true;
  // Taking the pending skip presses here means a press made before the latch does not count after
  // it.
  takePresses(kSkipKey);
}

bool InputModel::redefinable(uint32_t bit) {
  // Exactly one bit, and one of kRedefinable's eight; e.g. 0x40 | 0x80 fails the popcount test.
  return std::popcount(bit) == 1 && (bit & kRedefinable) != 0;
}

uint32_t InputModel::setActionKeys(uint32_t bit, const std::vector<uint8_t>& keys) {
  if (!redefinable(bit)) return kNotRedefinable;
  if (keys.size() > kMaxActionKeys) return kListTooLong;
  keys_[bitIndex(bit)] = keys;
  // The key groups 193 and 194 read these two lists.
  if (bit == kActionConfirm) engine_.shell.keys.setStandardKeys(0, keys);
  if (bit == kActionSpace) engine_.shell.keys.setStandardKeys(1, keys);
  return kSetOk;
}

const std::vector<uint8_t>& InputModel::actionKeys(uint32_t bit) const {
  // The & 31 keeps the index in range: bit 0 gives countr_zero 32, which becomes index 0.
  return keys_[bitIndex(bit) & 31];
}

bool InputModel::physicalKey(int code) {
  const ShellState& s = engine_.shell;
  // A plugged-in physical test replaces the key table.
  if (s.physical) return s.physical(code);
  return s.keys.entry(code).down != 0;
}

uint32_t InputModel::takePresses(int code) {
  return engine_.shell.keys.takePresses(code, engine_.shell.physical);
}

uint32_t InputModel::actionMask(uint32_t keyboardLevel, uint32_t mouseLevel) {
  uint32_t flags = 0;
  if (keyboardCheck(keyboardLevel)) {
    for (uint32_t bit : kKeyboardBits) {
      for (uint8_t code : keys_[bitIndex(bit)]) {
        // The first key in a list with a press sets the bit and ends that list, so later keys in
        // it keep their presses.
        if (takePresses(code) != 0) {
          flags |= bit;
          break;
        }
      }
    }
    if (skipHeld()) flags |= kActionSkip;
  }
  if (mouseCheck(mouseLevel)) {
    for (const MouseBit& m : kMouseBits)
      if (takePresses(m.code) != 0) flags |= m.bit;
  }
  return flags;
}

uint32_t InputModel::skipHeld() {
  // Without the latch, holding the skip key returns at once. With the latch, only a fresh press
  // counts, and the latch clears once no skip key is held; inactivity or disabled input also
  // clears it. skipForced counts only while skipAllowed is set.
  bool a = skipForced;
  bool anyHeld = false;
  if (engine_.shell.active && inputEnabled) {
    for (int key : {kSkipKey}) {
      const bool held = physicalKey(key);
      anyHeld = anyHeld || held;
      if (skipLatch) {
        if (takePresses(key) != 0) a = true;
      } else if (held) {
        return skipAllowed ? 1 : 0;
      }
    }
  }
  if (skipLatch && !anyHeld) skipLatch = false;
  return a && skipAllowed ? 1 : 0;
}

uint32_t InputModel::totalPresses(uint32_t mask) const {
  uint32_t sum = 0;
  // Only bits 0..30 are summed; bit 31 is ignored.
  for (int i = 0; i < 31; ++i) {
    if (!(mask >> i & 1)) continue;
    for (uint8_t code : keys_[i]) sum += engine_.shell.keys.totalPresses(code);
  }
  return sum;
}

bool InputModel::keyboardCheck(uint32_t level) const {
  // An empty keyboard list passes. Otherwise the level must reach the front entry, the highest
  // one.
  return inputEnabled && (keyboard_.empty() || level >= keyboard_.front().level);
}

void InputModel::cursorPosition(int32_t& x, int32_t& y) {
  // Both stay 0 when there is no window.
  x = y = 0;
  if (MainWindow* w = engine_.surface.window()) w->cursorPosition(x, y);
}

bool InputModel::refresh(LayerEntry& e) {
  // Unowned entries are always live. An owned one is live only if owners_ is set and still finds
  // the owner, which also refreshes its rect.
  if (!e.owned) return true;
  return owners_ && owners_->ownerRect(e.owner, e.rect);
}

bool InputModel::accepts(const LayerEntry& e, int32_t x, int32_t y) {
  if (!e.rect.contains(x, y)) return false;
  if (!e.owned) return true;
  // The hit point is taken relative to the rect's top-left in 64 bits, then narrowed.
  const int64_t rx = int64_t{x} - e.rect.left, ry = int64_t{y} - e.rect.top;
  return owners_->ownerHit(e.owner, static_cast<int32_t>(rx), static_cast<int32_t>(ry));
}

bool InputModel::mouseCheck(uint32_t level) {
  if (!inputEnabled) return false;
  int32_t x, y;
  cursorPosition(x, y);
  // Walks from the highest level down. A higher entry containing the cursor blocks the check.
  // Reaching a lower level fails, and an entry at the level itself passes if it contains the
  // cursor. E.g. levels {5, 3} checked at 3: the cursor inside 5's rect fails; otherwise 3's rect
  // decides.
  for (LayerEntry& e : mouse_) {
    if (!refresh(e)) continue;  // its owner is gone
    if (e.level > level) {
      if (accepts(e, x, y)) return false;
      continue;
    }
    if (e.level != level) return false;
    if (accepts(e, x, y)) return true;
  }
  return false;
}

void InputModel::insert(std::list<LayerEntry>& list, const LayerEntry& e) {
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const LayerEntry& o) { return o.level <= e.level; });
  list.insert(at, e);
}

void InputModel::removeFirst(std::list<LayerEntry>& list, uint32_t level) {
  auto at =
      std::find_if(list.begin(), list.end(), [&](const LayerEntry& o) { return o.level == level; });
  if (at != list.end()) list.erase(at);
}

void InputModel::addScriptLayers(uint32_t level) {
  addMouseLayer(LayerEntry{level});
  addKeyboardLayer(level);
}

void InputModel::removeScriptLayers(uint32_t level) {
  removeMouseLayer(level);
  removeKeyboardLayer(level);
}

void InputModel::removeOwner(uint32_t owner) {
  // Every entry of the owner goes from both lists; modal_ is left as it is.
  auto owned = [&](const LayerEntry& e) { return e.owned && e.owner == owner; };
  mouse_.remove_if(owned);
  keyboard_.remove_if(owned);
}

void InputModel::resetLayers() {
  mouse_.clear();
  keyboard_.clear();
  modal_.clear();
  // After a reset each list holds a single level-1 entry.
  mouse_.push_back(LayerEntry{1});
  keyboard_.push_back(LayerEntry{1});
}

void InputModel::resetLayersAndCursorSprite() {
  resetLayers();
  // Cursor visibility is restored only if a cursor sprite was set.
  if (cursorSprite.handle != 0) {
    cursorSprite = CursorSprite{};
    engine_.setCursorVisible(true);
  }
}

void InputModel::addModal(uint32_t owner, uint32_t level) {
  auto at = std::find_if(modal_.begin(), modal_.end(),
                         [&](const ModalEntry& m) { return m.level <= level; });
  modal_.insert(at, ModalEntry{owner, level});
}

void InputModel::removeModal(uint32_t owner) {
  modal_.remove_if([&](const ModalEntry& m) { return m.owner == owner; });
}

// --- Automatic cursor move ---

int32_t InputModel::ease(int32_t d, int32_t n, int32_t steps, int32_t mode) {
  // 32-bit arithmetic throughout, wrapping as the curves always have.
  auto mul = [](int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  };
  auto sub = [](int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  };
  // With no steps the full distance is returned.
  if (steps <= 0) return d;
  int32_t f;
  if (mode == 1) {
    // p falls from 46080 to 0 as n runs 0..steps, so cos goes from -1 to 1 and f from 0 to 65536.
    // Halfway p is 23040, cos is 0 and f is 32768; the other modes are linear.
    const int32_t p = sub(46080, mul(n, 46080) / steps);
    f = static_cast<int32_t>((std::cos(p * std::numbers::pi / 46080.0) + 1.0) * 32768.0);
  } else {
    f = mul(n, 65536) / steps;
  }
  // f is a 16.16 fraction, e.g. d = 100 and f = 32768 give 50.
  return mul(d, f) >> 16;
}

int InputModel::startCursorMove(int32_t x, int32_t y, int32_t mode, int32_t durationMs,
                                int32_t stepsPerSecond, bool cancelOnUserMove) {
  // A minimised window starts no move and returns 0.
  if (MainWindow* w = engine_.surface.window(); w && w->minimised()) return 0;
  CursorMove& m = move_;
  cursorPosition(m.startX, m.startY);
  m.lastX = m.startX;
  m.lastY = m.startY;
  // The distance wraps in 32 bits like the easing.
  m.dx = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(m.startX));
  m.dy = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(m.startY));
  m.mode = mode;
  m.duration = durationMs;
  // E.g. 500 ms at 60 steps per second gives 30 steps; a zero or negative product becomes 1.
  m.steps = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{durationMs} * stepsPerSecond / 1000, 1, INT32_MAX));
  m.count = 0;
  m.cancelOnUserMove = cancelOnUserMove;
  m.startTime = engine_.clock().nowMs();
  // The first step falls due after duration / steps ms, 16 in that example.
  m.nextStep = m.startTime + static_cast<uint32_t>(m.duration / m.steps);
  m.moving = true;
  return 1;
}

void InputModel::cursorMoveStep() {
  CursorMove& m = move_;
  if (!m.moving) return;
  // Losing activation stops the move where it is, without jumping to the target.
  if (!engine_.shell.active) {
    m.moving = false;
    return;
  }
  const uint32_t now = engine_.clock().nowMs();
  auto plus = [](int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  };
  auto setCursor = [&](int32_t x, int32_t y) {
    if (MainWindow* w = engine_.surface.window()) w->moveCursor(x, y);
    m.lastX = x;
    m.lastY = y;
  };
  // The signed difference keeps this right across a clock wrap.
  if (static_cast<int32_t>(now - m.nextStep) < 0) return;
  int32_t x, y;
  cursorPosition(x, y);
  // The comparison is with the position this move last set.
  if (m.cancelOnUserMove && (x != m.lastX || y != m.lastY)) {
    m.moving = false;  // the player took the mouse
    return;
  }
  // Every step whose time has come is taken at once: step k falls due at
  // start + k * duration / steps, so the last one due is the largest k with
  // k * duration < (elapsed + 1) * steps. Only its position matters, and a huge step count
  // cannot stall the frame.
  const int64_t elapsed = static_cast<int32_t>(now - m.startTime);
  int64_t due = m.steps;
  // E.g. duration 500, steps 30, elapsed 100: (101 * 30 - 1) / 500 = 6, and step 6 falls due at
  // 100 ms. A zero duration or negative elapsed time jumps to the last step.
  if (m.duration > 0 && elapsed >= 0)
    due = std::min<int64_t>(((elapsed + 1) * m.steps - 1) / m.duration, m.steps);
  // Each due call advances at least one step.
  m.count = static_cast<int32_t>(std::max<int64_t>(due, m.count + 1));
  if (m.count < m.steps) {
    setCursor(plus(m.startX, ease(m.dx, m.count, m.steps, m.mode)),
              plus(m.startY, ease(m.dy, m.count, m.steps, m.mode)));
    const int64_t at = int64_t{m.count + 1} * m.duration / m.steps;
    m.nextStep = m.startTime + static_cast<uint32_t>(at);
  } else {
    m.moving = false;
    // The last step puts the cursor exactly on the target instead of an eased value.
    setCursor(plus(m.startX, m.dx), plus(m.startY, m.dy));
  }
}

}  // namespace orv
