#pragma once
// The drawn objects in draw order and the changed parts of the screen.
//
// The draw list is sorted ascending by sort key (unsigned); among equal keys the newest entry
// is drawn last. The dirty list holds at most kDirtyLimit rectangles, newest first; reaching the
// limit turns the next composition into a full one. Rectangles are kept as added (screen
// coordinates, possibly partly off screen) and clipped to the screen when they are composed
// and handed out for presentation.

#include <cstdint>
#include <vector>

#include "display/display_object.h"
#include "graphics/display_surface.h"

namespace orv {

class Clock;

class DisplayList : public Compositor {
 public:
  static constexpr size_t kDirtyLimit = 1024;

  struct Entry {
    uint32_t key;
    DisplayObject* object;
  };
  struct Dirty {
    Rect rect;
    uint32_t key;
  };

  void insert(DisplayObject& object);
  void remove(DisplayObject& object);
  // After the object's priority changed: out and in again under its new key.
  void reSort(DisplayObject& object);
  void clearEntries() { entries_.clear(); }

  void addDirty(uint32_t key, const Rect& r);
  void clearDirty() { dirty_.clear(); }

  // Compositor
  void composeAll() override;
  int composeDirty(std::vector<Rect>& out) override;
  void drawLayers(const ImageView& target, uint32_t keyLimit) override;
  void markFullRedraw() override { fullRedraw_ = true; }
  void setKeyFloor(uint32_t floor) override { keyFloor_ = floor; }
  void screenChanged(const ImageView& screen) override;

  // The screen picture composition draws into.
  void setTarget(const ImageView& target) { target_ = target; }
  const ImageView& target() const { return target_; }
  // Composition yields 1 ms every 10 ms of drawing when a clock is given.
  void setClock(Clock* clock) { clock_ = clock; }
  // Background types that change the whole screen at once, and shown effectors, rule out
  // partial composition.
  void setBackgroundType(int32_t type) { backgroundType_ = type; }
  void setEffectorShown(bool shown) { effectorShown_ = shown; }
  // Told after a background object changed the screen's size (the screen's new rectangle).
  void setBackground(Background* background) { background_ = background; }

  bool fullRedrawPending() const { return fullRedraw_; }
  uint32_t keyFloor() const { return keyFloor_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // Newest last (the reverse of the list's own order).
  const std::vector<Dirty>& dirty() const { return dirty_; }
  Rect screenRect() const { return target_.fullRect(); }
  int32_t screenMode() const { return target_.mode; }

 private:
  // Draws one object into the target for the screen rectangle d.
  void drawObject(DisplayObject& o, const ImageView& target, const Rect& d, uint32_t key);
  bool passesFloor(const Entry& e) const {
    return e.key >= keyFloor_ || e.object->kind() == kKindBackground;
  }
  void afterFrame();
  void yieldPoint();

  std::vector<Entry> entries_;
  std::vector<Dirty> dirty_;
  uint32_t keyFloor_ = 0;
  bool fullRedraw_ = true;
  int32_t backgroundType_ = 1;
  bool effectorShown_ = false;
  ImageView target_{nullptr, 0, 0, 0, kModeX8R8G8B8, 4};
  Clock* clock_ = nullptr;
  uint32_t yieldDeadline_ = 0;
  Background* background_ = nullptr;
};

}  // namespace orv
