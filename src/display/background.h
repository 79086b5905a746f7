#pragma once
// The screen background: handle 0, kind 0, drawn whatever the priority floor. It is one of
// eleven types, each drawing screen-sized bitmaps with one of the effect routines, with the
// effect level driving its transition:
//   1 plain picture, 2 crossfade, 3 scrollable 2 x 2 plane, 4 rule transition, 5 frame
//   animation, 6 vector-map distortion, 7 horizontal gradation, 8 ripple, 9 zoom and pan,
//   10 rotation, 11 mosaic transition.
//
// The one object lives as long as the display; choosing another type empties it (its pictures,
// level, position, transparency and morph value) as a new background would start. Bitmaps are
// held by number and generation and checked again, with their sizes, at every draw; what a type
// cannot draw (a missing or replaced bitmap, a frame index past the count) is filled with zero.

#include <cstdint>
#include <vector>

#include "display/display_object.h"

namespace orv {

class BitmapStore;
class RippleTables;

class Background : public DisplayObject {
 public:
  // Bitmap numbers that stand for plain black and white, and for none.
  static constexpr int32_t kBlack = 0x7000;
  static constexpr int32_t kWhite = 0x7001;
  static constexpr int32_t kNone = 0x7FFF;

  struct Ref {
    int32_t n = -1;
    int64_t serial = -1;
  };

  Background(DisplayList& list, const BitmapStore& bitmaps, const RippleTables& ripples);

  void draw(const ImageView& target, const Rect& area, uint32_t dirtyKey) override;
  void moveTo(int32_t x, int32_t y) override;
  // Always the screen's corner: the position belongs to picture A of the rule transition.
  void drawOrigin(int32_t& x, int32_t& y) const override { x = y = 0; }
  uint32_t setParameter(uint32_t number, int32_t a, int32_t b) override;
  void setLevel(int32_t level) override;

  // Sizes the background to the screen; true when the size changed.
  bool fitToScreen(const ImageView& screen);
  int32_t type() const { return type_; }

  // Makes the background of the given type, empty, when it has another type; the whole screen
  // is marked for redraw either way.
  void useType(int32_t type);
  // Op 4C: stored for every later background and applied now.
  void setShowAndSource(int32_t show, int32_t source);
  // Start and reset: type 1 without a picture, shown, picture switch 0.
  void resetToDefault();

  // Whether n holds a bitmap of the screen's width, height and pixel mode.
  bool usable(int32_t n) const;
  Ref ref(int32_t n) const;

  // The types' data, set by the instructions after useType.
  void setPictures(std::vector<Ref> pictures) { pictures_ = std::move(pictures); }
  void setPlaneView(int32_t x, int32_t y) { viewX_ = x, viewY_ = y; }
  void setRule(Ref rule, int32_t vagueness, int32_t bx, int32_t by) {
    rule_ = rule, vagueness_ = vagueness, bx_ = bx, by_ = by;
  }
  void setWarp(Ref first, Ref second, int32_t value) {
    map_ = first, map2_ = second, value_6_ = value;
  }
  void setGradient(int32_t type) { gradient_ = type; }
  // 0, or the ripple fit's refusal.
  int setRipple(Ref map, uint32_t entries, uint32_t ripple);
  void setZoomView(int32_t x, int32_t y, int32_t width, int32_t height);
  void setRotation(int32_t scale, int32_t angle);
  void setMosaic(int32_t style, int32_t link) { style_ = style, link_ = link; }

 private:
  const ImageView* resolve(const Ref& r) const;
  bool render(const ImageView& target, const Rect& area);
  // Renders the whole screen with f into the target's part `area` (through a scratch picture
  // when the area is not the whole screen).
  template <typename F>
  bool renderWhole(const ImageView& target, const Rect& area, F f);
  bool buildRippleTable(int32_t start, int32_t level);

  const BitmapStore& bitmaps_;
  const RippleTables& ripples_;
  int32_t type_ = 1;
  int32_t storedShow_ = 1, storedSource_ = 0;
  int32_t source_ = 0;

  std::vector<Ref> pictures_;  // per type: the pictures, in the instruction's order
  int32_t viewX_ = 0, viewY_ = 0;
  Ref rule_;
  int32_t vagueness_ = 0, bx_ = 0, by_ = 0;
  Ref map_, map2_;
  int32_t value_6_ = 0;
  int32_t gradient_ = 0;
  uint32_t rippleNumber_ = 0, rippleEntries_ = 0;
  int32_t rippleStart_ = 0;
  std::vector<uint32_t> rippleTable_;
  int64_t zoomFrom_[4] = {}, zoomTo_[4] = {};  // x, y, width, height in 16.16
  int32_t scale_ = 0x10000, angle_ = 0, pulse_ = 0, speed_ = 0;
  int32_t style_ = 0, link_ = 0;
};

}  // namespace orv
