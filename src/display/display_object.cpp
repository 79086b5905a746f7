/*
 * Implements the behaviour every display object shares. The show flag, level, morph value,
 * transparency and position are passed down the child list recursively, so changing an owner moves
 * its whole subtree. Invalidation reports the object's screen rectangle to the display list under
 * its sort key. Hit testing reads a one-bit-per-pixel mask built from a picture. attach and detach
 * keep the owner and child links in step, and a directly moved child has its stored offset
 * recomputed.
 */
#include "display/display_object.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "display/display_list.h"

namespace orv {

namespace {

// Saturates rather than wraps: INT32_MAX + 10 becomes INT32_MAX.
int32_t clampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Only the low 15 bits of the creation number are kept, so creation numbers 1 and 0x8001 share
// serial 1.
DisplayObject::DisplayObject(DisplayList& list, ObjectKind kind, uint32_t creationNumber)
    : list_(list), kind_(kind), serial_(creationNumber & 0x7FFFu) {}

DisplayObject::~DisplayObject() {
  // Children lose their owner pointer but are not destroyed; their slots belong to the display
  // manager.
  for (Child& c : children_) c.child->owner_ = nullptr;
  children_.clear();
  if (owner_) owner_->detach(*this);
}

void DisplayObject::setShown(int32_t value) {
  show_ = value;
  for (Child& c : children_) c.child->setShown(value);
}

void DisplayObject::invalidate() {
  // A stride of 0 means setImageSize never succeeded, so there is no area to mark dirty; children
  // are still invalidated.
  if (image_.stride != 0) list_.addDirty(sortKey(), screenRect());
  for (Child& c : children_) c.child->invalidate();
}

void DisplayObject::draw(const ImageView&, const Rect&, uint32_t) {}

uint32_t DisplayObject::sortKey() const {
  // Priority weighs 0x100000, kind 0x10000, serial the rest: priority 2, a sprite (kind 2), serial
  // 5 give 0x220005.
  return static_cast<uint32_t>(priority_) * 0x100000u + static_cast<uint32_t>(kind_) * 0x10000u +
         serial_;
}

// Right and bottom are inclusive, so an image of 0 by 0 gives right and bottom of -1.
Rect DisplayObject::localRect() const { return {0, 0, image_.width - 1, image_.height - 1}; }

Rect DisplayObject::screenRect() const {
  // In 64 bits: an object placed near the end of the int32 range must not wrap onto the screen.
  const Rect l = localRect();
  int32_t ox = 0, oy = 0;
  drawOrigin(ox, oy);
  return {clampToInt32(int64_t{l.left} + ox), clampToInt32(int64_t{l.top} + oy),
          clampToInt32(int64_t{l.right} + ox), clampToInt32(int64_t{l.bottom} + oy)};
}

void DisplayObject::setPosition(int32_t x, int32_t y, bool notifyOwner) {
  x_ = x;
  y_ = y;
  // A direct move re-derives the offset from the owner, so later owner moves keep the new
  // relation. Unsigned arithmetic wraps instead of overflowing.
  if (notifyOwner && owner_) {
    int32_t ox = 0, oy = 0;
    owner_->position(ox, oy);
    for (Child& c : owner_->children_) {
      if (c.child != this) continue;
      // Owner at (100, 50) and child moved to (130, 40) give dx 30 and dy -10.
      c.dx = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(ox));
      c.dy = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(oy));
      break;
    }
  }
  for (Child& c : children_) {
    // Children are moved with notifyOwner false so they keep their stored offsets.
    c.child->setPosition(
        static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(c.dx)),
        static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(c.dy)), false);
  }
}

void DisplayObject::setLevel(int32_t level) {
  level_ = level;
  for (Child& c : children_) c.child->setLevel(level);
}

void DisplayObject::setValue(int32_t value) {
  value_ = value;
  for (Child& c : children_) c.child->setValue(value);
}

uint32_t DisplayObject::setParameter(uint32_t number, int32_t a, int32_t b) {
  // The base kind accepts only parameter 0, a move to (a, b).
  if (number != 0) return kParamNotSupported;
  moveTo(a, b);
  return 0;
}

