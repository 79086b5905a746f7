/*
 * Draws the background layer from screen-sized pictures held in a BitmapStore, by a type number
 * from 1 to 11 that picks how the pictures, masks, maps and effect routines are combined. Pictures
 * are held as Refs, a number together with the bitmap's serial at the time it was referenced, and
 * a Ref whose serial no longer matches resolves to nothing. useType resets every effect setting
 * when the type changes, and the setters and setParameter then fill in the settings for that type.
 * draw renders the requested area from these settings and fills the target with black when the
 * source is off or the type's pictures cannot be used.
 */
#include "display/background.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "display/display_list.h"
#include "effects/drawing.h"
#include "effects/effect_math.h"
#include "effects/maps.h"
#include "effects/transforms.h"
#include "graphics/bitmap_store.h"
#include "graphics/blitter.h"

namespace orv {

namespace {

// X1R5G5B5 targets take the colour as one 16-bit word, 4-byte pixels take it whole, and other
// depths repeat its low byte through the row.
void fillView(const ImageView& v, uint32_t colour) {
  for (int32_t y = 0; y < v.height; ++y) {
    uint8_t* row = v.row(y);
    if (v.mode == kModeX1R5G5B5) {
      const uint16_t word = toRgb555(colour);
      for (int32_t x = 0; x < v.width; ++x) std::memcpy(row + 2 * x, &word, 2);
    } else if (v.bpp == 4) {
      for (int32_t x = 0; x < v.width; ++x) std::memcpy(row + 4 * x, &colour, 4);
    } else {
      std::memset(row, static_cast<int>(colour & 0xFF), static_cast<size_t>(v.width) * v.bpp);
    }
  }
}

// kBlack and kWhite are picture numbers that mean a plain fill rather than a stored bitmap.
bool isPlain(int32_t n) { return n == Background::kBlack || n == Background::kWhite; }
uint32_t plainColour(int32_t n) { return n == Background::kWhite ? 0xFFFFFFu : 0u; }

}  // namespace

Background::Background(DisplayList& list, const BitmapStore& bitmaps, const RippleTables& ripples)
    : DisplayObject(list, kKindBackground, 0), bitmaps_(bitmaps), ripples_(ripples) {
  show_ = 1;
}

// Returns true only when the size or mode changed and the image was resized.
bool Background::fitToScreen(const ImageView& screen) {
  if (image_.width == screen.width && image_.height == screen.height && image_.mode == screen.mode)
    return false;
  setImageSize(screen.width, screen.height);
  return true;
}

bool Background::usable(int32_t n) const {
  const ImageView* v = bitmaps_.view(n);
  return v && v->width == image_.width && v->height == image_.height && v->mode == image_.mode;
}

// Plain numbers and numbers with no bitmap get serial -1.
Background::Ref Background::ref(int32_t n) const {
  if (isPlain(n)) return {n, -1};
  return {n, bitmaps_.view(n) ? bitmaps_.serial(n) : -1};
}

// A number whose bitmap is gone, or whose serial differs from the one in the Ref, gives null, so a
// bitmap stored again under the same number is not drawn.
const ImageView* Background::resolve(const Ref& r) const {
  const ImageView* v = bitmaps_.view(r.n);
  if (!v || bitmaps_.serial(r.n) != r.serial) return nullptr;
  return v;
}

void Background::useType(int32_t type) {
  // Choosing the current type again keeps every setting and only asks for a full redraw.
  if (type != type_) {
    // As a new background of the type: nothing of the old one stays.
    type_ = type;
    pictures_.clear();
    rule_ = map_ = map2_ = Ref{};
    rippleTable_.clear();
    vagueness_ = bx_ = by_ = viewX_ = viewY_ = value_6_ = gradient_ = 0;
    scale_ = 0x10000, angle_ = pulse_ = speed_ = style_ = link_ = 0;
    x_ = y_ = 0;
    level_ = transparency_ = value_ = 0;
    effectMode_ = 128;
    // Show and source come back from the values stored by setShowAndSource or resetToDefault.
    show_ = storedShow_;
    source_ = storedSource_;
    list_.setBackgroundType(type);
  }
  list_.markFullRedraw();
}

void Background::setShowAndSource(int32_t show, int32_t source) {
  storedShow_ = show;
  storedSource_ = source;
  setShown(show);
  source_ = source;
  list_.markFullRedraw();
}

void Background::resetToDefault() {
  storedShow_ = 1;
  storedSource_ = 0;
  useType(1);
  // useType(1) keeps the pictures when the type is already 1, so they are cleared here as well.
  pictures_.clear();
  show_ = 1;
  source_ = 0;
}

void Background::moveTo(int32_t x, int32_t y) {
  if (type_ == 3) {
    // The view of the plane; positions outside it are ignored.
    if (x >= 0 && y >= 0 && x <= image_.width && y <= image_.height) viewX_ = x, viewY_ = y;
    return;
  }
  DisplayObject::moveTo(x, y);
}

void Background::setLevel(int32_t level) {
  // The table is rebuilt at the new level from the last start before the level is stored.
  if (type_ == 8) buildRippleTable(rippleStart_, level);
  DisplayObject::setLevel(level);
}

uint32_t Background::setParameter(uint32_t number, int32_t a, int32_t b) {
  switch (number) {
    case 0x80:
      if (type_ != 10) break;
      // At full level, type 10's scale comes out as pulse_ + scale_, so a pulse of -scale_ would
      // give scale 0, which render refuses.
      if (a == -scale_) return kParamBadArguments;
      pulse_ = a, speed_ = b;
      return 0;
    case 0x100:
      if (type_ != 8) break;
      // If the table cannot be built, the level stays as it was.
      if (!buildRippleTable(a, b)) return kParamBadArguments;
      DisplayObject::setLevel(b);
      return 0;
    case 0x101:
      if (type_ != 10) break;
      if (a == 0) return kParamBadArguments;
      scale_ = a, angle_ = b, pulse_ = 0;
      return 0;
    case 0x102: {
      if (type_ != 9) break;
      // a holds x and y and b holds width and height, each as a signed 16-bit half with the low
      // half first, stored as 16.16 values; b = 0x00F00140 gives width 320 and height 240.
      const int32_t w = static_cast<int16_t>(b & 0xFFFF), h = static_cast<int16_t>(b >> 16);
      if (w < 2 || h < 2) return kParamBadArguments;
      zoomTo_[0] = int64_t{static_cast<int16_t>(a & 0xFFFF)} << 16;
      zoomTo_[1] = int64_t{static_cast<int16_t>(a >> 16)} << 16;
      zoomTo_[2] = int64_t{w} << 16;
      zoomTo_[3] = int64_t{h} << 16;
      return 0;
    }
    default: break;
  }
  // Other numbers, and these numbers on other types, go to DisplayObject.
  return DisplayObject::setParameter(number, a, b);
}

int Background::setRipple(Ref map, uint32_t entries, uint32_t ripple) {
  // A ripple that does not fit returns its code and leaves the map and table unchanged.
  const int fit = ripples_.fit(ripple, 0, entries);
  if (fit != kRippleOk) return fit;
  map_ = map;
  rippleNumber_ = ripple;
  rippleEntries_ = entries;
  buildRippleTable(0, level_);
  return 0;
}

bool Background::buildRippleTable(int32_t start, int32_t level) {
  // Four words per entry; the old table and start stay unless sampling succeeds.
  std::vector<uint32_t> table(static_cast<size_t>(rippleEntries_) * 4);
  if (ripples_.sample(table.data(), rippleNumber_, start, level, rippleEntries_) != kRippleOk)
    return false;
  rippleTable_ = std::move(table);
  rippleStart_ = start;
  return true;
}

void Background::setZoomView(int32_t x, int32_t y, int32_t width, int32_t height) {
  zoomFrom_[0] = int64_t{x} << 16, zoomFrom_[1] = int64_t{y} << 16;
  zoomFrom_[2] = int64_t{width} << 16, zoomFrom_[3] = int64_t{height} << 16;
  // From and to start equal, so the zoom stays still until 0x102 sets a target.
  for (int i = 0; i < 4; ++i) zoomTo_[i] = zoomFrom_[i];
}

void Background::setRotation(int32_t scale, int32_t angle) {
  scale_ = scale, angle_ = angle, pulse_ = speed_ = 0;
}

void Background::draw(const ImageView& target, const Rect& area, uint32_t) {
  // A source of 0, or a render that fails, leaves the target black.
  if (source_ != 0 && render(target, area)) return;
  fillView(target, 0);
}

template <typename F>
bool Background::renderWhole(const ImageView& target, const Rect& area, F f) {
  // When the area starts at the origin and the target is the image's size, the effect draws
  // straight into the target; otherwise it draws the whole image and copies the area out.
  if (area.left == 0 && area.top == 0 && target.width == image_.width &&
      target.height == image_.height)
    return f(target);
  OwnedImage whole;
  if (!allocateImage(whole, image_.width, image_.height, target.mode)) return false;
  if (!f(whole.view)) return false;
  blit(target, -area.left, -area.top, whole.view, 128, 0);
  return true;
}

bool Background::render(const ImageView& target, const Rect& area) {
  const int32_t L = effectiveLevel();
  auto picture = [&](size_t i) -> const ImageView* {
    return i < pictures_.size() ? resolve(pictures_[i]) : nullptr;
  };
  auto screenSized = [&](const ImageView* v) {
    return v && v->width == image_.width && v->height == image_.height;
  };
  // Moving every picture by minus the area's corner puts that corner at the target's origin: with
  // area.left 100, picture column 100 lands in target column 0.
  const int32_t l = -area.left, t = -area.top;
  switch (type_) {
    case 1: {
      const ImageView* p = picture(0);
      if (!p) return false;
      blit(target, l, t, *p, 128, 0);
      return true;
    }
    case 2: {
      const ImageView* a = picture(0);
      if (!a || pictures_.size() < 2) return false;
      if (isPlain(pictures_[1].n)) {
        blit(target, l, t, *a, pictures_[1].n == kBlack ? 192 : 193, L);
        return true;
      }
      const ImageView* b = picture(1);
      if (!b) return false;
      blitOver(target, l, t, *b, *a, 240, L);
      return true;
    }
    case 3: {
      const int32_t w = image_.width, h = image_.height;
      // Picture q sits in a 2 x 2 plane, bit 0 of q for the right half and bit 1 for the bottom
      // half, and the plane is moved by minus the view.
      for (size_t q = 0; q < 4; ++q) {
        const ImageView* p = picture(q);
        if (!p) return false;
        const int32_t qx = (q & 1) ? w : 0, qy = (q & 2) ? h : 0;
        blit(target, qx - viewX_ + l, qy - viewY_ + t, *p, 128, 0);
      }
      return true;
    }
    case 4: {
      const ImageView* a = picture(0);
      if (!a || pictures_.size() < 2) return false;
      const int32_t bn = pictures_[1].n;
      const bool none = bn == kNone || bn == -1;
      const ImageView* b = none || isPlain(bn) ? nullptr : picture(1);
      if (!none && !isPlain(bn) && !b) return false;
      const bool hasRule = rule_.n != -1 && rule_.n != kNone;
      const ImageView* rule = hasRule ? resolve(rule_) : nullptr;
      const bool ruleFits = rule && rule->width == a->width && rule->height == a->height;
      // A second picture, a rule of the first picture's size and both pictures at one place allow
      // the single pass; otherwise the back is drawn first and the front over it.
      if (b && ruleFits && bx_ == x_ && by_ == y_) {
        // Both pictures at one place: the frame in one pass.
        maskedWipeOver(target, x_ + l, y_ + t, *b, *a, *rule, vagueness_, L);
        return true;
      }
      if (isPlain(bn))
        fillView(target, plainColour(bn));
      else if (b)
        blit(target, bx_ + l, by_ + t, *b, 128, 0);
      if (hasRule) {
        if (!ruleFits) return false;
        maskedWipe(target, x_ + l, y_ + t, *a, *rule, vagueness_, L);
        return true;
      }
      // Without a rule the blit mode follows the back: a plain colour, no picture at all, or a
      // bitmap.
      const int32_t mode = isPlain(bn) ? (bn == kBlack ? 192 : 193)
                           : none      ? (L == 0 ? 128 : 192)
                                       : 1;
      blit(target, x_ + l, y_ + t, *a, mode, L);
      return true;
    }
    case 5: {
      // The level picks which picture is shown.
      if (L < 0 || static_cast<size_t>(L) >= pictures_.size()) return false;
      const ImageView* p = picture(static_cast<size_t>(L));
      if (!p) return false;
      blit(target, l, t, *p, 128, 0);
      return true;
    }
    case 6: {
      const ImageView* p = picture(0);
      const ImageView* m1 = resolve(map_);
      // map2_ is optional; -1 leaves it out.
      const ImageView* m2 = map2_.n == -1 ? nullptr : resolve(map2_);
      // The maps are read per screen pixel: they must still have the screen's size.
      if (!p || !screenSized(p) || !screenSized(m1) || (map2_.n != -1 && !screenSized(m2)))
        return false;
      return renderWhole(target, area, [&](const ImageView& out) {
        return vectorWarp(out, *p, *m1, m2, L, value_6_ != 0) == kTransformDone;
      });
    }
    case 7: {
      const ImageView* p = picture(0);
      if (!screenSized(p)) return false;
      return renderWhole(target, area, [&](const ImageView& out) {
        return horizontalGradation(out, *p, gradient_, std::clamp(L, 0, 256)) == kTransformDone;
      });
    }
    case 8: {
      const ImageView* p = picture(0);
      const ImageView* map = resolve(map_);
      if (!screenSized(p) || !screenSized(map)) return false;
      // Picture and map are cut to the area, and the target is cut to the same size.
      const ImageView src = p->sub(area);
      const ImageView out = target.sub({0, 0, src.width - 1, src.height - 1});
      return rippleDraw(out, src, *p, map->sub(area),
                        {rippleTable_.data(), static_cast<uint32_t>(rippleTable_.size())}) ==
             kDrawDone;
    }
    case 9: {
      const ImageView* p = picture(0);
      if (!p) return false;
      int64_t r[4];
      // Each edge moves from zoomFrom_ to zoomTo_ in 256 steps of the level: a width going from
      // 320 to 160 at L = 128 gives 240, and no side is taken below 2.
      for (int i = 0; i < 4; ++i) r[i] = zoomFrom_[i] + L * (zoomTo_[i] - zoomFrom_[i]) / 256;
      const StretchRect ref{static_cast<int32_t>(r[0] >> 16), static_cast<int32_t>(r[1] >> 16),
                            std::max<int32_t>(2, static_cast<int32_t>(r[2] >> 16)),
                            std::max<int32_t>(2, static_cast<int32_t>(r[3] >> 16))};
      return renderWhole(target, area, [&](const ImageView& out) {
        fillView(out, 0);
        stretchRectangle(out, {0, 0, out.width, out.height}, *p, ref, Filter::Bilinear128);
        return true;
      });
    }
    case 10: {
      const ImageView* p = picture(0);
      if (!p) return false;
      // The angle advances by speed_ * L / 256 and is wrapped below 360 * 65536.
      const int64_t angle = angle_ + ((int64_t{speed_} * L) >> 8);
      int64_t scale = scale_;
      if (pulse_ != 0 && L != 0) {
        const double d = pulse_, ad = std::fabs(d);
        // x runs from 0 to 256 as L goes from 0 to 256; at L near 0 the added term is 0 and the
        // scale is scale_, and at L = 256 it is pulse_ + scale_.
        const double x = std::sin(L * std::numbers::pi / 512) * 256;
        const double s = d < 0 ? 1.0 : -1.0;
        scale =
            truncToInt64((d / (ad - x * (ad - 65536.0) / 256) + s * (256 - x) / 256) * 65536.0) +
            scale_;
      }
      // A zero scale, or one outside int32, fails the render and so leaves the target black.
      if (scale == 0 || scale < INT32_MIN || scale > INT32_MAX) return false;
      return renderWhole(target, area, [&](const ImageView& out) {
        return rotateZoom(out, *p, static_cast<int32_t>(scale),
                          static_cast<int32_t>(angle % (360 * 65536)),
                          Filter::Nearest) == kTransformDone;
      });
    }
    case 11: {
      const ImageView* front = picture(0);
      if (!front || pictures_.size() < 2) return false;
      const int32_t bn = pictures_[1].n;
      const ImageView* back = isPlain(bn) ? nullptr : picture(1);
      if (!isPlain(bn) && !back) return false;
      return renderWhole(target, area, [&](const ImageView& out) {
        // With link_ off only the front is mosaicked; with it on the front is blended over the
        // back picture, or mosaicked over a plain fill.
        if (link_) {
          if (back) {
            mosaicOver(out, *back, 256 - L, *front, L, L);
          } else {
            fillView(out, plainColour(bn));
            mosaic(out, *front, L, L);
          }
        } else {
          mosaic(out, *front, L, 0);
        }
        return true;
      });
    }
    // Unknown types fail, and draw fills black.
    default: return false;
  }
}

}  // namespace orv
