// Text menus inside a message window: items laid out in columns, a blinking highlight, up to
// two cursor images, and selection by digits, pointer, confirm, cancel and the arrow keys.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/text_encoding.h"
#include "display/display_manager.h"
#include "engine/engine.h"
#include "graphics/blitter.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "script/wait_object.h"
#include "text/message_window.h"
#include "text/text_layout.h"
#include "text/text_system.h"
#include "text/window_ops.h"

namespace orv {

namespace {

// The input layer level the menu registers for both mouse and keyboard and reads its action bits
// from; the destructor removes the same level.
constexpr uint32_t kMenuLevel = 2;
// Event code queued with the owning thread's id and the new item index each time the highlighted
// item changes.
constexpr uint32_t kMenuEvent = 0x10000001u;

// Resolves a handle to a message window, raising a script error when it names nothing or an object
// of another kind.
MessageWindow& menuWindow(ScriptThread& t, uint32_t handle) {
  DisplayObject* o = engineOf(t).display->resolve(handle);
  if (!o || o->kind() != kKindWindow)
    raise_script_error(sjisf("無効なウィンドウハンドルが指定されました"), t);
  return *static_cast<MessageWindow*>(o);
}

struct MenuItem {
  std::string text;
  Rect rect;  // window coordinates
};

// Items are kept in index order; item i sits at column i % columns and row i / columns, so the
// last row may be short.
struct MenuLayout {
  std::vector<MenuItem> items;
  int32_t columns = 1, rows = 1;
};

// The item texts are an array of count script addresses of strings.
MenuLayout layoutItems(ScriptThread& t, MessageWindow& w, int32_t count, uint32_t texts,
                       int32_t columns, bool align) {
  TextSystem& ts = *engineOf(t).text;
  FontSetting* f = w.fontId ? ts.font(w.fontId) : nullptr;
  if (!f) raise_script_error(sjisf("指定されたウィンドウにはフォントが設定されていません"), t);
  MenuLayout m;
  // A column count of 0, which checkMenuCounts allows, becomes 1. Rows round up: 5 items in 2
  // columns give 3 rows, the third holding only item 4.
  m.columns = std::max(columns, 1);
  m.rows = (count + m.columns - 1) / m.columns;
  // Each entry is a 4-byte address copied out with memcpy, so the table need not be aligned.
  const uint8_t* table = t.access(texts, static_cast<uint32_t>(count) * 4u);
  const int32_t areaWidth = w.valid.right - w.valid.left + 1;
  // Integer division: a 301-pixel area in 2 columns gives 150-pixel columns, leaving the last
  // pixel unused.
  const int32_t columnWidth = areaWidth / m.columns;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t address;
    std::memcpy(&address, table + 4 * i, 4);
    MenuItem item;
    item.text = std::string(t.string(address));
    // Width is kept at least 1 so an empty text still gets a non-inverted rectangle.
    const int32_t width = std::max(measureText(ts, item.text, *f, w.proportional).total, 1);
    const int32_t column = i % m.columns, row = i / m.columns;
    const int32_t left = w.valid.left + column * columnWidth;
    // Centring can give an item wider than its column a negative offset, so it starts left of the
    // column.
    const int32_t x = align ? left + (columnWidth - width) / 2 : left;
    const int32_t y = w.valid.top + row * w.linePitch();
    // The rectangle is one font size tall, while rows are spaced by the window's line pitch.
    item.rect = {x, y, x + width - 1, y + w.fontSize - 1};
    m.items.push_back(std::move(item));
  }
  return m;
}

// The item's text as an image of its rectangle, in a colour.
void renderItem(TextSystem& ts, MessageWindow& w, const MenuItem& item, uint32_t colour,
                OwnedImage& out) {
  // The font is used without a null check; layoutItems raises an error when the window has no
  // font.
  FontSetting& f = *ts.font(w.fontId);
  // The image is the item's rectangle grown by one font size in each direction; if allocation
  // fails, out stays without pixels and both callers test for that.
  if (!allocateImage(out, item.rect.right - item.rect.left + 1 + w.fontSize,
                     item.rect.bottom - item.rect.top + 1 + w.fontSize, w.text.view.mode))
    return;
  MessageLayoutRequest rq;
  rq.text = item.text;
  // An effectively unbounded area with wrapping off keeps the item on one line drawn at the image
  // origin.
  rq.area = {0, 0, INT32_MAX - 1, INT32_MAX - 1};
  rq.linePitch = w.linePitch();
  rq.font = &f;
  rq.proportional = w.proportional;
  rq.wrap = false;
  rq.colour = colour;
  rq.noDecoration = true;
  rq.pixelMode = w.text.view.mode;
  drawNodes(out.view, layoutMessage(ts, rq).nodes, 0, 0);
}

void drawItems(ScriptThread& t, MessageWindow& w, const MenuLayout& m, uint32_t colour) {
  TextSystem& ts = *engineOf(t).text;
  w.textVisible = true;
  w.hideIcons();
  for (size_t i = 0; i < m.items.size(); ++i) {
    OwnedImage img;
    // Per-window item colours, when present, override colour and are indexed i % 16, matching the
    // 16-item limit.
    renderItem(ts, w, m.items[i], w.hasItemColours ? w.itemColours[i % 16] : colour, img);
    // An item whose image could not be allocated is skipped rather than failing the whole menu.
    if (!img.view.pixels) continue;
    blit(w.text.view, m.items[i].rect.left, m.items[i].rect.top, img.view, 0, 0);
    w.changed({m.items[i].rect.left, m.items[i].rect.top, m.items[i].rect.left + img.view.width - 1,
               m.items[i].rect.top + img.view.height - 1});
  }
}

// Cursor 0 is placed from the item's left edge and cursor 1 from the pixel after its right edge,
// each shifted by dx and, from the top, by dy.
struct CursorImage {
  OwnedImage image;
  int32_t dx = 0, dy = 0;
};

// Each poll reads this layer's action bits, chooses or moves the selection, and redraws the
// highlight and cursors as window icons over the drawn items; finish pushes two results and
// returns 1 to end the wait.
class MenuControl : public WaitObject {
 public:
  MenuControl(ScriptThread& owner, uint32_t handle, MenuLayout layout, int32_t initial, bool cancel,
              CursorImage cursors[2], bool blinkAfter)
      : WaitObject(owner),
        engine_(engineOf(owner)),
        handle_(handle),
        layout_(std::move(layout)),
        selected_(initial),
        cancel_(cancel),
        blinkAfter_(blinkAfter) {
    // The caller's cursor array is left moved-from.
    for (int i = 0; i < 2; ++i) cursors_[i] = std::move(cursors[i]);
    engine_.input.addMouseLayer(LayerEntry{kMenuLevel});
    engine_.input.addKeyboardLayer(kMenuLevel);
    engine_.input.actionMask(kMenuLevel, kMenuLevel);
    // Starting the blink clock here makes the first phase show highlight colour 0 for a full
    // interval.
    blinkStart_ = engine_.clock().nowMs();
    if (MessageWindow* w = window()) showSelection(*w);
  }
  ~MenuControl() override {
    engine_.input.removeMouseLayer(kMenuLevel);
    engine_.input.removeKeyboardLayer(kMenuLevel);
    // Clears icon 0, the highlight, and icons 1 and 2, the cursors.
    if (MessageWindow* w = window())
      for (int n = 0; n < 3; ++n) w->showIcon(n, nullptr, 0, 0, 0);
    engine_.surface.requestRefresh(false);
  }

