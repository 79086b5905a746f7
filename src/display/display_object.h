#pragma once
// The base of everything the engine shows: position, priority, effect settings, hit mask, and
// the owner/child links that carry attached objects along with their owner.
//
// Coordinates: x, y are screen pixels (signed); an object's own picture spans localRect() and
// lands on the screen at drawOrigin(). An owner's children form a list, newest first; the
// values that follow an owner are the show flag, position, effect level, transparency and
// morph value. Ownership chains never form a cycle (attach refuses one).

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/image_view.h"

namespace orv {

class DisplayList;

enum ObjectKind : int32_t {
  kKindBackground = 0,
  kKindMap = 1,
  kKindSprite = 2,
  kKindWindow = 3,
  kKindParticles = 4,
  kKindEffector = 6,
  kKindFilter = 7,
  kKindAnchor = 8,
  kKindGroup = 9,
  kKindKnob = 10,
};

// Answers of setParameter and buildImageCache.
constexpr uint32_t kParamNotSupported = 0xFFFF0001u;
constexpr uint32_t kParamBadArguments = 0xFFFF0002u;
constexpr uint32_t kCacheNotSupported = 0x80000001u;
constexpr uint32_t kCacheBadSize = 0x80000002u;
constexpr uint32_t kFrameDrawnCode = 0xF0000000u;

struct HitMask {
  int32_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bits;
  bool present() const { return !bits.empty() || width > 0; }
};

class DisplayObject {
 public:
  DisplayObject(DisplayList& list, ObjectKind kind, uint32_t creationNumber);
  // Detaches every child and leaves the owner.
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  // The virtual operations, in the order every kind shares.
  virtual void setShown(int32_t value);
  virtual void invalidate();
  // Renders the part `area` (object coordinates) of the object into `target`, a view of the
  // same size already placed on the screen picture.
  virtual void draw(const ImageView& target, const Rect& area, uint32_t dirtyKey);
  virtual uint32_t sortKey() const;
  virtual Rect localRect() const;
  virtual Rect screenRect() const;
  virtual void setPosition(int32_t x, int32_t y, bool notifyOwner);
  virtual void moveTo(int32_t x, int32_t y) { setPosition(x, y, true); }
  virtual void position(int32_t& x, int32_t& y) const { x = x_, y = y_; }
  virtual void drawOrigin(int32_t& x, int32_t& y) const { position(x, y); }
  virtual void setLevel(int32_t level);
  virtual int32_t level() const { return level_; }
  virtual void setValue(int32_t value);
  virtual uint32_t setParameter(uint32_t number, int32_t a, int32_t b);
  virtual int hitTest(int32_t x, int32_t y) const;
  virtual void frameDrawn(uint32_t /*code*/, int32_t /*a*/, int32_t /*b*/) {}
  virtual uint32_t buildImageCache() { return kCacheNotSupported; }
  virtual int setImageSize(int32_t width, int32_t height);

  // Companions.
  void setTransparency(int32_t value);
  // False when the child already has an owner or the link would close a cycle.
  bool attach(DisplayObject& child, int32_t dx, int32_t dy);
  bool detach(DisplayObject& child);
  // Rebuilds the hit mask from a picture (null: removes it); hit testing is on afterwards.
  void buildHitMask(const ImageView* picture);
  bool hasImage() const { return image_.pixels != nullptr; }
  void setSizeIfNoImage(int32_t width, int32_t height) {
    if (!hasImage()) setImageSize(width, height);
  }
  // Shown flag, visible flag and transparency below 256 together.
  bool isShown() const { return show_ != 0 && visible_ != 0 && transparency_ < 256; }
  // The level the object draws with, from its effect mode, level and transparency.
  int32_t effectiveLevel() const;
  // Whether `other` is this object or one of its owners, up the chain.
  bool ownedBy(const DisplayObject& other) const;

  ObjectKind kind() const { return kind_; }
  bool isVirtual() const { return kind_ > kKindFilter; }
  int32_t priority() const { return priority_; }
  void setPriority(int32_t p) { priority_ = p; }
  uint32_t serial() const { return serial_; }
  int32_t visible() const { return visible_; }
  void setVisible(int32_t v) { visible_ = v; }
  int32_t showFlag() const { return show_; }
  int32_t effectMode() const { return effectMode_; }
  void setEffectMode(int32_t m) { effectMode_ = m; }
  int32_t transparency() const { return transparency_; }
  int32_t value() const { return value_; }
  DisplayObject* owner() const { return owner_; }
  const ImageView& image() const { return image_; }
  const HitMask& hitMask() const { return hitMask_; }
  void setHitTestEnabled(bool on) { hitTestEnabled_ = on; }

 protected:
  struct Child {
    DisplayObject* child;
    int32_t dx, dy;
  };

  DisplayList& list_;
  int32_t visible_ = 1;
  int32_t show_ = 0;
  ObjectKind kind_;
  int32_t priority_ = 0;
  uint32_t serial_;
  int32_t x_ = 0, y_ = 0;
  ImageView image_{nullptr, 0, 0, 0, kModeX8R8G8B8, 4};
  int32_t effectMode_ = 128;
  int32_t level_ = 0;
  int32_t transparency_ = 0;
  int32_t value_ = 0;
  bool hitTestEnabled_ = true;
  HitMask hitMask_;
  DisplayObject* owner_ = nullptr;
  std::vector<Child> children_;  // newest first
};

// The screen background (display/background.h).
class Background;

// A virtual object that only carries members along.
class Group : public DisplayObject {
 public:
  Group(DisplayList& list, uint32_t creationNumber)
      : DisplayObject(list, kKindGroup, creationNumber) {}
};

}  // namespace orv
