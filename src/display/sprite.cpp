/*
 * Implements the sprite's drawing and its set-up modes. Each set-up (setPicture, setMix,
 * setRipple, setScaled, setRotated) checks its inputs first, then drops the previous mode's caches
 * and records its bitmap numbers with their serials. draw looks every bitmap up again through
 * current() and skips anything stale or missing. Scaled and rotated copies come from
 * buildTransformed. setValue reruns it with the morph value and the per-value steps set through
 * setParameter, and the copy's anchor becomes a negative draw origin. Whenever the position, size
 * or copy changes, rebuildMaskCache recombines the picture with the screen mask, and draw then
 * blits that cache instead.
 */
#include "display/sprite.h"

#include <cmath>
#include <cstring>

#include "display/object_control.h"
#include "effects/drawing.h"
#include "effects/maps.h"
#include "effects/transforms.h"
#include "graphics/bitmap_store.h"
#include "graphics/blitter.h"

namespace orv {

namespace {

// A copy of a 32-bit picture in mode 2 (opaque where it had no alpha), so the parts of a
// transformed copy that lie outside the picture stay transparent.
bool alphaCopy(const ImageView& picture, OwnedImage& out) {
  // Fails when the allocation fails or the blit does not report kBlitDone; buildTransformed maps
  // either failure to kTooSmall.
  if (!allocateImage(out, picture.width, picture.height, kModeA8R8G8B8)) return false;
  return blit(out.view, 0, 0, picture, 128, 0) == kBlitDone;
}

int32_t sideLimit(double side) {
  // The negated comparison also catches NaN. Any side not below kMaxTransformedSide + 1 (NaN and
  // infinity included) becomes 8193, one past the limit, so the caller's range check rejects it.
  // For example, 9000.0 gives 8193.
  if (!(side < Sprite::kMaxTransformedSide + 1.0)) return Sprite::kMaxTransformedSide + 1;
  return static_cast<int32_t>(side);
}

}  // namespace

// A bitmap whose serial no longer matches the one recorded at set-up counts as absent. A number
// freed and reloaded gets a new serial, so the sprite draws nothing from it.
const ImageView* Sprite::current(int32_t n, int64_t serial) const {
  const ImageView* v = bitmaps_.view(n);
  if (!v || bitmaps_.serial(n) != serial) return nullptr;
  return v;
}

void Sprite::draw(const ImageView& target, const Rect& area, uint32_t) {
  // The picture's pixel (area.left, area.top) lands on the target's (0, 0); the blitter narrows
  // both views, so a picture smaller than the sprite's size is never read past its end.
  const int32_t E = effectiveLevel();
  // The mask cache applies only to the plain, scaled and rotated modes. When a mask is active, the
  // cache replaces normal drawing entirely, and a cache that has not been built draws nothing.
  const bool masked =
      maskActive_ && (imageMode_ == kPlain || imageMode_ == kScaled || imageMode_ == kRotated);
  if (masked) {
    if (maskCache_.view.pixels)
      blit(target, -area.left, -area.top, maskCache_.view, effectMode_, E);
    return;
  }
  switch (imageMode_) {
    case kPlain:
      if (const ImageView* picture = current(bitmap_, bitmapSerial_))
        blit(target, -area.left, -area.top, *picture, effectMode_, E);
      return;
    case kMix: {
      // Both pictures must still be current. The dirty area is cut from each, so the mix works
      // only on that part, using the mix ratio and the effective level.
      const ImageView* p = current(bitmap_, bitmapSerial_);
      const ImageView* q = current(second_, secondSerial_);
      if (!p || !q) return;
      twoPictureMix(target, p->sub(area), q->sub(area), mixRatio_, E);
      return;
    }
    case kRipple: {
      const ImageView* picture = current(bitmap_, bitmapSerial_);
      const ImageView* map = current(second_, secondSerial_);
      // The equal sizes checked at set-up are rechecked here, along with both serials, before the
      // ripple reads the map over the same area.
      if (!picture || !map || map->width != picture->width || map->height != picture->height)
        return;
      const ImageView src = picture->sub(area);
      // Rect is inclusive, so the output is trimmed to exactly the cut-out's size. The whole
      // picture is passed as well as the cut-out.
      const ImageView out = target.sub({0, 0, src.width - 1, src.height - 1});
      rippleDrawTransparent(out, src, *picture, map->sub(area),
                            {rippleTable_.data(), static_cast<uint32_t>(rippleTable_.size())},
                            transparency_);
      return;
    }
    default:
      // Scaled and rotated modes blit their prebuilt copy. A copy that was never built or has been
      // freed has null pixels and draws nothing.
      if (transformed_.view.pixels)
        blit(target, -area.left, -area.top, transformed_.view, effectMode_, E);
      return;
  }
}

void Sprite::drawOrigin(int32_t& x, int32_t& y) const {
  position(x, y);
  // The origin is minus the anchor's place in the copy, so the anchor lands at the sprite's
  // position. Position (100, 50) with the anchor at (32, 16) in the copy draws from (68, 34). The
  // sums wrap through uint32_t.
  x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(originX_));
  y = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(originY_));
}

