#pragma once
// The ordinary picture object: a numbered bitmap placed at a screen position, drawn with an
// effect mode and level.
//
// The sprite refers to its bitmap by number and by the bitmap's generation (serial); it looks
// the bitmap up again every time it draws and draws nothing when the number is empty or holds
// a newer bitmap, so a freed or reloaded picture vanishes instead of being read stale.

#include <cstdint>

#include "display/display_object.h"

namespace orv {

class BitmapStore;

class Sprite : public DisplayObject {
 public:
  enum ImageMode : int32_t { kPlain = 0, kMix = 1, kRipple = 2, kScaled = 3, kRotated = 4 };

  Sprite(DisplayList& list, uint32_t creationNumber, const BitmapStore& bitmaps)
      : DisplayObject(list, kKindSprite, creationNumber), bitmaps_(bitmaps) {}

  void draw(const ImageView& target, const Rect& area, uint32_t dirtyKey) override;
  void drawOrigin(int32_t& x, int32_t& y) const override;
  void setLevel(int32_t level) override;
  int32_t level() const override;
  uint32_t setParameter(uint32_t number, int32_t a, int32_t b) override;

  // Shows bitmap n as a plain picture; false (nothing changed) when n holds no bitmap.
  bool setPicture(int32_t n);

  int32_t imageMode() const { return imageMode_; }
  int32_t bitmap() const { return bitmap_; }
  int32_t levelTarget() const { return levelTarget_; }
  int32_t easingCurve() const { return easingCurve_; }

 private:
  const BitmapStore& bitmaps_;
  int32_t imageMode_ = kPlain;
  int32_t bitmap_ = -1;
  int64_t bitmapSerial_ = -1;
  int32_t mixRatio_ = 0;
  int32_t levelTarget_ = -1;
  int32_t originX_ = 0, originY_ = 0;
  int32_t easingCurve_ = 0;
};

}  // namespace orv
