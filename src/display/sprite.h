#pragma once
// The ordinary picture object: a numbered bitmap placed at a screen position, drawn with an
// effect mode and level; or two pictures mixed, a picture rippling through a vector & distance
// map, or a scaled or rotated copy of a picture; optionally cut by a screen-sized grayscale
// mask.
//
// The sprite refers to its bitmaps by number and by each bitmap's generation (serial); it looks
// them up again every time it draws and draws nothing when a number is empty or holds a newer
// bitmap, so a freed or reloaded picture vanishes instead of being read stale. The scaled and
// rotated copies and the mask cache are the sprite's own images, rebuilt when their inputs
// change (the morph value included).

#include <cstdint>
#include <vector>

#include "display/display_object.h"
#include "graphics/bitmap_store.h"

namespace orv {

class RippleTables;

class Sprite : public DisplayObject {
 public:
  enum ImageMode : int32_t { kPlain = 0, kMix = 1, kRipple = 2, kScaled = 3, kRotated = 4 };
  // Results of the scaled and rotated set-ups.
  enum BuildResult : int { kBuilt = 0, kNoBitmap = 1, kTooSmall = 2 };

  Sprite(DisplayList& list, uint32_t creationNumber, const BitmapStore& bitmaps,
         const RippleTables& ripples)
      : DisplayObject(list, kKindSprite, creationNumber), bitmaps_(bitmaps), ripples_(ripples) {}

  void draw(const ImageView& target, const Rect& area, uint32_t dirtyKey) override;
  void drawOrigin(int32_t& x, int32_t& y) const override;
  void setPosition(int32_t x, int32_t y, bool notifyOwner) override;
  void setLevel(int32_t level) override;
  int32_t level() const override;
  void setValue(int32_t value) override;
  uint32_t setParameter(uint32_t number, int32_t a, int32_t b) override;
  int setImageSize(int32_t width, int32_t height) override;

  // Shows bitmap n as a plain picture; false (nothing changed) when n holds no bitmap.
  bool setPicture(int32_t n);
  // Mixes bitmaps p and q (mode 2, equal sizes); false (nothing changed) when either is missing
  // or their sizes differ.
  bool setMix(int32_t p, int32_t q, int32_t levelTarget);
  void setMixRatio(int32_t ratio) { mixRatio_ = ratio; }
  // Ripples bitmap n through the vector & distance map with `entries` distances of the ripple;
  // 0, or the ripple fit's refusal (16, 17, 18) with nothing changed. The caller has checked
  // the bitmap and the map.
  int setRipple(int32_t n, int32_t map, uint32_t entries, uint32_t ripple, int32_t level);
  struct TransformSetup {
    int32_t bitmap, anchorX, anchorY, scaleX, scaleY, angle;
    bool filter, clip;
  };
  // Builds the scaled (mode 3, scaleX/scaleY) or rotated (mode 4, scaleX/angle) copy; nothing
  // changes unless it answers kBuilt.
  int setScaled(const TransformSetup& setup);
  int setRotated(const TransformSetup& setup);
  // Grayscale bitmap n (the screen's size) cuts the sprite; -1 switches the mask off.
  void setScreenMask(int32_t n);

  int32_t imageMode() const { return imageMode_; }
  int32_t bitmap() const { return bitmap_; }
  int32_t levelTarget() const { return levelTarget_; }
  int32_t easingCurve() const { return easingCurve_; }
  int32_t mixRatio() const { return mixRatio_; }
  bool screenMaskActive() const { return maskActive_; }
  const ImageView& transformedImage() const { return transformed_.view; }

  // Largest side of a scaled or rotated copy, so a script's scale cannot ask for gigabytes.
  static constexpr int32_t kMaxTransformedSide = 8192;

 private:
  const ImageView* current(int32_t n, int64_t serial) const;
  void freeCaches();
  int buildTransformed(int32_t mode, const TransformSetup& setup, int32_t value);
  // Sets a scaled or rotated picture; the steps and curve stay as they were when it fails.
  int setTransformed(int32_t mode, const TransformSetup& setup);
  bool buildRippleTable(int32_t start, int32_t level);
  void rebuildMaskCache();

  const BitmapStore& bitmaps_;
  const RippleTables& ripples_;
  int32_t imageMode_ = kPlain;
  int32_t bitmap_ = -1;
  int64_t bitmapSerial_ = -1;
  int32_t second_ = -1;
  int64_t secondSerial_ = -1;
  int32_t mixRatio_ = 0;
  int32_t levelTarget_ = -1;
  int32_t originX_ = 0, originY_ = 0;

  // Scaled and rotated copies: what they were made from, and the morph steps.
  TransformSetup setup_{};
  int32_t anchorStepX_ = 0, anchorStepY_ = 0, stepA_ = 0, stepB_ = 0;
  int32_t easingCurve_ = 0;
  OwnedImage transformed_;

  // Ripple: the sampled values, four 32-bit words per distance entry.
  uint32_t rippleNumber_ = 0;
  uint32_t rippleEntries_ = 0;
  int32_t rippleStart_ = 0;
  std::vector<uint32_t> rippleTable_;

  bool maskActive_ = false;
  int32_t mask_ = -1;
  int64_t maskSerial_ = -1;
  OwnedImage maskCache_;
};

}  // namespace orv