void Sprite::setPosition(int32_t x, int32_t y, bool notifyOwner) {
  DisplayObject::setPosition(x, y, notifyOwner);
  // The mask cache depends on where the sprite sits on the screen, so every move rebuilds it.
  rebuildMaskCache();
}

int Sprite::setImageSize(int32_t width, int32_t height) {
  const int result = DisplayObject::setImageSize(width, height);
  // The mask cache is allocated at the image size, so a size change rebuilds it.
  rebuildMaskCache();
  return result;
}

void Sprite::setLevel(int32_t level) {
  // levelTarget_ routes the level. Target 1 sends it to the mix ratio and to every child, leaving
  // the effect level alone. Target 0 or -1 sets the effect level, resampling the ripple table
  // first in ripple mode. Any other target ignores the level.
  if (levelTarget_ == 1) {
    mixRatio_ = level;
    for (Child& c : children_) c.child->setLevel(level);
  } else if (levelTarget_ == 0 || levelTarget_ == -1) {
    if (imageMode_ == kRipple) buildRippleTable(rippleStart_, level);
    DisplayObject::setLevel(level);
  }
}

// Mirrors setLevel's routing, so reading back gives whatever the last level was written to.
int32_t Sprite::level() const { return levelTarget_ == 1 ? mixRatio_ : level_; }

void Sprite::setValue(int32_t value) {
  // Compared before the base call because that call overwrites value_. Only a real change in
  // scaled or rotated mode rebuilds the copy.
  const bool changed = value != value_;
  DisplayObject::setValue(value);
  if (!changed || (imageMode_ != kScaled && imageMode_ != kRotated)) return;
  // A copy that cannot be rebuilt for the new value keeps the last one.
  if (buildTransformed(imageMode_, setup_, value) == kBuilt) rebuildMaskCache();
}

uint32_t Sprite::setParameter(uint32_t number, int32_t a, int32_t b) {
  const bool transformed = imageMode_ == kScaled || imageMode_ == kRotated;
  // Numbers 0x80 and 0x81 are accepted only in scaled or rotated mode, and 0x100 only in ripple
  // mode. Otherwise they fall through to DisplayObject::setParameter, like every unlisted number.
  // New steps take effect the next time setValue changes the value.
  switch (number) {
    case 0x80:
      if (!transformed) break;
      anchorStepX_ = a;
      anchorStepY_ = b;
      return 0;
    case 0x81:
      if (!transformed) break;
      stepA_ = a;
      stepB_ = b;
      return 0;
    case 0x8F: easingCurve_ = a; return 0;
    case 0x100:
      // Here a is the ripple start and b the level. A failed sample leaves the table and level
      // untouched. The base setLevel is called directly, so the table is not sampled a second
      // time.
      if (imageMode_ != kRipple) break;
      if (!buildRippleTable(a, b)) return kParamBadArguments;
      DisplayObject::setLevel(b);
      return 0;
    default: break;
  }
  return DisplayObject::setParameter(number, a, b);
}

void Sprite::freeCaches() {
  // The mask cache is left alone: rebuildMaskCache replaces it, or setScreenMask(-1) drops it. The
  // origin is reset because only transformed copies set one.
  transformed_ = OwnedImage{};
  rippleTable_.clear();
  rippleEntries_ = 0;
  originX_ = originY_ = 0;
}

