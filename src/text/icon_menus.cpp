// Icon menus inside a message window: pictures placed in the text area, the focus following
// the pointer, and selection by click, key, message or cancel.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/text_encoding.h"
#include "display/display_manager.h"
#include "engine/engine.h"
#include "graphics/blitter.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "script/wait_object.h"
#include "text/message_window.h"
#include "text/window_ops.h"

namespace orv {

namespace {

// One level serves as the mouse layer, the keyboard layer and both arguments of actionMask, so all
// three refer to the same level.
constexpr uint32_t kIconMenuLevel = 2;
constexpr uint32_t kIconFocusEvent = 0x20000001u;
constexpr uint32_t kSelectMessage = 512;
// Record counts outside 1..64 raise a script error in checkCount.
constexpr int32_t kMaxIcons = 64;
constexpr int kOverlays = MessageWindow::kIcons;

// x and y are offsets in the text area, as for the icon; a bitmap of -1 means none.
struct Overlay {
  int32_t x = 0, y = 0, bitmap = -1;
};

// Records of 4 words fill x, y, bitmap and focusBitmap. Records of 16 words fill x, y, bitmap,
// four overlays and hitBitmap. key stays -1, no key, unless a key table sets it.
struct IconRecord {
  int32_t x = 0, y = 0;  // in the text area
  int32_t bitmap = -1;
  int32_t focusBitmap = -1;     // B0
  Overlay overlays[kOverlays];  // B1
  int32_t hitBitmap = -1;       // B1
  int32_t key = -1;
};

// A handle that resolves to nothing, or to another kind of display object, raises a script error.
MessageWindow& iconWindow(ScriptThread& t, uint32_t handle) {
  DisplayObject* o = engineOf(t).display->resolve(handle);
  if (!o || o->kind() != kKindWindow)
    raise_script_error(sjisf("無効なウィンドウハンドルが指定されました"), t);
  return *static_cast<MessageWindow*>(o);
}

void checkCount(ScriptThread& t, int32_t count) {
  if (count < 1 || count > kMaxIcons)
    raise_script_error(sjisf("無効なアイコン数 [ %d ] が指定されました", count), t);
}

// Reads count records of 4 (B0) or 16 (B1) words; every named bitmap must exist.
std::vector<IconRecord> readIcons(ScriptThread& t, int32_t count, uint32_t table, bool overlays) {
  const uint32_t words = overlays ? 16 : 4;
  // The whole table is requested at once: e.g. 3 records of 16 words are 192 bytes.
  const uint8_t* p = t.access(table, static_cast<uint32_t>(count) * words * 4u);
  auto word = [&](int32_t i, uint32_t k) {
    int32_t v;
    // Word k of record i starts at byte (i * words + k) * 4; memcpy reads it whatever its
    // alignment.
    std::memcpy(&v, p + (static_cast<size_t>(i) * words + k) * 4, 4);
    return v;
  };
  const BitmapStore& bitmaps = engineOf(t).bitmaps;
  bool allThere = true;
  // The main bitmap must exist, while focus, overlay and hit bitmaps may be negative, meaning
  // none. A missing bitmap is only flagged here, so all records are read before the single error
  // is raised.
  auto need = [&](int32_t n, bool optional) {
    if (optional && n < 0) return;
    if (!bitmaps.view(n)) allThere = false;
  };
  std::vector<IconRecord> out(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    IconRecord& r = out[static_cast<size_t>(i)];
    r.x = word(i, 0);
    r.y = word(i, 1);
    r.bitmap = word(i, 2);
    need(r.bitmap, false);
    if (!overlays) {
      r.focusBitmap = word(i, 3);
      need(r.focusBitmap, true);
      continue;
    }
    // Four x, y, bitmap triples fit between the icon's own three words and the hit bitmap.
    for (int k = 0; k < 4; ++k) {
      Overlay& o = r.overlays[k];
      o.x = word(i, 3 + 3 * k);
      o.y = word(i, 4 + 3 * k);
      o.bitmap = word(i, 5 + 3 * k);
      need(o.bitmap, true);
    }
    r.hitBitmap = word(i, 15);
    need(r.hitBitmap, true);
  }
  if (!allThere)
    raise_script_error(sjisf("指定されたビットマップの中に無効なものが含まれています"), t);
  return out;
}

void drawNormal(Engine& e, MessageWindow& w, const IconRecord& r) {
  const ImageView* v = e.bitmaps.view(r.bitmap);
  if (!v) return;
  // Icon positions are relative to the window's valid area; the changed rectangle covers the whole
  // bitmap so that part is redrawn.
  const int32_t x = w.valid.left + r.x, y = w.valid.top + r.y;
  blit(w.text.view, x, y, *v, 128, 0);
  w.changed({x, y, x + v->width - 1, y + v->height - 1});
}

// The wait an icon menu leaves on its script thread. Each poll moves the focus to the icon under
// the pointer and checks for a selection, and finishing pushes the result onto the thread.
class IconMenuControl : public WaitObject {
 public:
  IconMenuControl(ScriptThread& owner, uint32_t handle, std::vector<IconRecord> icons,
                  bool overlays, int32_t focusMode, bool cancel, bool precise)
      : WaitObject(owner),
        engine_(engineOf(owner)),
        handle_(handle),
        icons_(std::move(icons)),
        overlays_(overlays),
        focusMode_(focusMode),
        cancel_(cancel),
        precise_(precise) {
    engine_.input.addMouseLayer(LayerEntry{kIconMenuLevel});
    // Only mode 3 takes keyboard input, and the destructor removes the keyboard layer under the
    // same condition.
    if (focusMode_ == 3) engine_.input.addKeyboardLayer(kIconMenuLevel);
    engine_.input.actionMask(kIconMenuLevel, kIconMenuLevel);
  }
  ~IconMenuControl() override {
    engine_.input.removeMouseLayer(kIconMenuLevel);
    if (focusMode_ == 3) engine_.input.removeKeyboardLayer(kIconMenuLevel);
    // The window may be gone by now, so overlays are hidden only while it still resolves.
    if (MessageWindow* w = window()) {
      if (overlays_) w->hideIcons();
    }
    engine_.surface.requestRefresh(false);
  }

