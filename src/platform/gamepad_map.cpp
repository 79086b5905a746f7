#include "platform/gamepad_map.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace orv {

namespace {

constexpr uint32_t kLeftButton = 1;  // the mouse buttons' virtual-key codes
constexpr uint32_t kRightButton = 2;

// Deflection beyond the dead zone runs 0..kPointerRange; squared, times the milliseconds and
// the speed, over this, it is pixels.
constexpr int64_t kPointerRange = 32767 - GamepadMapper::kPointerDeadZone;
constexpr int64_t kPointerDenominator = kPointerRange * kPointerRange * 1000;

// An axis value's share of the pointer speed, signed, in 0..kPointerRange squared.
int64_t pointerPull(int32_t value) {
  const int64_t beyond = std::min<int64_t>(
      std::max<int64_t>(std::abs(int64_t{value}) - GamepadMapper::kPointerDeadZone, 0),
      kPointerRange);
  return value < 0 ? -beyond * beyond : beyond * beyond;
}

enum class Does : uint8_t { Nothing, Key, WheelAway };
struct SourceAction {
  Does does;
  uint32_t vk;
};

// One row per source: the buttons in PadButton order, then the stick directions and triggers.
constexpr SourceAction kActions[] = {
    {Does::Key, 0x0D},          // A: Enter
    {Does::Key, kRightButton},  // B: right mouse button
    {Does::Key, 0x20},          // X: Space
    {Does::Key, 0x09},          // Y: Tab
    {Does::Nothing, 0},         // Back
    {Does::Nothing, 0},         // Guide (the system's own)
    {Does::Key, 0x1B},          // Start: Escape
    {Does::Nothing, 0},         // left stick click
    {Does::Key, kLeftButton},   // right stick click: left mouse button
    {Does::WheelAway, 0},       // left shoulder: a wheel turn away
    {Does::Key, 0x11},          // right shoulder: Ctrl, the skip key
    {Does::Key, 0x26},          // D-pad up
    {Does::Key, 0x28},          // D-pad down
    {Does::Key, 0x25},          // D-pad left
    {Does::Key, 0x27},          // D-pad right
    {Does::Key, 0x26},          // left stick up
    {Does::Key, 0x28},          // left stick down
    {Does::Key, 0x25},          // left stick left
    {Does::Key, 0x27},          // left stick right
    {Does::Nothing, 0},         // left trigger
    {Does::Key, 0x11},          // right trigger: Ctrl
};

template <typename T>
struct Named {
  const char* name;
  T value;
};

constexpr Named<PadButton> kButtonNames[] = {
    {"a", PadButton::A},
    {"b", PadButton::B},
    {"x", PadButton::X},
    {"y", PadButton::Y},
    {"back", PadButton::Back},
    {"guide", PadButton::Guide},
    {"start", PadButton::Start},
    {"leftstick", PadButton::LeftStick},
    {"rightstick", PadButton::RightStick},
    {"lshoulder", PadButton::LeftShoulder},
    {"rshoulder", PadButton::RightShoulder},
    {"dpup", PadButton::DpadUp},
    {"dpdown", PadButton::DpadDown},
    {"dpleft", PadButton::DpadLeft},
    {"dpright", PadButton::DpadRight},
};

constexpr Named<PadAxis> kAxisNames[] = {
    {"leftx", PadAxis::LeftX},
    {"lefty", PadAxis::LeftY},
    {"rightx", PadAxis::RightX},
    {"righty", PadAxis::RightY},
    {"lefttrigger", PadAxis::LeftTrigger},
    {"righttrigger", PadAxis::RightTrigger},
};

template <typename T, size_t N>
bool lookUp(const Named<T> (&table)[N], const std::string& name, T& out) {
  for (const Named<T>& n : table) {
    if (name == n.name) {
      out = n.value;
      return true;
    }
  }
  return false;
}

PadMessage padMessage(uint32_t message, uint32_t wParam, uint32_t lParam, bool atCursor) {
  PadMessage m;
  m.message.message = message;
  m.message.wParam = wParam;
  m.message.lParam = lParam;
  m.atCursor = atCursor;
  return m;
}

}  // namespace

bool padButtonFromName(const std::string& name, PadButton& out) {
  return lookUp(kButtonNames, name, out);
}

bool padAxisFromName(const std::string& name, PadAxis& out) {
  return lookUp(kAxisNames, name, out);
}

void GamepadMapper::button(int32_t pad, PadButton b, bool down, std::vector<PadMessage>& out) {
  if (b >= PadButton::Count) return;
  setSource(pad, static_cast<uint8_t>(b), down, out);
}