bool Sprite::setPicture(int32_t n) {
  const ImageView* picture = bitmaps_.view(n);
  if (!picture) return false;
  freeCaches();
  imageMode_ = kPlain;
  bitmap_ = n;
  bitmapSerial_ = bitmaps_.serial(n);
  // Target -1 makes later setLevel calls set the effect level. setImageSize then also rebuilds the
  // mask cache.
  levelTarget_ = -1;
  setImageSize(picture->width, picture->height);
  return true;
}

bool Sprite::setMix(int32_t p, int32_t q, int32_t levelTarget) {
  const ImageView* a = bitmaps_.view(p);
  const ImageView* b = bitmaps_.view(q);
  if (!a || !b || a->width != b->width || a->height != b->height) return false;
  freeCaches();
  imageMode_ = kMix;
  bitmap_ = p;
  bitmapSerial_ = bitmaps_.serial(p);
  second_ = q;
  secondSerial_ = bitmaps_.serial(q);
  // The caller's level target is kept, so with target 1 a later setLevel moves the mix ratio and
  // the children instead of the effect level.
  levelTarget_ = levelTarget;
  setImageSize(a->width, a->height);
  return true;
}

bool Sprite::buildRippleTable(int32_t start, int32_t level) {
  // Samples into a fresh table and swaps it in only on success, so a failed sample keeps the
  // previous table and start. Each entry takes four words, so 10 entries make 40 words.
  std::vector<uint32_t> table(static_cast<size_t>(rippleEntries_) * 4);
  if (ripples_.sample(table.data(), rippleNumber_, start, level, rippleEntries_) != kRippleOk)
    return false;
  rippleTable_ = std::move(table);
  rippleStart_ = start;
  return true;
}

int Sprite::setRipple(int32_t n, int32_t map, uint32_t entries, uint32_t ripple, int32_t level) {
  // The ripple fit is checked first, then the picture. Either refusal returns before freeCaches,
  // leaving the sprite as it was.
  const int fit = ripples_.fit(ripple, 0, entries);
  if (fit != kRippleOk) return fit;
  const ImageView* picture = bitmaps_.view(n);
  if (!picture) return kRippleNotRegistered;
  freeCaches();
  imageMode_ = kRipple;
  levelTarget_ = -1;
  bitmap_ = n;
  bitmapSerial_ = bitmaps_.serial(n);
  second_ = map;
  secondSerial_ = bitmaps_.serial(map);
  rippleNumber_ = ripple;
  rippleEntries_ = entries;
  rippleStart_ = 0;
  // Runs with imageMode_ already kRipple and levelTarget_ -1, so it samples the table from start 0
  // before setting the effect level.
  setLevel(level);
  setImageSize(picture->width, picture->height);
  return 0;
}