  void handleEvent(uint32_t a, uint32_t b, uint32_t) override {
    // Only message 512 with an index inside the table counts, and poll() acts on it at its next
    // call.
    if (a == kSelectMessage && b < icons_.size()) selectedByMessage_ = static_cast<int32_t>(b);
  }

  int poll() override {
    processEvents();
    MessageWindow* w = window();
    // A window closed during the wait ends it with -1 as the icon.
    if (!w) return finish(-1, 0, 0);
    if (!mayContinue()) return finish(-1, 0, 0, true);
    // A selection by message takes precedence over pointer and keys.
    if (selectedByMessage_ >= 0) return finish(selectedByMessage_, 0, 0);
    int32_t px = 0, py = 0, ox = 0, oy = 0;
    engine_.display->pointer(px, py);
    w->drawOrigin(ox, oy);
    int32_t inX = 0, inY = 0;
    // The pointer is made relative to the window's drawing origin before hit-testing.
    const int32_t under = iconAt(*w, px - ox, py - oy, inX, inY);
    if (under != focused_) moveFocus(*w, under);
    const uint32_t bits = engine_.input.actionMask(kIconMenuLevel, kIconMenuLevel);
    // Bit 0 selects only while an icon has focus, and it reports the point inside that icon.
    if ((bits & 0x1) && focused_ >= 0) return finish(focused_, inX, inY);
    for (size_t i = 0; i < icons_.size(); ++i) {
      const int32_t key = icons_[i].key;
      // Keys are bit numbers 0..31 of the action mask; when several icons' bits are set, the
      // earliest in the table wins.
      if (key >= 0 && key < 32 && (bits & (1u << key)))
        return finish(static_cast<int32_t>(i), 0, 0);
    }
    // Without the cancel flag these bits are ignored and the wait goes on.
    if (cancel_ && (bits & 0x202)) return finish(-1, 0, 0);
    return 0;
  }