  int poll() override {
    processEvents();
    MessageWindow* w = window();
    // A window closed while the menu waits ends it with -1 in both results.
    if (!w) return finish(-1);
    if (!mayContinue()) return finish(-1, true);
    const uint32_t now = engine_.clock().nowMs();
    if (chosen_ != kNone) {
      // A3: the highlight blinks 20 times at 50 ms before the menu ends.
      const uint32_t blinks = (now - chosenAt_) / 50;
      if (blinks >= 20) return finish(chosen_);
      showHighlight(*w, blinks % 2 == 0 ? 0 : 1);
      return 0;
    }
    const WindowSettings& s = engine_.text->windows;
    uint32_t bits = engine_.input.actionMask(kMenuLevel, kMenuLevel);
    const int32_t count = static_cast<int32_t>(layout_.items.size());
    // Bit 16+k chooses item k at once; a bit for an item beyond the count is ignored, and the
    // lowest set bit wins.
    for (int32_t k = 0; k < 10; ++k)
      if ((bits & (0x10000u << k)) && k < count) return choose(*w, k, now);
    // Bit 0 tests the pointer in window coordinates against each item; a click outside every item
    // falls through to the other checks.
    if (bits & 0x1) {
      int32_t px = 0, py = 0;
      engine_.display->pointer(px, py);
      int32_t ox = 0, oy = 0;
      w->drawOrigin(ox, oy);
      for (int32_t i = 0; i < count; ++i)
        if (layout_.items[i].rect.contains(px - ox, py - oy)) return choose(*w, i, now);
    }
    // Bit 8 confirms the current selection.
    if (bits & 0x100) return choose(*w, selected_, now);
    // With cancel allowed, bit 1 or bit 9 ends the menu with -1 in both results.
    if (cancel_ && (bits & 0x202)) return finish(-1);
    // Moving the pointer onto an item selects it; a pointer at rest leaves the keys in charge.
    int32_t hoverX = 0, hoverY = 0;
    engine_.display->pointer(hoverX, hoverY);
    if (hoverX != lastPointerX_ || hoverY != lastPointerY_) {
      // The first poll only records the position, so a pointer already resting on an item does not
      // override the initial selection.
      const bool first = lastPointerX_ == INT32_MIN;
      lastPointerX_ = hoverX;
      lastPointerY_ = hoverY;
      int32_t ox = 0, oy = 0;
      w->drawOrigin(ox, oy);
      // Only an item other than the selected one counts, so moving within the current item keeps
      // the blink phase.
      for (int32_t i = 0; i < count && !first; ++i)
        if (i != selected_ && layout_.items[i].rect.contains(hoverX - ox, hoverY - oy)) {
          selected_ = i;
          engine_.shell.events.queue(kMenuEvent, owner_.id(), static_cast<uint32_t>(selected_));
          blinkStart_ = now;
          showSelection(*w);
          break;
        }
    }
    // Up and down always use bits 12 and 13, plus bits 6 and 7 when cursorKeys is set; left and
    // right use bits 14 and 15.
    const uint32_t up = 0x1000u | (s.cursorKeys ? 0x40u : 0),
                   down = 0x2000u | (s.cursorKeys ? 0x80u : 0);
    int32_t next = selected_;
    // Each move starts from the same selected item, so when several directions are set in one poll
    // the later test wins: down over up, right over left.
    if (bits & up) next = moveRow(-1);
    if (bits & down) next = moveRow(1);
    if (bits & 0x4000) next = moveColumn(-1);
    if (bits & 0x8000) next = moveColumn(1);
    if (next != selected_) {
      selected_ = next;
      engine_.shell.events.queue(kMenuEvent, owner_.id(), static_cast<uint32_t>(selected_));
      blinkStart_ = now;
      showSelection(*w);
    }
    const uint32_t interval = s.blinkInterval;
    // With interval 0 the highlight stays on colour 0; otherwise it alternates each interval, e.g.
    // interval 500 at 1250 ms gives 1250 / 500 = 2, an even phase, so colour 0.
    showHighlight(*w, interval ? ((now - blinkStart_) / interval) % 2 : 0);
    return 0;
  }

