/*
 * Owns the display objects in per-kind slot tables, the one background and the display list, and
 * maps handles to objects. A handle is the kind's prefix plus the slot index in the low 24 bits; 0
 * names the background, which lives outside the tables. Creation takes the first free slot and
 * inserts the object into the display list, except for groups. destroy undoes this and also drops
 * the object's click region and input ownership. Click regions tie sprites to mouse layers in the
 * input.
 */
#include "display/display_manager.h"

#include <algorithm>

#include "display/background.h"
#include "display/sprite.h"
#include "engine/engine.h"
#include "platform/main_window.h"

namespace orv {

DisplayManager::DisplayManager(Engine& engine) : engine_(engine) {
  for (size_t i = 0; i < kKindTables.size(); ++i) tables_[i].slots.resize(kKindTables[i].slots);
  background_ = std::make_unique<Background>(list_, engine.bitmaps, engine.effects.ripples);
  // The list learns of the background before screenChanged below, so the background is fitted to
  // the surface's view there.
  list_.setBackground(background_.get());
  list_.setClock(&engine.clock());
  list_.insert(*background_);
  DisplaySurface& surface = engine.surface;
  surface.attach(&engine.bitmaps, &engine.clock(), &list_);
  engine.bitmaps.setScreenMode(surface.pixelMode());
  list_.screenChanged(surface.view());
  list_.markFullRedraw();
  engine.input.setOwners(this);
}

DisplayManager::~DisplayManager() {
  engine_.input.setOwners(nullptr);
  // Input and surface are given null owners before any object is freed.
  engine_.surface.attach(&engine_.bitmaps, &engine_.clock(), nullptr);
  for (Table& t : tables_)
    for (auto& slot : t.slots) slot.reset();
}

DisplayManager::Table* DisplayManager::tableOf(ObjectKind kind) {
  for (size_t i = 0; i < kKindTables.size(); ++i)
    if (kKindTables[i].kind == kind) return &tables_[i];
  return nullptr;
}

const DisplayManager::Table* DisplayManager::tableOf(ObjectKind kind) const {
  return const_cast<DisplayManager*>(this)->tableOf(kind);
}

DisplayObject* DisplayManager::resolve(uint32_t handle) const {
  if (handle == 0) return background_.get();
  const uint32_t index = handle & 0xFFFFFFu;
  for (size_t i = 0; i < kKindTables.size(); ++i) {
    // Only the top byte selects the table: 0x80000003 goes to the table whose prefix has top byte
    // 0x80, slot 3. An index past that table's size, or an empty slot, gives null.
    if ((kKindTables[i].prefix >> 24) != (handle >> 24)) continue;
    if (index >= kKindTables[i].slots) return nullptr;
    return tables_[i].slots[index].get();
  }
  return nullptr;
}

Sprite* DisplayManager::resolveSprite(uint32_t handle) const {
  // A handle whose top byte is not 0x80 gives null before resolve is asked.
  if ((handle >> 24) != 0x80) return nullptr;
  return static_cast<Sprite*>(resolve(handle));
}

uint32_t DisplayManager::handleOf(const DisplayObject& o) const {
  for (size_t i = 0; i < kKindTables.size(); ++i) {
    const auto& slots = tables_[i].slots;
    for (size_t s = 0; s < slots.size(); ++s)
      if (slots[s].get() == &o) return kKindTables[i].prefix + static_cast<uint32_t>(s);
  }
  // Not found gives 0, which is also the background's handle; the background itself is in no
  // table.
  return 0;
}

size_t DisplayManager::liveCount(ObjectKind kind) const {
  const Table* t = tableOf(kind);
  return t ? t->live : 0;
}

uint32_t DisplayManager::place(ObjectKind kind, const ObjectFactory& make) {
  for (size_t i = 0; i < kKindTables.size(); ++i) {
    if (kKindTables[i].kind != kind) continue;
    Table& t = tables_[i];
    auto free = std::find(t.slots.begin(), t.slots.end(), nullptr);
    if (free == t.slots.end()) return 0;
    *free = make(t.created++);
    ++t.live;
    if (kind != kKindGroup) list_.insert(**free);
    return kKindTables[i].prefix + static_cast<uint32_t>(free - t.slots.begin());
  }
  return 0;
}

uint32_t DisplayManager::createSprite() {
  return place(kKindSprite, [this](uint32_t n) -> std::unique_ptr<DisplayObject> {
    return std::make_unique<Sprite>(list_, n, engine_.bitmaps, engine_.effects.ripples);
  });
}

uint32_t DisplayManager::createGroup() {
  return place(kKindGroup, [this](uint32_t n) -> std::unique_ptr<DisplayObject> {
    return std::make_unique<Group>(list_, n);
  });
}

void DisplayManager::destroy(uint32_t handle) {
  DisplayObject* o = resolve(handle);
  // Unknown handles and the background are ignored.
  if (!o || o == background_.get()) return;
  if (o->isShown()) {
    // A shown effector forces a full redraw; any other shown object invalidates its own area. This
    // happens while the object is still in the list.
    if (o->kind() == kKindEffector)
      list_.markFullRedraw();
    else
      o->invalidate();
  }
  list_.remove(*o);
  if (o->kind() == kKindSprite) removeClickRegion(handle);
  engine_.input.removeOwner(handle);
  for (size_t i = 0; i < kKindTables.size(); ++i) {
    if (kKindTables[i].kind != o->kind()) continue;
    Table& t = tables_[i];
    // The slot is reset last, after every use of o, because resetting frees the object.
    t.slots[handle & 0xFFFFFFu].reset();
    --t.live;
    return;
  }
}

void DisplayManager::refreshAfterChange() {
  if (autoRefresh_) engine_.surface.requestRefresh(autoRefreshFull_);
}

void DisplayManager::pointer(int32_t& x, int32_t& y) const {
  x = y = 0;
  // Stays 0, 0 when the surface has no window.
  if (MainWindow* w = engine_.surface.window()) w->cursorPosition(x, y);
}

bool DisplayManager::ownerRect(uint32_t owner, Rect& out) {
  const DisplayObject* o = resolve(owner);
  if (!o) return false;
  const Rect r = o->screenRect();
  out = {r.left, r.top, r.right, r.bottom};
  return true;
}

bool DisplayManager::ownerHit(uint32_t owner, int32_t x, int32_t y) {
  const DisplayObject* o = resolve(owner);
  return o && o->hitTest(x, y) != 0;
}

void DisplayManager::addClickRegion(uint32_t sprite) {
  // The sprite takes the mouse at its own level while the pointer is over it.
  if (const DisplayObject* o = resolve(sprite)) {
    LayerEntry e{o->sortKey()};
    e.owned = true;
    e.owner = sprite;
    engine_.input.addMouseLayer(e);
  }
  // The region is recorded even when the sprite did not resolve and no mouse layer was added.
  // Regions are kept newest first, numbered upward from nextRegion_.
  regions_.push_front(ClickRegion{sprite, nextRegion_++, 0});
}

bool DisplayManager::removeClickRegion(uint32_t sprite) {
  auto it = std::find_if(regions_.begin(), regions_.end(),
                         [&](const ClickRegion& r) { return r.sprite == sprite; });
  if (it == regions_.end()) return false;
  regions_.erase(it);
  engine_.input.removeOwner(sprite);
  return true;
}

void DisplayManager::clearClickRegions() {
  for (const ClickRegion& r : regions_) engine_.input.removeOwner(r.sprite);
  regions_.clear();
  // Numbering restarts at 0 for the next region.
  nextRegion_ = 0;
}

namespace {

bool contains(const Rect& r, int32_t x, int32_t y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

int32_t DisplayManager::regionUnderPointer() const {
  int32_t x = 0, y = 0;
  pointer(x, y);
  for (const ClickRegion& r : regions_) {
    const DisplayObject* o = resolve(r.sprite);
    // Tests the sprite's rectangle, not its hit test. Returns the newest region under the pointer,
    // or -1.
    if (o && contains(o->screenRect(), x, y)) return r.number;
  }
  return -1;
}

const ClickRegion* DisplayManager::region(int32_t number) const {
  for (const ClickRegion& r : regions_)
    if (r.number == number) return &r;
  return nullptr;
}

void DisplayManager::updateClickRegions() {
  // Each region reads the left button at its sprite's level; the mouse layers decide which
  // region the pointer belongs to (the topmost one under it that accepts it by its hit test).
  for (ClickRegion& r : regions_) {
    const DisplayObject* o = resolve(r.sprite);
    // A region whose sprite no longer resolves reads 0.
    r.state = o && (engine_.input.actionMask(0, o->sortKey()) & kActionLeftButton) ? 1 : 0;
  }
}

void DisplayManager::resetObjects() {
  // Regions are cleared while their sprites still exist. The list entries are dropped because they
  // point at the freed objects. Then the background is inserted again and its type is passed on to
  // the list.
  clearClickRegions();
  for (Table& t : tables_) {
    for (auto& slot : t.slots) slot.reset();
    t.live = 0;
    t.created = 0;
  }
  list_.clearEntries();
  list_.clearDirty();
  background_->resetToDefault();
  list_.insert(*background_);
  list_.setBackgroundType(background_->type());
  list_.setEffectorShown(false);
  list_.setKeyFloor(0);
  list_.markFullRedraw();
}

}  // namespace orv