  void setKeys(const std::vector<int32_t>& keys) {
    for (size_t i = 0; i < icons_.size() && i < keys.size(); ++i) icons_[i].key = keys[i];
  }

 private:
  MessageWindow* window() const {
    DisplayObject* o = engine_.display->resolve(handle_);
    return o && o->kind() == kKindWindow ? static_cast<MessageWindow*>(o) : nullptr;
  }
  // The topmost (last drawn) icon holding the window point, with the point inside it.
  int32_t iconAt(const MessageWindow& w, int32_t x, int32_t y, int32_t& inX, int32_t& inY) const {
    // Searched from the last icon back, because later icons are drawn over earlier ones.
    for (int32_t i = static_cast<int32_t>(icons_.size()) - 1; i >= 0; --i) {
      const IconRecord& r = icons_[static_cast<size_t>(i)];
      const ImageView* v = engine_.bitmaps.view(r.bitmap);
      if (!v) continue;
      const int32_t u = x - (w.valid.left + r.x), t = y - (w.valid.top + r.y);
      if (u < 0 || t < 0 || u >= v->width || t >= v->height) continue;
      // In precise mode, a point inside the rectangle must also hit the hit bitmap, or the icon's
      // own bitmap when there is none.
      if (precise_ && !hits(r.hitBitmap >= 0 ? engine_.bitmaps.view(r.hitBitmap) : v, u, t))
        continue;
      inX = u;
      inY = t;
      return i;
    }
    return -1;
  }
  // A pixel hits when it is not see-through: alpha in mode 2, any colour otherwise.
  static bool hits(const ImageView* v, int32_t u, int32_t t) {
    // A hit bitmap smaller than the icon misses outside its own size; iconAt passes only
    // non-negative points.
    if (!v || u >= v->width || t >= v->height) return false;
    const uint8_t* p = v->row(t) + static_cast<size_t>(u) * static_cast<size_t>(v->bpp);
    if (v->bpp == 4) {
      uint32_t c;
      std::memcpy(&c, p, 4);
      // E.g. 0x00FFFFFF is a hit in a plain 32-bit bitmap but a miss in A8R8G8B8, whose alpha is
      // 0.
      return v->mode == kModeA8R8G8B8 ? (c >> 24) != 0 : (c & 0xFFFFFF) != 0;
    }
    for (int32_t k = 0; k < v->bpp; ++k)
      if (p[k]) return true;
    return false;
  }
  void moveFocus(MessageWindow& w, int32_t next) {
    if (focused_ >= 0) {
      // The previous icon is redrawn with its normal bitmap, and its overlays are hidden, before
      // the new focus is shown.
      drawNormal(engine_, w, icons_[static_cast<size_t>(focused_)]);
      if (overlays_) w.hideIcons();
    }
    focused_ = next;
    bool hasImage = false;
    if (next >= 0) {
      const IconRecord& r = icons_[static_cast<size_t>(next)];
      if (!overlays_ && r.focusBitmap >= 0) {
        if (const ImageView* v = engine_.bitmaps.view(r.focusBitmap)) {
          const int32_t x = w.valid.left + r.x, y = w.valid.top + r.y;
          blit(w.text.view, x, y, *v, 0, 0);
          w.changed({x, y, x + v->width - 1, y + v->height - 1});
          hasImage = true;
        }
      }
      if (overlays_) {
        for (int k = 0; k < kOverlays; ++k) {
          const Overlay& o = r.overlays[k];
          const ImageView* v = o.bitmap >= 0 ? engine_.bitmaps.view(o.bitmap) : nullptr;
          if (!v) continue;
          w.showIcon(k, v, w.valid.left + o.x, w.valid.top + o.y, 0);
          hasImage = true;
        }
      }
    }
    // The event carries 0xFFFFFFFF when no icon has focus. Otherwise it carries the index, with
    // bit 16 set when an image was shown: icon 3 with a focus bitmap gives 0x10003.
    engine_.shell.events.queue(
        kIconFocusEvent, owner_.id(),
        next < 0 ? 0xFFFFFFFFu : (hasImage ? 1u << 16 : 0u) | static_cast<uint32_t>(next));
    engine_.surface.requestRefresh(false);
  }
  int finish(int32_t icon, int32_t x, int32_t y, bool disabled = false) {
    // Three values are pushed: the point inside the icon, which is zeros unless the pointer chose
    // it, and then the icon index, which is -1 when cancelled or disabled.
    owner_.push(static_cast<uint32_t>(icon >= 0 ? x : 0));
    owner_.push(static_cast<uint32_t>(icon >= 0 ? y : 0));
    owner_.push(static_cast<uint32_t>(disabled ? -1 : icon));
    return 1;
  }