 private:
  // INT32_MIN cannot be an item index, so it marks that nothing has been chosen yet.
  static constexpr int32_t kNone = INT32_MIN;

  MessageWindow* window() const {
    DisplayObject* o = engine_.display->resolve(handle_);
    return o && o->kind() == kKindWindow ? static_cast<MessageWindow*>(o) : nullptr;
  }
  // Returns -1 for the missing cells of a short last row.
  int32_t cell(int32_t row, int32_t column) const {
    const int32_t i = row * layout_.columns + column;
    return i < static_cast<int32_t>(layout_.items.size()) ? i : -1;
  }
  // Up and down by rows, left and right by columns, wrapping round and over empty cells.
  int32_t moveRow(int32_t d) const {
    const int32_t column = selected_ % layout_.columns;
    int32_t row = selected_ / layout_.columns;
    for (int32_t n = 0; n < layout_.rows; ++n) {
      row = (row + d + layout_.rows) % layout_.rows;
      if (cell(row, column) >= 0) return cell(row, column);
    }
    return selected_;
  }
  // In a short row the search comes back to the start: right from item 4 of 5 in 2 columns skips
  // empty index 5 and returns item 4.
  int32_t moveColumn(int32_t d) const {
    const int32_t row = selected_ / layout_.columns;
    int32_t column = selected_ % layout_.columns;
    for (int32_t n = 0; n < layout_.columns; ++n) {
      column = (column + d + layout_.columns) % layout_.columns;
      if (cell(row, column) >= 0) return cell(row, column);
    }
    return selected_;
  }
  void showSelection(MessageWindow& w) {
    // Resetting the shown colour forces the next showHighlight to redraw on the new item even when
    // the blink phase has not changed.
    shownColour_ = -1;
    const MenuItem& item = layout_.items[selected_];
    for (int i = 0; i < 2; ++i) {
      const CursorImage& c = cursors_[i];
      if (!c.image.view.pixels) continue;
      const int32_t x = i == 0 ? item.rect.left + c.dx : item.rect.right + 1 + c.dx;
      w.showIcon(1 + i, &c.image.view, x, item.rect.top + c.dy, 0);
    }
    engine_.surface.requestRefresh(false);
  }
  void showHighlight(MessageWindow& w, int which) {
    // Redraws only when the colour index changes, so repeated polls in one phase do no rendering.
    if (which == shownColour_) return;
    shownColour_ = which;
    const uint32_t colour = engine_.text->windows.highlight[which];
    // A highlight colour of 0 hides the highlight icon for that phase instead of drawing in colour
    // 0.
    if (colour == 0) {
      w.showIcon(0, nullptr, 0, 0, 0);
    } else {
      OwnedImage img;
      renderItem(*engine_.text, w, layout_.items[selected_], colour, img);
      const Rect& r = layout_.items[selected_].rect;
      w.showIcon(0, img.view.pixels ? &img.view : nullptr, r.left, r.top, 0);
    }
    engine_.surface.requestRefresh(false);
  }
  // A different item first queues the change event and moves the cursors; without blinkAfter the
  // menu ends at once, otherwise poll blinks for 1000 ms and then finishes.
  int choose(MessageWindow& w, int32_t item, uint32_t now) {
    if (item != selected_) {
      selected_ = item;
      engine_.shell.events.queue(kMenuEvent, owner_.id(), static_cast<uint32_t>(selected_));
      showSelection(w);
    }
    if (!blinkAfter_) return finish(item);
    chosen_ = item;
    chosenAt_ = now;
    return 0;
  }
  // Pushes the item, then the item again, or -1 when mayContinue refused.
  int finish(int32_t item, bool disabled = false) {
    owner_.push(static_cast<uint32_t>(item));
    owner_.push(static_cast<uint32_t>(disabled ? -1 : item));
    return 1;
  }