// Builds into local images and commits only at the end, so a kNoBitmap or kTooSmall return keeps
// the previous copy, mode and origin.
int Sprite::buildTransformed(int32_t mode, const TransformSetup& setup, int32_t value) {
  const ImageView* picture = bitmaps_.view(setup.bitmap);
  if (!picture || picture->width <= 0 || picture->height <= 0) return kNoBitmap;
  const int64_t V = value;
  const double w = picture->width, h = picture->height;
  const Filter filter = setup.filter ? Filter::Bilinear128 : Filter::Nearest;
  OwnedImage source;
  if (!alphaCopy(*picture, source)) return kTooSmall;
  OwnedImage out;
  int32_t anchorOutX = 0, anchorOutY = 0;

  if (mode == kScaled) {
    // Scales are 16.16 values, and the step per value is shifted down by 8. With scaleX 65536,
    // stepA_ 256 and value 128: 65536 + (256*128 >> 8) = 65664.
    const int64_t sx = setup.scaleX + ((int64_t{stepA_} * V) >> 8);
    const int64_t sy = setup.scaleY + ((int64_t{stepB_} * V) >> 8);
    // The side is rounded up unless it is within 0.00001 of a whole number. A 100-pixel side at
    // scale 1.5 gives 150; at 1.505 (150.5) it gives 151.
    int32_t outW = sideLimit(std::trunc(sx * w / 65536.0 + 0.99999));
    int32_t outH = sideLimit(std::trunc(sy * h / 65536.0 + 0.99999));
    if (setup.clip) {
      outW = std::min(outW, picture->width);
      outH = std::min(outH, picture->height);
    }
    // A side under 2 or over the limit (including sideLimit's 8193) fails as kTooSmall.
    if (outW < 2 || outH < 2 || outW > kMaxTransformedSide || outH > kMaxTransformedSide)
      return kTooSmall;
    // The anchor in 16.16 source pixels, and where it lands in the copy.
    const double ax = setup.anchorX + anchorStepX_ * static_cast<double>(V) / 256.0;
    const double ay = setup.anchorY + anchorStepY_ * static_cast<double>(V) / 256.0;
    const double fx = sx / 65536.0, fy = sy / 65536.0;
    // With clipping and enlargement, the anchor keeps its source coordinate in the copy. Otherwise
    // it moves to its scaled place, rounded up: anchor 10 at scale 2 lands at 20.
    anchorOutX = setup.clip && sx > 65536 ? static_cast<int32_t>(ax)
                                          : static_cast<int32_t>(std::ceil(ax * fx));
    anchorOutY = setup.clip && sy > 65536 ? static_cast<int32_t>(ay)
                                          : static_cast<int32_t>(std::ceil(ay * fy));
    StretchRect reference{0, 0, picture->width, picture->height};
    if (setup.clip) {
      // The part of the picture the clipped copy shows, around the anchor.
      reference.width = std::max(2, static_cast<int32_t>(std::lround(outW / fx)));
      reference.height = std::max(2, static_cast<int32_t>(std::lround(outH / fy)));
      reference.x = static_cast<int32_t>(std::lround(ax - anchorOutX / fx));
      reference.y = static_cast<int32_t>(std::lround(ay - anchorOutY / fy));
    }
    if (!allocateImage(out, outW, outH, kModeA8R8G8B8)) return kTooSmall;
    stretchRectangle(out.view, {0, 0, outW, outH}, source.view, reference, filter);
  } else {
    const int64_t s = setup.scaleX + ((int64_t{stepA_} * V) >> 8);
    // With no easing curve e = V*256, so the angle step adds stepB_*V/256. With a curve, e is the
    // curve's 0..65536 fraction at step V of 256.
    const int64_t e = easingCurve_ == 0 ? V * 256 : positionFraction(easingCurve_, V, 256);
    const int64_t angle = setup.angle + ((int64_t{stepB_} * e) >> 16);
    // A zero scale, or one outside int32, fails. A negative scale is passed on to rotateZoomAbout,
    // while the size is computed from its magnitude.
    if (s == 0 || s < INT32_MIN || s > INT32_MAX) return kTooSmall;
    const double scale = std::fabs(static_cast<double>(s)) / 65536.0;
    const double farX = std::max<double>(setup.anchorX, w - setup.anchorX);
    const double farY = std::max<double>(setup.anchorY, h - setup.anchorY);
    // The square must hold the picture at any angle: twice the farthest anchor-to-edge distance,
    // times the square root of 2, times the scale. A 100x60 picture anchored at (20, 30) at scale
    // 1 gives ceil(160*1.414) = 227.
    int32_t side = sideLimit(std::ceil(2 * scale * std::max(farX, farY) * std::sqrt(2.0)));
    // Rounded up to even (227 becomes 228) so the centre, where the anchor lands, is the whole
    // pixel side/2.
    side += side & 1;
    const int32_t outW = setup.clip ? std::min(side, picture->width) : side;
    const int32_t outH = setup.clip ? std::min(side, picture->height) : side;
    if (outW < 2 || outH < 2 || outW > kMaxTransformedSide || outH > kMaxTransformedSide)
      return kTooSmall;
    if (!allocateImage(out, outW, outH, kModeA8R8G8B8)) return kTooSmall;
    rotateZoomAbout(out.view, source.view, static_cast<int32_t>(s),
                    static_cast<int32_t>(angle % (360 * 65536)), setup.anchorX, setup.anchorY,
                    filter);
    anchorOutX = outW / 2;
    anchorOutY = outH / 2;
  }
  // Commit point: only here do the copy, mode, origin and image size change together. The mask
  // cache is left to the callers.
  transformed_ = std::move(out);
  imageMode_ = mode;
  originX_ = -anchorOutX;
  originY_ = -anchorOutY;
  DisplayObject::setImageSize(transformed_.view.width, transformed_.view.height);
  return kBuilt;
}

