#include "display/sprite.h"

#include "graphics/bitmap_store.h"
#include "graphics/blitter.h"

namespace orv {

void Sprite::draw(const ImageView& target, const Rect& area, uint32_t) {
  if (imageMode_ != kPlain) return;
  const ImageView* picture = bitmaps_.view(bitmap_);
  if (!picture || bitmaps_.serial(bitmap_) != bitmapSerial_) return;
  // The picture's pixel (area.left, area.top) lands on the target's (0, 0); the blitter narrows
  // both views, so a picture smaller than the sprite's size is never read past its end.
  blit(target, -area.left, -area.top, *picture, effectMode_, effectiveLevel());
}

void Sprite::drawOrigin(int32_t& x, int32_t& y) const {
  position(x, y);
  x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(originX_));
  y = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(originY_));
}

void Sprite::setLevel(int32_t level) {
  if (levelTarget_ == 1) {
    mixRatio_ = level;
    for (Child& c : children_) c.child->setLevel(level);
  } else if (levelTarget_ == 0 || levelTarget_ == -1) {
    DisplayObject::setLevel(level);
  }
}

int32_t Sprite::level() const { return levelTarget_ == 1 ? mixRatio_ : level_; }

uint32_t Sprite::setParameter(uint32_t number, int32_t a, int32_t b) {
  if (number == 0x8F) {
    easingCurve_ = a;
    return 0;
  }
  return DisplayObject::setParameter(number, a, b);
}

bool Sprite::setPicture(int32_t n) {
  const ImageView* picture = bitmaps_.view(n);
  if (!picture) return false;
  imageMode_ = kPlain;
  bitmap_ = n;
  bitmapSerial_ = bitmaps_.serial(n);
  levelTarget_ = -1;
  originX_ = originY_ = 0;
  setImageSize(picture->width, picture->height);
  return true;
}

}  // namespace orv