  Engine& engine_;
  uint32_t handle_;
  MenuLayout layout_;
  int32_t selected_;
  bool cancel_;
  bool blinkAfter_;
  CursorImage cursors_[2];
  uint32_t blinkStart_ = 0;
  int shownColour_ = -1;
  int32_t chosen_ = kNone;
  uint32_t chosenAt_ = 0;
  // Where the pointer was at the last poll; INT32_MIN before the first.
  int32_t lastPointerX_ = INT32_MIN, lastPointerY_ = INT32_MIN;
};

void checkMenuCounts(ScriptThread& t, int32_t count, int32_t columns) {
  // Menus take 1 to 16 items and 0 to 16 columns.
  if (count < 1 || count > 16)
    raise_script_error(sjisf("無効な項目数 [ %d ] が指定されました", count), t);
  if (columns < 0 || columns > 16)
    raise_script_error(sjisf("無効な縦列数 [ %d ] が指定されました", columns), t);
}

// Arguments are popped in reverse of their push order; with cursors, the topmost six are dy, dx
// and bitmap for cursor 1, then the same for cursor 0.
int menu(ScriptThread& t, bool withCursors, bool blinkAfter) {
  CursorImage cursors[2];
  int32_t bitmaps[2] = {-1, -1};
  if (withCursors) {
    cursors[1].dy = t.popInt();
    cursors[1].dx = t.popInt();
    bitmaps[1] = t.popInt();
    cursors[0].dy = t.popInt();
    cursors[0].dx = t.popInt();
    bitmaps[0] = t.popInt();
  }
  const bool cancel = t.pop() != 0;
  const int32_t initial = t.popInt();
  const uint32_t colour = t.pop();
  const bool align = t.pop() != 0;
  const int32_t columns = t.popInt();
  const uint32_t texts = t.pop();
  const int32_t count = t.popInt();
  const uint32_t handle = t.pop();
  checkMenuCounts(t, count, columns);
  if (initial < 0 || initial >= count)
    raise_script_error(sjisf("無効な初期選択項目番号 [ %d ] が指定されました", initial), t);
  MessageWindow& w = menuWindow(t, handle);
  Engine& e = engineOf(t);
  // Each given bitmap must exist and match the window picture's pixel mode; if its copy cannot be
  // allocated, the cursor stays empty and showSelection skips it.
  for (int i = 0; i < 2; ++i) {
    if (bitmaps[i] == -1) continue;
    const ImageView* v = e.bitmaps.view(bitmaps[i]);
    if (!v) raise_script_error(sjisf("指定されたビットマップ [ %d ] は無効です", bitmaps[i]), t);
    if (!modesCompatible(v->mode, w.picture.view.mode))
      raise_script_error(
          sjisf("指定されたビットマップ [ %d ] はスクリーンと互換性がありません", bitmaps[i]), t);
    if (allocateImage(cursors[i].image, v->width, v->height, v->mode))
      applyEffect(cursors[i].image.view, *v, 128, 0);
  }
  MenuLayout m = layoutItems(t, w, count, texts, columns, align);
  // Items are drawn into the window once; the wait object only overlays the highlight and cursors
  // as icons.
  drawItems(t, w, m, colour);
  t.installWait(
      std::make_unique<MenuControl>(t, handle, std::move(m), initial, cancel, cursors, blinkAfter));
  return kWaitInstalled;
}

}  // namespace