int DisplayObject::hitTest(int32_t x, int32_t y) const {
  if (!hitTestEnabled_) return 0;
  // x and y are object-local. Without a mask, the whole image rectangle hits.
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return 0;
  if (!hitMask_.present()) return 1;
  if (x >= hitMask_.width || y >= hitMask_.height) return 0;
  const size_t at =
      static_cast<size_t>(y) * static_cast<size_t>(hitMask_.stride) + static_cast<size_t>(x) / 8;
  // Bit x & 7 of byte x / 8, least significant bit first.
  return (hitMask_.bits[at] >> (x & 7)) & 1;
}

int DisplayObject::setImageSize(int32_t width, int32_t height) {
  // A zero width or height leaves the image untouched and returns 0.
  if (width == 0 || height == 0) return 0;
  const int32_t mode = list_.screenMode();
  image_.pixels = nullptr;
  image_.width = width;
  image_.height = height;
  image_.mode = mode;
  image_.bpp = bytesPerPixel(mode);
  image_.stride =
      static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(image_.bpp));
  return 1;
}

void DisplayObject::setTransparency(int32_t value) {
  transparency_ = value;
  for (Child& c : children_) c.child->setTransparency(value);
}

bool DisplayObject::ownedBy(const DisplayObject& other) const {
  for (const DisplayObject* o = this; o; o = o->owner_)
    if (o == &other) return true;
  return false;
}

bool DisplayObject::attach(DisplayObject& child, int32_t dx, int32_t dy) {
  // A link from an object to one of its own owners would make every recursion endless.
  if (child.owner_ || ownedBy(child)) return false;
  // Inserted at the front, keeping the list newest first. The child is then placed at the owner's
  // position plus the offset.
  children_.insert(children_.begin(), Child{&child, dx, dy});
  child.owner_ = this;
  int32_t x = 0, y = 0;
  position(x, y);
  child.setPosition(static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(dx)),
                    static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(dy)),
                    false);
  return true;
}

bool DisplayObject::detach(DisplayObject& child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const Child& c) { return c.child == &child; });
  if (it == children_.end()) return false;
  children_.erase(it);
  child.owner_ = nullptr;
  return true;
}

void DisplayObject::buildHitMask(const ImageView* picture) {
  // The mask is cleared and hit testing enabled first, so a null or empty picture leaves no mask
  // and the whole rectangle hits.
  hitMask_ = HitMask{};
  hitTestEnabled_ = true;
  if (!picture || picture->width <= 0 || picture->height <= 0) return;
  HitMask m;
  m.width = picture->width;
  m.height = picture->height;
  // Rounds up: a width of 9 needs 2 bytes per row.
  m.stride = (picture->width + 7) / 8;
  m.bits.assign(static_cast<size_t>(m.stride) * static_cast<size_t>(m.height), 0);
  for (int32_t y = 0; y < m.height; ++y) {
    const uint8_t* row = picture->row(y);
    uint8_t* out = m.bits.data() + static_cast<size_t>(y) * static_cast<size_t>(m.stride);
    for (int32_t x = 0; x < m.width; ++x) {
      bool set = false;
      switch (picture->mode) {
        case kModeX1R5G5B5: {
          uint16_t v;
          std::memcpy(&v, row + 2 * x, 2);
          set = v != 0;
          break;
        }
        case kModeX8R8G8B8: {
          uint32_t v;
          std::memcpy(&v, row + 4 * x, 4);
          // The top byte is ignored, so any nonzero colour counts. A8R8G8B8 uses alpha instead,
          // and other modes leave every bit clear.
          set = (v & 0xFFFFFFu) != 0;
          break;
        }
        case kModeA8R8G8B8: set = row[4 * x + 3] != 0; break;
        case kModeGray: set = row[x] != 0; break;
        default: break;
      }
      if (set) out[x / 8] |= static_cast<uint8_t>(1u << (x & 7));
    }
  }
  hitMask_ = std::move(m);
}

int32_t DisplayObject::effectiveLevel() const {
  const int32_t m = effectMode_, l = level_, t = transparency_;
  // Transparency 128 and level 64 give 256 - ((128 * 192) >> 8) = 160 in mode 1, and (128 * 64) >>
  // 8 = 32 in mode 2.
  if (m == 1 || (m >= 32 && m <= 35)) return 256 - (((256 - t) * (256 - l)) >> 8);
  if (m == 2 || m == 3 || m == 4 || m == 192 || m == 193) return ((256 - t) * l) >> 8;
  return l;
}

}  // namespace orv