int Sprite::setTransformed(int32_t mode, const TransformSetup& setup) {
  // The copy is built from the setup alone at the current value, with zero steps and no curve. The
  // saved steps come back only if the build fails.
  const int32_t savedSteps[5] = {anchorStepX_, anchorStepY_, stepA_, stepB_, easingCurve_};
  anchorStepX_ = anchorStepY_ = stepA_ = stepB_ = easingCurve_ = 0;
  const int result = buildTransformed(mode, setup, value_);
  if (result != kBuilt) {
    anchorStepX_ = savedSteps[0], anchorStepY_ = savedSteps[1], stepA_ = savedSteps[2];
    stepB_ = savedSteps[3], easingCurve_ = savedSteps[4];
    return result;
  }
  // setup_ and the bitmap are recorded only after a successful build. The ripple table is cleared
  // because this mode does not use it.
  rippleTable_.clear();
  setup_ = setup;
  bitmap_ = setup.bitmap;
  bitmapSerial_ = bitmaps_.serial(setup.bitmap);
  levelTarget_ = -1;
  rebuildMaskCache();
  return kBuilt;
}

int Sprite::setScaled(const TransformSetup& setup) { return setTransformed(kScaled, setup); }

int Sprite::setRotated(const TransformSetup& setup) { return setTransformed(kRotated, setup); }

void Sprite::setScreenMask(int32_t n) {
  // -1 drops the mask and its cache. Any other number records its serial now, so a later reload of
  // that number makes current() refuse it, and the cache stays as last built.
  if (n == -1) {
    maskActive_ = false;
    mask_ = -1;
    maskCache_ = OwnedImage{};
    return;
  }
  maskActive_ = true;
  mask_ = n;
  maskSerial_ = bitmaps_.serial(n);
  rebuildMaskCache();
}

void Sprite::rebuildMaskCache() {
  // Returns without change when no mask is active, the sprite is empty, or the mask or picture is
  // no longer current. The old cache then stays. Mix and ripple modes have no picture here.
  if (!maskActive_ || image_.width <= 0 || image_.height <= 0) return;
  const ImageView* mask = current(mask_, maskSerial_);
  const ImageView* picture = nullptr;
  if (imageMode_ == kPlain) picture = current(bitmap_, bitmapSerial_);
  if (imageMode_ == kScaled || imageMode_ == kRotated)
    picture = transformed_.view.pixels ? &transformed_.view : nullptr;
  if (!mask || !picture) return;
  OwnedImage cache;
  if (!allocateImage(cache, image_.width, image_.height, kModeA8R8G8B8)) return;
  // The mask covers the screen: the part under the sprite, clipped to the mask itself (not to
  // the screen, which may have grown since the mask was set).
  int32_t x = 0, y = 0;
  drawOrigin(x, y);
  // 64-bit bounds keep x + width from overflowing. A sprite at x = -20, 100 wide, over a 640-wide
  // mask covers mask columns 0..79 and sprite columns 20..99.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + image_.width, mask->width);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + image_.height, mask->height);
  if (right > left && bottom > top) {
    const Rect onMask{static_cast<int32_t>(left), static_cast<int32_t>(top),
                      static_cast<int32_t>(right - 1), static_cast<int32_t>(bottom - 1)};
    const Rect onSprite{static_cast<int32_t>(left - x), static_cast<int32_t>(top - y),
                        static_cast<int32_t>(right - 1 - x), static_cast<int32_t>(bottom - 1 - y)};
    // Only the overlap is combined. The rest of the new cache is not written here.
    grayscaleCombine(cache.view.sub(onSprite), picture->sub(onSprite), mask->sub(onMask));
  }
  maskCache_ = std::move(cache);
}

}  // namespace orv