void GamepadMapper::axis(int32_t pad, PadAxis a, int32_t value, std::vector<PadMessage>& out) {
  const uint32_t holding = pads_[pad].holding;
  // Past the press threshold to start holding, past the release threshold to keep holding.
  auto beyond = [&](uint8_t source, int32_t v) {
    return v >= ((holding >> source & 1) ? kAxisRelease : kAxisPress);
  };
  auto stick = [&](uint8_t negative, uint8_t positive) {
    const bool neg = beyond(negative, -value), pos = beyond(positive, value);
    // Releases first: a stick flung across sends the old direction's up before the new down.
    if (!neg) setSource(pad, negative, false, out);
    if (!pos) setSource(pad, positive, false, out);
    if (neg) setSource(pad, negative, true, out);
    if (pos) setSource(pad, positive, true, out);
  };
  switch (a) {
    case PadAxis::LeftX: stick(kStickLeft, kStickRight); break;
    case PadAxis::LeftY: stick(kStickUp, kStickDown); break;
    case PadAxis::RightX: pads_[pad].rightX = value; break;
    case PadAxis::RightY: pads_[pad].rightY = value; break;
    case PadAxis::LeftTrigger:
      setSource(pad, kLeftTrigger, beyond(kLeftTrigger, value), out);
      break;
    case PadAxis::RightTrigger:
      setSource(pad, kRightTrigger, beyond(kRightTrigger, value), out);
      break;
    default: break;
  }
}

void GamepadMapper::removePad(int32_t pad, std::vector<PadMessage>& out) {
  auto it = pads_.find(pad);
  if (it == pads_.end()) return;
  for (uint8_t s = 0; s < kSourceCount; ++s) setSource(pad, s, false, out);
  pads_.erase(pad);
}

void GamepadMapper::releaseAll(std::vector<PadMessage>& out) {
  while (!pads_.empty()) removePad(pads_.begin()->first, out);
}

bool GamepadMapper::held(uint32_t vk) const { return holders_.count(vk) != 0; }

bool GamepadMapper::pointerStep(uint32_t elapsedMs, int32_t& dx, int32_t& dy) {
  const int64_t ms = std::min(elapsedMs, kPointerMaxStepMs);
  int64_t pullX = 0, pullY = 0;
  for (const auto& [id, pad] : pads_) {
    pullX += pointerPull(pad.rightX);
    pullY += pointerPull(pad.rightY);
  }
  // Whole pixels out, the rest kept; division truncates towards zero, so both ways alike.
  auto step = [&](int64_t pull, int64_t& rest) {
    if (pull == 0) {
      rest = 0;
      return int32_t{0};
    }
    rest += pull * ms * kPointerSpeed;
    const int64_t whole = rest / kPointerDenominator;
    rest -= whole * kPointerDenominator;
    return static_cast<int32_t>(whole);
  };
  dx = step(pullX, pointerRestX_);
  dy = step(pullY, pointerRestY_);
  return dx != 0 || dy != 0;
}

void GamepadMapper::setSource(int32_t pad, uint8_t source, bool on, std::vector<PadMessage>& out) {
  uint32_t& holding = pads_[pad].holding;
  const uint32_t bit = 1u << source;
  if (((holding & bit) != 0) == on) return;  // repeats and stray releases change nothing
  holding ^= bit;
  static_assert(std::size(kActions) == kSourceCount, "one action row per source");
  const SourceAction& action = kActions[source];
  switch (action.does) {
    case Does::Nothing: break;
    case Does::Key: hold(action.vk, on, out); break;
    case Does::WheelAway:
      if (on) out.push_back(padMessage(kWmMouseWheel, 120u << 16, 0, false));
      break;
  }
}

void GamepadMapper::hold(uint32_t vk, bool down, std::vector<PadMessage>& out) {
  int& count = holders_[vk];
  count += down ? 1 : -1;
  const bool first = down && count == 1, last = !down && count == 0;
  if (count <= 0) holders_.erase(vk);
  if (!first && !last) return;
  if (vk == kLeftButton)
    out.push_back(padMessage(down ? kWmLButtonDown : kWmLButtonUp, 0, 0, true));
  else if (vk == kRightButton)
    out.push_back(padMessage(down ? kWmRButtonDown : kWmRButtonUp, 0, 0, true));
  else
    out.push_back(padMessage(down ? kWmKeyDown : kWmKeyUp, vk, down ? 1u : 0xC0000001u, false));
}

}  // namespace orv
