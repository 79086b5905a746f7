#pragma once
// Owner of every display object: the per-kind slot tables behind the script's object handles,
// the draw list, the current background, the auto-refresh switches and the click regions.
//
// A handle's top byte selects the kind's table and its low 24 bits the slot; handle 0 is the
// current background. Creation numbers count per kind from 0 and are not reused before a reset.
// Lives in the Engine and is used only on the main thread.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "display/background.h"
#include "display/display_list.h"
#include "display/display_object.h"
#include "input/input_model.h"

namespace orv {

class Engine;
class Sprite;

struct KindTable {
  ObjectKind kind;
  uint32_t prefix;  // handle of slot 0
  size_t slots;
};

// Every kind a handle may name, in the order of the object table.
constexpr std::array<KindTable, 8> kKindTables = {{
    {kKindSprite, 0x80000000u, 256},
    {kKindFilter, 0x90000000u, 8},
    {kKindEffector, 0x91000000u, 8},
    {kKindMap, 0xA0000000u, 8},
    {kKindWindow, 0xB0000000u, 16},
    {kKindParticles, 0xC0000000u, 8},
    {kKindKnob, 0xF0000000u, 16},
    {kKindGroup, 0xF1000000u, 8},
}};

struct ClickRegion {
  uint32_t sprite;  // handle
  int32_t number;
  int32_t state = 0;
};

class DisplayManager : public LayerOwners {
 public:
  explicit DisplayManager(Engine& engine);
  ~DisplayManager() override;

  DisplayList& list() { return list_; }
  Background& background() { return *background_; }

  // Null for every handle that names no live object.
  DisplayObject* resolve(uint32_t handle) const;
  Sprite* resolveSprite(uint32_t handle) const;
  // The handle of a live object (0 for the background).
  uint32_t handleOf(const DisplayObject& o) const;

  // 0 when the kind has no free slot.
  uint32_t createSprite();
  uint32_t createGroup();
  // Places an object of a kind another subsystem builds (message windows); 0 when the kind
  // has no free slot.
  uint32_t createObject(ObjectKind kind,
                        const std::function<std::unique_ptr<DisplayObject>(uint32_t)>& make) {
    return place(kind, make);
  }
  // Invalidates the object if shown, takes it out of the draw list and its slot.
  void destroy(uint32_t handle);

  // Auto refresh ($90 0A): changes made by object motions request a refresh.
  void setAutoRefresh(bool enable, bool full) { autoRefresh_ = enable, autoRefreshFull_ = full; }
  bool autoRefresh() const { return autoRefresh_; }
  void refreshAfterChange();

  // LayerOwners: objects own mouse layer entries by their handles.
  bool ownerRect(uint32_t owner, Rect& out) override;
  bool ownerHit(uint32_t owner, int32_t x, int32_t y) override;

  // The pointer in screen pixels (0, 0 without a window).
  void pointer(int32_t& x, int32_t& y) const;

  // Click regions, newest first.
  void addClickRegion(uint32_t sprite);
  bool removeClickRegion(uint32_t sprite);
  void clearClickRegions();
  int32_t regionUnderPointer() const;
  const ClickRegion* region(int32_t number) const;
  // Central step 3.
  void updateClickRegions();
  const std::deque<ClickRegion>& clickRegions() const { return regions_; }

  // At every start of a script run: every object but the background destroyed, counters to 0,
  // the draw list holding only the background, auto refresh (1, 0), floor 0, full redraw.
  void resetObjects();
  void resetClickRegions() { clearClickRegions(); }
  void resetRepaintSwitches() { setAutoRefresh(true, false); }

  size_t liveCount(ObjectKind kind) const;

 private:
  struct Table {
    std::vector<std::unique_ptr<DisplayObject>> slots;
    size_t live = 0;
    uint32_t created = 0;
  };
  Table* tableOf(ObjectKind kind);
  const Table* tableOf(ObjectKind kind) const;
  using ObjectFactory = std::function<std::unique_ptr<DisplayObject>(uint32_t creationNumber)>;
  uint32_t place(ObjectKind kind, const ObjectFactory& make);

  Engine& engine_;
  DisplayList list_;
  std::unique_ptr<Background> background_;
  std::array<Table, kKindTables.size()> tables_;
  bool autoRefresh_ = true;
  bool autoRefreshFull_ = false;
  std::deque<ClickRegion> regions_;
  int32_t nextRegion_ = 0;
};

}  // namespace orv
