#pragma once
// The input model above the raw key table: standard keys (named actions that collect several
// keys into one bit of a 32-bit mask), the skip key, the input switches, the input layers that
// decide which level of the screen takes keyboard and mouse input, the modal level list, the
// automatic cursor move and the cursor sprite's state. Main thread only.
//
// Levels are unsigned 32-bit values. A script's layer number n stands for the level
// n * 2^20 + 0xFFFFF; display objects use their sort key. Cursor positions are in the client
// coordinates the script sees (the screen picture's pixels); the pointer is read and moved
// through the main window, and the hardware key state comes from the shell.

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "base/rect.h"

namespace orv {

class Engine;
class KeyTable;

enum : uint32_t {
  kActionLeftButton = 0x1,
  kActionRightButton = 0x2,
  kActionMiddleButton = 0x4,
  kActionExtraButton1 = 0x10,
  kActionExtraButton2 = 0x20,
  kActionWheelAway = 0x40,
  kActionWheelTowards = 0x80,
  kActionConfirm = 0x100,
  kActionSpace = 0x200,
  kActionUp = 0x1000,
  kActionDown = 0x2000,
  kActionLeft = 0x4000,
  kActionRight = 0x8000,
  kActionDigit1 = 0x10000,  // digits 1..9 are 0x10000..0x1000000
  kActionDigit0 = 0x2000000,
  kActionTab = 0x40000000,
  kActionSkip = 0x80000000u,  // in read results only
};

// The level of a script's layer number.
constexpr uint32_t scriptLayerLevel(uint32_t n) { return (n << 20) + 0xFFFFFu; }

// The bit a key code belongs to, independent of redefinitions (0 for none).
uint32_t fixedKeyBit(int code);

constexpr Rect kWholePlane = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

struct LayerEntry {
  uint32_t level;
  Rect rect = kWholePlane;
  bool owned = false;
  uint32_t owner = 0;  // an object handle when owned
};

// The display objects behind owned layer entries.
class LayerOwners {
 public:
  virtual ~LayerOwners() = default;
  // The owner's screen rectangle; false when the owner no longer exists.
  virtual bool ownerRect(uint32_t owner, Rect& out) = 0;
  // The owner's hit test at a position relative to its rectangle's left and top.
  virtual bool ownerHit(uint32_t owner, int32_t x, int32_t y) = 0;
};

struct CursorMove {
  bool moving = false;
  int32_t startX = 0, startY = 0;
  int32_t dx = 0, dy = 0;
  int32_t mode = 0;  // 1 eased, others linear
  int32_t steps = 1;
  int32_t duration = 0;
  uint32_t startTime = 0, nextStep = 0;
  int32_t count = 0;
  bool cancelOnUserMove = false;
  int32_t lastX = 0, lastY = 0;
};

struct CursorSprite {
  uint32_t handle = 0;
  int32_t dx = 0, dy = 0;
  bool seen = false;  // lastX/lastY hold a position
  int32_t lastX = 0, lastY = 0;
};

class InputModel {
 public:
  static constexpr size_t kMaxActionKeys = 15;
  static constexpr int kSkipKey = 17;  // Ctrl

  explicit InputModel(Engine& engine);

  void setOwners(LayerOwners* owners) { owners_ = owners; }

  // Switches
  bool inputEnabled = true;
  bool skipAllowed = true;
  bool skipForced = false;
  bool skipLatch = false;
  void resetSwitches();
  // Input on or off; every key is released either way.
  void setInputEnabled(bool on);
  // Latch mode: a held skip key counts only once released and pressed again.
  void latchSkip();

  // Standard keys
  enum SetResult : uint32_t {
    kSetOk = 0,
    kNotRedefinable = 0x80000001u,
    kListTooLong = 0x80000002u
  };
  uint32_t setActionKeys(uint32_t bit, const std::vector<uint8_t>& keys);
  static bool redefinable(uint32_t bit);
  const std::vector<uint8_t>& actionKeys(uint32_t bit) const;

  // Reading; every read consumes the presses it took.
  uint32_t actionMask(uint32_t keyboardLevel, uint32_t mouseLevel);
  uint32_t skipHeld();
  uint32_t totalPresses(uint32_t mask) const;
  bool keyboardCheck(uint32_t level) const;
  bool mouseCheck(uint32_t level);
  uint32_t takePresses(int code);
  bool physicalKey(int code);

  // Layers
  void addMouseLayer(const LayerEntry& e) { insert(mouse_, e); }
  void addKeyboardLayer(uint32_t level) { insert(keyboard_, LayerEntry{level}); }
  // A script layer: a whole-plane mouse entry and a keyboard entry.
  void addScriptLayers(uint32_t level);
  void removeScriptLayers(uint32_t level);
  void removeMouseLayer(uint32_t level) { removeFirst(mouse_, level); }
  void removeKeyboardLayer(uint32_t level) { removeFirst(keyboard_, level); }
  void removeOwner(uint32_t owner);
  // Both lists emptied, then one base entry of level 1 in each.
  void resetLayers();
  // The reset row of every start of a script run: the layers as resetLayers, and the cursor
  // sprite let go (the objects it could follow are about to go), the cursor shown again.
  void resetLayersAndCursorSprite();
  const std::list<LayerEntry>& mouseLayers() const { return mouse_; }
  const std::list<LayerEntry>& keyboardLayers() const { return keyboard_; }

  // Modal levels
  void addModal(uint32_t owner, uint32_t level);
  void removeModal(uint32_t owner);
  bool atOrAboveModal(uint32_t level) const {
    return modal_.empty() || level >= modal_.front().level;
  }

  // Automatic cursor move (client coordinates); 0 when the window is minimised.
  int startCursorMove(int32_t x, int32_t y, int32_t mode, int32_t durationMs,
                      int32_t stepsPerSecond, bool cancelOnUserMove);
  void cursorMoveStep();
  const CursorMove& cursorMove() const { return move_; }
  static int32_t ease(int32_t d, int32_t n, int32_t steps, int32_t mode);

  // The cursor sprite's state; the display side moves the object.
  CursorSprite cursorSprite;

  void cursorPosition(int32_t& x, int32_t& y);

 private:
  struct ModalEntry {
    uint32_t owner, level;
  };
  static void insert(std::list<LayerEntry>& list, const LayerEntry& e);
  static void removeFirst(std::list<LayerEntry>& list, uint32_t level);
  // Refreshes an owned entry's rectangle; false when its owner is gone.
  bool refresh(LayerEntry& e);
  bool accepts(const LayerEntry& e, int32_t x, int32_t y);

  Engine& engine_;
  LayerOwners* owners_ = nullptr;
  std::array<std::vector<uint8_t>, 32> keys_;
  std::list<LayerEntry> mouse_, keyboard_;
  std::list<ModalEntry> modal_;
  CursorMove move_;
};

}  // namespace orv