  Engine& engine_;
  uint32_t handle_;
  std::vector<IconRecord> icons_;
  bool overlays_;
  int32_t focusMode_;
  bool cancel_;
  bool precise_;
  int32_t focused_ = -1;
  int32_t selectedByMessage_ = -1;
};

int iconMenu(ScriptThread& t, bool overlays) {
  // Arguments are popped last first: precise, cancel, focus mode, key table, record table, count,
  // window handle.
  const bool precise = t.pop() != 0;
  const bool cancel = t.pop() != 0;
  const int32_t focusMode = t.popInt();
  const uint32_t keyTable = t.pop();
  const uint32_t table = t.pop();
  const int32_t count = t.popInt();
  const uint32_t handle = t.pop();
  checkCount(t, count);
  if (focusMode < 0 || focusMode > 3)
    raise_script_error(sjisf("無効なフォーカスモード [ %d ] が指定されました", focusMode), t);
  std::vector<IconRecord> icons = readIcons(t, count, table, overlays);
  std::vector<int32_t> keys;
  // A key table address of 0 means no keys; otherwise the table holds count words, one key per
  // icon.
  if (keyTable != 0) {
    const uint8_t* p = t.access(keyTable, static_cast<uint32_t>(count) * 4u);
    keys.resize(static_cast<size_t>(count));
    std::memcpy(keys.data(), p, keys.size() * 4);
  }
  MessageWindow& w = iconWindow(t, handle);
  Engine& e = engineOf(t);
  // The window's text is cleared and every icon is drawn in its normal state before the wait
  // begins.
  w.clearText();
  w.textVisible = true;
  for (const IconRecord& r : icons) drawNormal(e, w, r);
  e.surface.requestRefresh(false);
  auto control = std::make_unique<IconMenuControl>(t, handle, std::move(icons), overlays, focusMode,
                                                   cancel, precise);
  control->setKeys(keys);
  t.installWait(std::move(control));
  return kWaitInstalled;
}

// Draws the icons in their normal state and returns at once, without clearing the text or waiting.
int drawIcons(ScriptThread& t, bool overlays) {
  const uint32_t table = t.pop();
  const int32_t count = t.popInt();
  const uint32_t handle = t.pop();
  checkCount(t, count);
  const std::vector<IconRecord> icons = readIcons(t, count, table, overlays);
  MessageWindow& w = iconWindow(t, handle);
  Engine& e = engineOf(t);
  w.textVisible = true;
  for (const IconRecord& r : icons) drawNormal(e, w, r);
  e.surface.requestRefresh(false);
  return kContinue;
}

}  // namespace

// The plain forms read 4-word records with focus bitmaps; the overlay forms read 16-word records
// with overlays and hit bitmaps.
int op_iconMenu(ScriptThread& t) { return iconMenu(t, false); }
int op_iconMenuOverlays(ScriptThread& t) { return iconMenu(t, true); }
int op_drawIcons(ScriptThread& t) { return drawIcons(t, false); }
int op_drawIconsOverlays(ScriptThread& t) { return drawIcons(t, true); }

}  // namespace orv
