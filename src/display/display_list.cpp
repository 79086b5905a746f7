/*
 * Keeps draw entries sorted by key plus a list of changed screen rectangles, and composes the
 * screen from them. composeAll redraws everything; composeDirty redraws per dirty rectangle.
 * composeDirty falls back to the full path for a pending full redraw, a whole-screen background
 * type or a shown effector. Both paths clear the dirty list and then notify every entry through
 * afterFrame. Entries below the key floor are skipped, except the background.
 */
#include "display/display_list.h"

#include <algorithm>

#include "display/background.h"
#include "platform/clock.h"

namespace orv {

namespace {

// Rectangles are inclusive, so {0,0,9,9} has area 100. The sides are widened to 64 bits before
// multiplying.
uint64_t area(const Rect& r) {
  return static_cast<uint64_t>(int64_t{r.right} - r.left + 1) *
         static_cast<uint64_t>(int64_t{r.bottom} - r.top + 1);
}

Rect unite(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace

void DisplayList::insert(DisplayObject& object) {
  const uint32_t key = object.sortKey();
  // upper_bound puts the new entry after every entry with an equal key. Inserting key 3 into 1, 3,
  // 3, 5 places it at index 3, drawn after the older 3s.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), key,
                             [](uint32_t k, const Entry& e) { return k < e.key; });
  entries_.insert(at, Entry{key, &object});
}

void DisplayList::remove(DisplayObject& object) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.object == &object; });
  if (it != entries_.end()) entries_.erase(it);
}

void DisplayList::reSort(DisplayObject& object) {
  const size_t before = entries_.size();
  remove(object);
  // Only an object that was in the list goes back in, so reSort never adds an object that was left
  // out.
  if (entries_.size() != before) insert(object);
}

void DisplayList::addDirty(uint32_t key, const Rect& r) {
  // At the limit the rectangle is dropped and a full redraw is requested instead. This check comes
  // before empty or off-screen rectangles are filtered.
  if (dirty_.size() >= kDirtyLimit) {
    fullRedraw_ = true;
    return;
  }
  if (r.empty() || !r.overlaps(screenRect())) return;
  // Newest first: the vector's back is the head of the list.
  for (size_t i = dirty_.size(); i-- > 0;) {
    const Dirty e = dirty_[i];
    if (!e.rect.overlaps(r)) continue;
    const Rect u = unite(e.rect, r);
    // Overlapping rectangles merge when their bounding box costs no more than drawing both.
    // {0,0,9,9} and {5,0,14,9} (100 each) give {0,0,14,9} of area 150, so they merge. The union
    // keeps the lower key and is added again, so it may absorb further rectangles.
    if (area(u) <= area(e.rect) + area(r)) {
      dirty_.erase(dirty_.begin() + static_cast<ptrdiff_t>(i));
      addDirty(std::min(key, e.key), u);
      return;
    }
  }
  dirty_.push_back(Dirty{r, key});
}

void DisplayList::drawObject(DisplayObject& o, const ImageView& target, const Rect& d,
                             uint32_t key) {
  if (!o.isShown()) return;
  Rect s = o.screenRect();
  // Nothing is drawn unless the object's rectangle meets both the target and d. The object then
  // draws only into that clipped sub-image.
  if (!s.intersect(target.fullRect()) || !s.intersect(d)) return;
  const ImageView sub = target.sub(s);
  int32_t ox = 0, oy = 0;
  o.drawOrigin(ox, oy);
  // s lies inside the object's own rectangle, so its object coordinates fit in 32 bits.
  const Rect local{
      static_cast<int32_t>(int64_t{s.left} - ox), static_cast<int32_t>(int64_t{s.top} - oy),
      static_cast<int32_t>(int64_t{s.right} - ox), static_cast<int32_t>(int64_t{s.bottom} - oy)};
  o.draw(sub, local, key);
}

void DisplayList::yieldPoint() {
  if (!clock_) return;
  // The signed difference keeps the test right when the millisecond count wraps. The deadline
  // advances by 10 from itself, not from now.
  if (static_cast<int32_t>(clock_->nowMs() - yieldDeadline_) >= 0) {
    clock_->sleepMs(1);
    yieldDeadline_ += 10;
  }
}

void DisplayList::afterFrame() {
  // By index, so an object that changed the list while notified cannot invalidate the walk.
  for (size_t i = 0; i < entries_.size(); ++i)
    entries_[i].object->frameDrawn(kFrameDrawnCode, 0, 0);
}

void DisplayList::composeAll() {
  if (target_.pixels) {
    if (clock_) yieldDeadline_ = clock_->nowMs() + 10;
    const Rect screen = screenRect();
    for (const Entry& e : entries_) {
      if (!passesFloor(e)) continue;
      drawObject(*e.object, target_, screen, 0);
      yieldPoint();
    }
  }
  dirty_.clear();
  fullRedraw_ = false;
  afterFrame();
}

int DisplayList::composeDirty(std::vector<Rect>& out) {
  static constexpr int32_t kWholeScreenTypes[] = {6, 7, 9, 10, 11};
  const bool wholeScreenType = std::find(std::begin(kWholeScreenTypes), std::end(kWholeScreenTypes),
                                         backgroundType_) != std::end(kWholeScreenTypes);
  if (fullRedraw_ || wholeScreenType || effectorShown_) {
    composeAll();
    return -1;
  }
  int count = 0;
  if (target_.pixels) {
    if (clock_) yieldDeadline_ = clock_->nowMs() + 10;
    const Rect screen = screenRect();
    // Walks from the back, so the newest rectangle comes first. Each entry passing the floor is
    // drawn into each rectangle; rectangles wholly off screen are neither drawn nor counted.
    for (size_t i = dirty_.size(); i-- > 0;) {
      // Rectangles may reach past the screen; only the part on it is drawn and presented.
      Rect d = dirty_[i].rect;
      if (!d.intersect(screen)) continue;
      for (const Entry& e : entries_) {
        if (!passesFloor(e)) continue;
        drawObject(*e.object, target_, d, dirty_[i].key);
        yieldPoint();
      }
      out.push_back(d);
      ++count;
    }
  }
  dirty_.clear();
  afterFrame();
  return count;
}

void DisplayList::drawLayers(const ImageView& target, uint32_t keyLimit) {
  const Rect whole = target.fullRect();
  for (const Entry& e : entries_)
    if (e.key <= keyLimit) drawObject(*e.object, target, whole, 0);
}

void DisplayList::screenChanged(const ImageView& screen) {
  target_ = screen;
  if (background_) background_->fitToScreen(screen);
}

}  // namespace orv
