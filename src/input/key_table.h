#pragma once
// The raw key table the script reads: one entry per virtual-key code, with the mouse buttons
// and the wheel entered as pseudo keys. Lives on the main thread (the window procedure and the
// instructions), so it takes no lock.
//
// Codes: 1 left, 2 right, 4 middle, 5 and 6 the extra buttons, 14 wheel away from the user,
// 15 wheel towards the user; 193..196 are key groups, 197..255 empty groups. Callers check that
// a script's code lies in 0..255 (checkKeyCode) before calling.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace orv {

class ScriptThread;

struct KeyEntry {
  uint32_t down = 0;
  uint32_t reported = 0;
  uint32_t presses = 0;
  uint32_t totalPresses = 0;
  uint32_t repeatTime = 0;  // now_ms + 500 at the last counted press
};

enum : int {
  kKeyLeftButton = 1,
  kKeyRightButton = 2,
  kKeyMiddleButton = 4,
  kKeyExtraButton1 = 5,
  kKeyExtraButton2 = 6,
  kKeyWheelAway = 14,
  kKeyWheelTowards = 15,
  kKeyUp = 38,
  kKeyDown = 40,
  kKeyGroupConfirm = 193,  // the keys of standard key 0x100
  kKeyGroupSpace = 194,    // the keys of standard key 0x200
  kKeyGroupUp = 195,
  kKeyGroupDown = 196,
};

// Raises "不正な仮想キーコードが指定されています" unless 0 <= code <= 255.
void checkKeyCode(ScriptThread& thread, int32_t code);

class KeyTable {
 public:
  static constexpr uint32_t kHeldLongMs = 500;
  // Reports whether a key is held on the hardware right now (with the button mapping applied).
  using PhysicalState = std::function<bool(int code)>;

  KeyTable();

  static bool isMouseCode(int code) {
    return code == 1 || code == 2 || code == 4 || code == 5 || code == 6;
  }

  // 1 for a new press, 0 for keyboard auto-repeat (which counts nothing).
  int press(int code, uint32_t nowMs);
  void release(int code);
  void countCapturedClick(int code) { keys_[code].totalPresses++; }
  // Bit 31: held and not reported before; bits 0..30: presses since the last read. Group codes
  // read (and clear) each member in turn. A key the table shows down but the hardware shows up
  // (a release that never arrived) is released first.
  uint32_t takePresses(int code, const PhysicalState& physical);
  int heldLong(int code, uint32_t nowMs) const;
  uint32_t totalPresses(int code) const { return keys_[code].totalPresses; }
  const KeyEntry& entry(int code) const { return keys_[code]; }

  // Every field of every entry to 0.
  void clearAll();
  // Everything but the total presses to 0.
  void releaseAll();

  // The keys behind the standard keys 0x100 and 0x200 (the input model may redefine them).
  void setStandardKeys(int which, std::vector<uint8_t> keys);
  const std::vector<uint8_t>& standardKeys(int which) const { return standard_[which & 1]; }

 private:
  uint32_t takeOne(int code, const PhysicalState& physical);

  std::array<KeyEntry, 256> keys_{};
  std::array<std::vector<uint8_t>, 2> standard_;
};

}  // namespace orv