int op_textMenu(ScriptThread& t) { return menu(t, false, false); }
int op_cursorMenu(ScriptThread& t) { return menu(t, true, false); }
int op_cursorMenuBlink(ScriptThread& t) { return menu(t, true, true); }

// Draws the items without waiting for a choice; the arguments match the menu's, minus the initial
// item and the cancel flag.
int op_drawMenuItems(ScriptThread& t) {
  const uint32_t colour = t.pop();
  const bool align = t.pop() != 0;
  const int32_t columns = t.popInt();
  const uint32_t texts = t.pop();
  const int32_t count = t.popInt();
  const uint32_t handle = t.pop();
  checkMenuCounts(t, count, columns);
  MessageWindow& w = menuWindow(t, handle);
  drawItems(t, w, layoutItems(t, w, count, texts, columns, align), colour);
  return kContinue;
}

int op_menuHighlight(ScriptThread& t) {
  WindowSettings& s = engineOf(t).text->windows;
  // Colour 1 is popped first, so it was pushed last; a value of 0 hides the highlight during that
  // blink phase.
  s.highlight[1] = t.pop();
  s.highlight[0] = t.pop();
  return kContinue;
}

int op_menuBlinkInterval(ScriptThread& t) {
  engineOf(t).text->windows.blinkInterval = t.pop();
  return kContinue;
}

int op_menuCursorKeys(ScriptThread& t) {
  WindowSettings& s = engineOf(t).text->windows;
  // Of these four settings, the menu polling reads only cursorKeys.
  s.cursorMoveRate = t.popInt();
  s.cursorMoveDuration = t.popInt();
  s.cursorMoveMode = t.popInt();
  s.cursorKeys = t.pop() != 0;
  return kContinue;
}

int op_inputWhenActive(ScriptThread& t) {
  engineOf(t).text->windows.activeOnly = t.pop() != 0;
  return kContinue;
}

}  // namespace orv
