// The message-window instructions and the printing controls that reveal text in a window.

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/text_encoding.h"
#include "display/display_list.h"
#include "display/display_manager.h"
#include "display/display_ops.h"
#include "engine/engine.h"
#include "graphics/blitter.h"
#include "graphics/graphics_ops.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "script/wait_object.h"
#include "text/message_window.h"
#include "text/sjis_unicode.h"
#include "text/text_layout.h"
#include "text/text_system.h"
#include "text/window_ops.h"

namespace orv {

namespace {

constexpr uint32_t kPrintLevel = 2;  // the input level printing controls listen at

TextSystem& textOf(ScriptThread& t) { return *engineOf(t).text; }
WindowSettings& settingsOf(ScriptThread& t) { return engineOf(t).text->windows; }

// Null both for an unknown handle and for an object of another kind, so a handle whose window has
// been destroyed is not an error here.
MessageWindow* findWindow(Engine& e, uint32_t handle) {
  DisplayObject* o = e.display->resolve(handle);
  return o && o->kind() == kKindWindow ? static_cast<MessageWindow*>(o) : nullptr;
}

MessageWindow& windowOf(ScriptThread& t, uint32_t handle) {
  MessageWindow* w = findWindow(engineOf(t), handle);
  if (!w) raise_script_error(sjisf("無効なウィンドウハンドルが指定されました"), t);
  return *w;
}

// A fontId of 0 means no font has been set; an id that font() does not know is rejected the same
// way.
FontSetting& windowFont(ScriptThread& t, MessageWindow& w) {
  FontSetting* f = w.fontId ? textOf(t).font(w.fontId) : nullptr;
  if (!f) raise_script_error(sjisf("指定されたウィンドウにはフォントが設定されていません"), t);
  return *f;
}

void checkSteps(ScriptThread& t, int32_t steps) {
  if (steps < 1 || steps > 256)
    raise_script_error(sjisf("無効な分割回数 [ %d ] が指定されました", steps), t);
}

void refresh(Engine& e) { e.surface.requestRefresh(false); }

// The message layout of a window's text at its pen.
MessageLayout layoutInWindow(ScriptThread& t, MessageWindow& w, std::string_view text,
                             uint32_t colour, bool noDecoration, bool ruby, bool wrap) {
  // The layout starts at the window's pen, wraps inside its valid rectangle and renders in the
  // text layer's pixel mode, so node images can be copied straight into that layer.
  TextSystem& ts = textOf(t);
  MessageLayoutRequest rq;
  rq.text = text;
  rq.penX = w.penX;
  rq.penY = w.penY;
  rq.area = w.valid;
  rq.linePitch = w.linePitch();
  rq.font = &windowFont(t, w);
  rq.proportional = w.proportional;
  rq.wrap = wrap;
  rq.colour = colour;
  rq.noDecoration = noDecoration;
  rq.ruby = ruby;
  rq.dictionary = &ts.ruby;
  rq.pixelMode = w.text.view.mode;
  return layoutMessage(ts, rq);
}

// What printing controls share: the window by handle (it may go while the control waits),
// the input layers, skipping, the end-of-text wait with its key-wait icon, the messages.
class PrintingBase : public WaitObject {
 public:
  // Both start_ and next_ are set to now, so the first step is due at once. The print-level input
  // layers exist for the control's whole life.
  PrintingBase(ScriptThread& owner, uint32_t handle, bool instant, bool keyWait, bool ctrlSkip,
               bool skipKeys)
      : WaitObject(owner),
        engine_(engineOf(owner)),
        handle_(handle),
        instant_(instant),
        keyWait_(keyWait),
        ctrlSkip_(ctrlSkip),
        skipKeys_(skipKeys) {
    start_ = now();
    next_ = start_;
    engine_.input.addMouseLayer(LayerEntry{kPrintLevel});
    engine_.input.addKeyboardLayer(kPrintLevel);
    engine_.input.actionMask(kPrintLevel, kPrintLevel);  // presses from before do not count
    if (MessageWindow* w = window()) {
      w->printing = true;
      w->textVisible = true;
      w->textLevel = 0;
      w->hideIcons();
      w->changedAll();
    }
  }
  // The input layers are removed even if the window is gone; only the window's flags and icon 0
  // are skipped then.
  ~PrintingBase() override {
    engine_.input.removeMouseLayer(kPrintLevel);
    engine_.input.removeKeyboardLayer(kPrintLevel);
    if (MessageWindow* w = window()) {
      w->printing = false;
      w->showIcon(0, nullptr, 0, 0, 0);
    }
    refresh(engine_);
  }

  // Events 1 and 258 print the rest and finish, 256 ends the end-of-text wait, and 257 turns on
  // ctrl skipping for the rest of the control.
  void handleEvent(uint32_t a, uint32_t, uint32_t) override {
    if (a == 1 || a == 258) endNow_ = true;
    if (a == 256) endWait_ = true;
    if (a == 257) ctrlSkip_ = true;
  }

  // Returns 0 to go on waiting, or 1 from finish after pushing the result. If the window has
  // disappeared it finishes at once, printing nothing more.
  int poll() override {
    processEvents();
    MessageWindow* w = window();
    if (!w) return finish();
    // Ending early prints the remainder fast and finishes without any key wait or icon.
    if (endNow_ || !mayContinue()) {
      fast_ = true;
      printRest(*w);
      return finish();
    }
    // New presses are masked to the bits the control reacts to. Ctrl skipping adds 0x80000000, and
    // without skipKeys 0x2080 is removed: 0x2181 & ~0x2080 leaves 0x0101.
    uint32_t bits =
        engine_.input.actionMask(kPrintLevel, kPrintLevel) & (ctrlSkip_ ? 0x80002181u : 0x2181u);
    if (!skipKeys_) bits &= ~0x2080u;
    // Once the text is out, any counted press or end-wait event finishes the control.
    if (inEndWait_) {
      if (bits || endWait_) return finish();
      return endWaitStep(*w);
    }
    // A press while printing makes the rest come out at once. skipped_ is what finish pushes as 1,
    // and it lets skipToEnd bypass the key wait.
    if (bits) {
      fast_ = true;
      skipped_ = true;
    }
    // Everything that is due now, or all of it when printing fast.
    for (int guard = 0; guard < 1 << 20; ++guard) {
      if (!fast_ && !instant_ && static_cast<int32_t>(now() - next_) < 0) return 0;
      if (!step(*w)) break;
    }
    // step also returns false while nodes are still fading, so inEndWait_, set only by textOut,
    // decides whether the text is actually out.
    if (!inEndWait_) return 0;
    // The text is out.
    if (!keyWait_ || (skipped_ && engine_.text->windows.skipToEnd) || endWait_) return finish();
    return endWaitStep(*w);
  }

 protected:
  // One due step of the control's own work; false once the text is out.
  virtual bool step(MessageWindow& w) = 0;
  // Everything left, at once.
  virtual void printRest(MessageWindow& w) = 0;

  MessageWindow* window() const { return findWindow(engine_, handle_); }
  uint32_t now() { return engine_.clock().nowMs(); }
  // When false, delays and icon previews are skipped and steps run back to back.
  bool waiting() const { return !fast_ && !instant_; }
  // Measured from now rather than from the previous due time, so a late tick does not lead to
  // bursts of catch-up steps.
  void after(uint32_t ms) { next_ = now() + ms; }
  // endWaitStart_ times both the automatic advance and the key-wait icon frames.
  void textOut() {
    inEndWait_ = true;
    endWaitStart_ = now();
  }

  Engine& engine_;
  uint32_t handle_;
  bool instant_, keyWait_, ctrlSkip_, skipKeys_;
  bool fast_ = false, skipped_ = false;
  uint32_t start_ = 0, next_ = 0;

 private:
  // The minimum page time is counted from the start of printing and holds the wait unless the text
  // was skipped. Only after that can automatic advance finish the control, and otherwise the icon
  // animates.
  int endWaitStep(MessageWindow& w) {
    const WindowSettings& s = engine_.text->windows;
    const uint32_t t = now();
    if (s.minPageTime && !skipped_ && static_cast<int32_t>(t - (start_ + s.minPageMs)) < 0)
      return 0;
    if (s.advancesAutomatically() &&
        static_cast<int32_t>(t - (endWaitStart_ + s.advanceDelay())) >= 0)
      return finish();
    // The key-wait icon: the frames in turn at the pen or at the set place.
    if (!s.keyWaitFrames.empty()) {
      const uint32_t interval = std::max<uint32_t>(s.keyWaitInterval, 1);
      // The frame cycles with the time since the text ended. With an interval of 200 ms, 1000 ms
      // elapsed and 3 frames, 5 % 3 gives frame 2. An interval of 0 counts as 1.
      const size_t frame = ((t - endWaitStart_) / interval) % s.keyWaitFrames.size();
      // shownFrame_ starts at SIZE_MAX, so the first frame is always shown; later redraws happen
      // only when the frame changes.
      if (frame != shownFrame_) {
        shownFrame_ = frame;
        const ImageView& v = s.keyWaitFrames[frame].view;
        const int32_t x = s.keyWaitMode == 1 ? s.keyWaitX : w.penX;
        const int32_t y = s.keyWaitMode == 1 ? s.keyWaitY : w.penY;
        // A frame with no pixels, as left for a -1 entry, hides the icon during its turn.
        w.showIcon(0, v.pixels ? &v : nullptr, x, y, 0);
        refresh(engine_);
      }
    }
    return 0;
  }
  // Pushes 1 if the text was skipped, else 0; returning 1 ends the wait.
  int finish() {
    owner_.push(skipped_ ? 1 : 0);
    return 1;
  }

  bool endNow_ = false, endWait_ = false;
  bool inEndWait_ = false;
  uint32_t endWaitStart_ = 0;
  size_t shownFrame_ = SIZE_MAX;
};

// $90 90: character by character at the printing delay, with line scrolling, page clearing
// and fading.
class PrintControl : public PrintingBase {
 public:
  PrintControl(ScriptThread& owner, uint32_t handle, std::string text, uint32_t colour,
               bool instant, bool keyWait, bool ctrlSkip)
      : PrintingBase(owner, handle, instant, keyWait, ctrlSkip, true),
        text_(std::move(text)),
        colour_(colour) {
    // The message is logged when the control is created, before any character appears.
    engine_.text->logMessage(text_);
  }

 protected:
  // A small state machine: kText reads the next character, kShown commits the pending image,
  // kScroll and kFade advance one step each, and kPlace retries placing a character after a
  // scroll.
  bool step(MessageWindow& w) override {
    const WindowSettings& s = engine_.text->windows;
    switch (phase_) {
      case kText: return nextCharacter(w);
      case kShown: {
        // Second tick: into the text layer, the pen moves on.
        const int32_t x = w.penX + pending_.padding, y = w.penY;
        blit(w.text.view, x, y, pending_.image.view, 0, 0);
        w.showIcon(0, nullptr, 0, 0, 0);
        w.changed({x, y, x + pending_.image.view.width - 1, y + pending_.image.view.height - 1});
        w.penX += pending_.advance;
        phase_ = kText;
        refresh(engine_);
        // The end of the text follows the last character without a further tick.
        size_t peek = pos_;
        SjisChar c;
        // The print delay is scheduled only if another character follows, so after the last one
        // the end wait starts with no extra delay.
        if (waiting() && nextSjisChar(text_, peek, c)) after(s.printDelay());
        return true;
      }
      case kScroll: {
        const int32_t n = std::max(s.scrollSteps, 1), pitch = w.linePitch();
        // Spreads one line pitch over n steps with integer rounding so the steps add up to the
        // pitch exactly. With a pitch of 20 and 3 steps: 6, 13 - 6 = 7 and 20 - 13 = 7.
        const int32_t dy = pitch * (scrollStep_ + 1) / n - pitch * scrollStep_ / n;
        w.scrollText(dy);
        refresh(engine_);
        if (++scrollStep_ >= n) {
          scrollStep_ = 0;
          // Once all lines have scrolled, the pen returns to the left edge; a page clear also
          // resets it; and a character that forced the scroll is placed again.
          if (--scrollLines_ <= 0) {
            w.penX = w.valid.left;
            if (pageClear_) w.resetPen();
            pageClear_ = false;
            phase_ = resumeChar_ ? kPlace : kText;
          }
        }
        if (waiting()) after(s.scrollInterval);
        return true;
      }
      case kFade: {
        const int32_t n = std::max(s.fadeSteps, 1);
        // The level rises to exactly 256 on the last step; with 4 steps it goes 64, 128, 192, 256.
        // The text is then cleared and the level reset to 0.
        w.textLevel = (fadeStep_ + 1) * 256 / n;
        w.changedAll();
        refresh(engine_);
        if (++fadeStep_ >= n) {
          fadeStep_ = 0;
          w.clearText();
          w.textLevel = 0;
          phase_ = kText;
        }
        if (waiting()) after(s.fadeInterval);
        return true;
      }
      case kPlace: return place(w);
    }
    return false;
  }

  // poll sets fast_ before calling this, so waiting() is false and every step runs without delays
  // or icon previews.
  void printRest(MessageWindow& w) override {
    for (int guard = 0; guard < 1 << 20 && step(w);) ++guard;
  }

 private:
  enum Phase { kText, kShown, kScroll, kFade, kPlace };

  void startScroll(int32_t lines, bool resume) {
    phase_ = kScroll;
    scrollStep_ = 0;
    // At least one line is always scrolled.
    scrollLines_ = std::max(lines, 1);
    resumeChar_ = resume;
  }

  // 0x01 clears the page by scrolling, 0x0A starts a new line, 0x0C fades the text out, and other
  // control codes are ignored. A character that has no font or cannot be rendered is skipped.
  bool nextCharacter(MessageWindow& w) {
    SjisChar c;
    if (!nextSjisChar(text_, pos_, c)) {
      textOut();
      return false;
    }
    if (c.code == 0x01) {
      const int32_t pitch = std::max(w.linePitch(), 1);
      pageClear_ = true;
      // Scrolls every used line off the page: with a top of 10, penY at 50 and a pitch of 20, (40
      // / 20) + 1 = 3 lines.
      startScroll((w.penY - w.valid.top) / pitch + 1, false);
      return true;
    }
    if (c.code == 0x0A) {
      // If the window has no room for a new line, it scrolls one line instead; no character is
      // waiting to be placed.
      if (!w.newLine()) startScroll(1, false);
      return true;
    }
    if (c.code == 0x0C) {
      phase_ = kFade;
      fadeStep_ = 0;
      return true;
    }
    if (c.code < 0x20) return true;
    TextSystem& ts = *engine_.text;
    FontSetting* f = ts.font(w.fontId);
    if (!f || !renderPrintedChar(ts, *f, c, w.proportional, colour_, w.text.view.mode, pending_))
      return true;
    pendingCode_ = c.code;
    // Resetting hung_ for each character means each one may hang past the edge at most once.
    hung_ = false;
    return place(w);
  }

  // Finds the pending character its place (a new line, scrolling first when the page is
  // full), then shows it as icon 0 for one tick.
  bool place(MessageWindow& w) {
    phase_ = kText;
    // The test uses 64 bits so penX + advance cannot overflow; right is inclusive, hence the + 1.
    // With a right edge of 99, penX at 90 and an advance of 10, 100 <= 100 fits.
    const bool fits = int64_t{w.penX} + pending_.advance <= int64_t{w.valid.right} + 1;
    // With kinsoku on, a character from the hanging list that does not fit stays on the line, past
    // the right edge, instead of breaking.
    const bool hangs = w.kinsoku && !hung_ && sjisListContains(kHangingList, pendingCode_);
    if (!fits && hangs) {
      hung_ = true;
    } else if (!fits && w.penX > w.valid.left) {
      // A character that does not fit an empty line is printed there anyway.
      if (!w.newLine()) {
        // With the page full, it scrolls and resumes in kPlace, so the same pending character is
        // placed again afterwards.
        startScroll(1, true);
        return true;
      }
    }
    // When waiting, the character is first shown as icon 0 at level 170 for one print delay;
    // kShown then copies it into the text layer.
    if (waiting()) {
      const int32_t x = w.penX + pending_.padding;
      w.showIcon(0, &pending_.image.view, x, w.penY, 170);
      refresh(engine_);
      after(engine_.text->windows.printDelay());
    }
    phase_ = kShown;
    return true;
  }

  std::string text_;
  uint32_t colour_;
  size_t pos_ = 0;
  Phase phase_ = kText;
  PrintedChar pending_;
  uint32_t pendingCode_ = 0;
  bool hung_ = false;
  int32_t scrollStep_ = 0, scrollLines_ = 0;
  bool resumeChar_ = false, pageClear_ = false;
  int32_t fadeStep_ = 0;
};

// $91 90 and 92: the text laid out at once, its nodes revealed in time and faded in.
class LayoutPrintControl : public PrintingBase {
 public:
  LayoutPrintControl(ScriptThread& owner, uint32_t handle, MessageLayout layout, bool instant,
                     bool keyWait, bool ctrlSkip, bool skipKeys)
      : PrintingBase(owner, handle, instant, keyWait, ctrlSkip, skipKeys),
        layout_(std::move(layout)) {}

 protected:
  // Time is counted in ticks of delayTicks ms (at least 1) since printing began. A node is drawn
  // in full once its fade is over, or at once when not waiting, and is drawn at a fade level while
  // the fade runs. The result is always false; left decides between scheduling the next tick and
  // ending the text.
  bool step(MessageWindow& w) override {
    const uint32_t tick = std::max(engine_.text->display.delayTicks, 1);
    const int64_t ticks = (now() - start_) / tick;
    bool left = false;
    for (TextNode& n : layout_.nodes) {
      if (n.drawn) continue;
      // The fade ends at startDelay + fadeLength ticks; a negative fade length counts as 0.
      if (!waiting() || ticks >= int64_t{n.startDelay} + std::max(n.fadeLength, 0)) {
        draw(w, n, 0, 0);
        n.drawn = true;
      } else if (ticks >= n.startDelay) {
        const int32_t step = static_cast<int32_t>(ticks - n.startDelay);
        // A node is redrawn only when its fade step changes, apart from step 0, which is drawn on
        // every call.
        if (step != n.fadeStep || step == 0) {
          n.fadeStep = step;
          // With a fade length of 10 at step 3, the level is 256 - 768 / 10 = 256 - 76 = 180.
          draw(w, n, 1, 256 - step * 256 / std::max(n.fadeLength, 1));
        }
        left = true;
      } else {
        left = true;
      }
    }
    refresh(engine_);
    if (left) {
      after(tick);
      return false;
    }
    textOut();
    return false;
  }
  // With fast_ set, one pass draws every remaining node in full and ends the text.
  void printRest(MessageWindow& w) override {
    fast_ = true;
    step(w);
  }

 private:
  // Each draw blits the node image twice onto the same area, first with mode 64 at level 1 and
  // then with the given mode and level, and marks that rectangle as changed.
  void draw(MessageWindow& w, const TextNode& n, int32_t mode, int32_t level) {
    const ImageView& v = n.image.view;
    blit(w.text.view, n.x, n.y, v, 64, 1);
    blit(w.text.view, n.x, n.y, v, mode, level);
    w.changed({n.x, n.y, n.x + v.width - 1, n.y + v.height - 1});
  }

  MessageLayout layout_;
};

// Operands are popped in reverse of their push order; the no-decoration operand exists only for
// the Nd form. All nodes are drawn at once with no wait, and the pen moves to where the layout
// ended.
void printNow(ScriptThread& t, bool withNoDecoration) {
  const bool wrap = t.pop() != 0;
  const bool ruby = t.pop() != 0;
  const bool noDecoration = withNoDecoration && t.pop() != 0;
  const uint32_t colour = t.pop();
  const uint32_t text = t.pop();
  MessageWindow& w = windowOf(t, t.pop());
  const std::string_view s = t.string(text);
  textOf(t).logMessage(s);
  const MessageLayout l = layoutInWindow(t, w, s, colour, noDecoration, ruby, wrap);
  for (const Rect& r : drawNodes(w.text.view, l.nodes, 0, 0)) w.changed(r);
  w.penX = l.penX;
  w.penY = l.penY;
}

// The pen moves to the end of the layout before the reveal begins, so later instructions already
// see the final pen while the nodes are still fading in.
int layoutPrint(ScriptThread& t, bool withNoDecoration) {
  t.pop();  // not used
  const bool wrap = t.pop() != 0;
  const bool ruby = t.pop() != 0;
  const bool skipKeys = t.pop() != 0;
  const bool ctrlSkip = t.pop() != 0;
  const bool keyWait = t.pop() != 0;
  const bool instant = t.pop() != 0;
  const bool noDecoration = withNoDecoration && t.pop() != 0;
  const uint32_t colour = t.pop();
  const uint32_t text = t.pop();
  const uint32_t handle = t.pop();
  MessageWindow& w = windowOf(t, handle);
  const std::string_view s = t.string(text);
  textOf(t).logMessage(s);
  MessageLayout l = layoutInWindow(t, w, s, colour, noDecoration, ruby, wrap);
  w.penX = l.penX;
  w.penY = l.penY;
  t.installWait(std::make_unique<LayoutPrintControl>(t, handle, std::move(l), instant, keyWait,
                                                     ctrlSkip, skipKeys));
  return kWaitInstalled;
}

}  // namespace

int op_windowDisplay(ScriptThread& t) {
  const int32_t transparency = t.popInt();
  const int32_t display = t.popInt();
  // The unsigned cast rejects negative values and values above 256 in a single test.
  if (static_cast<uint32_t>(transparency) > 256)
    raise_script_error(sjisf("無効な透明度 [ %d ] が指定されました", transparency), t);
  WindowSettings& s = settingsOf(t);
  s.display = display != 0;
  s.transparency = transparency;
  Engine& e = engineOf(t);
  // Redraws every window whose handle lies between 0xB0000000 and 0xB000000F.
  for (uint32_t slot = 0; slot < 16; ++slot)
    if (MessageWindow* w = findWindow(e, 0xB0000000u + slot)) w->invalidate();
  return kContinue;
}

int op_createWindow(ScriptThread& t) {
  const int32_t h0 = t.popInt();
  const int32_t w0 = t.popInt();
  // A width below 32 or a height below 20 is read as a count of 32-pixel units: 20 x 15 gives 640
  // x 480. The 64-bit product cannot overflow, and negative values fail the range test.
  const int64_t w = w0 < 32 ? int64_t{w0} * 32 : w0, h = h0 < 20 ? int64_t{h0} * 32 : h0;
  if (w < 1 || w > 1024 || h < 1 || h > 768)
    raise_script_error(sjisf("無効なウィンドウ幅 [ %d , %d ] が指定されました", w0, h0), t);
  Engine& e = engineOf(t);
  const WindowSettings& settings = e.text->windows;
  MessageWindow* made = nullptr;
  // The factory records the new window so its images can be allocated once it exists; a handle of
  // 0 means no object could be created.
  const uint32_t handle =
      e.display->createObject(kKindWindow, [&](uint32_t n) -> std::unique_ptr<DisplayObject> {
        auto win = std::make_unique<MessageWindow>(e.display->list(), n, settings);
        made = win.get();
        return win;
      });
  if (!handle)
    raise_script_error(sjisf("これ以上、ウィンドウオブジェクトを生成することはできません"), t);
  if (!made->allocate(static_cast<int32_t>(w), static_cast<int32_t>(h), e.bitmaps.screenMode())) {
    // A failed allocation destroys the object, so no window without images is left behind.
    e.display->destroy(handle);
    raise_script_error(sjisf("無効なウィンドウ幅 [ %d , %d ] が指定されました", w0, h0), t);
  }
  t.push(handle);
  return kContinue;
}

int op_deleteWindow(ScriptThread& t) {
  const uint32_t handle = t.pop();
  MessageWindow& w = windowOf(t, handle);
  if (w.owner()) raise_script_error(sjisf("指定されたウィンドウにはオーナーが存在します"), t);
  engineOf(t).display->destroy(handle);
  return kContinue;
}

int op_showMessageWindow(ScriptThread& t) {
  const int32_t value = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  const bool before = w.isShown();
  w.setShown(value);
  if (before != w.isShown()) w.invalidate();
  return kContinue;
}

int op_placeWindow(ScriptThread& t) {
  const int32_t priority = t.popInt();
  const int32_t value = t.popInt();
  const int32_t level = t.popInt();
  const int32_t mode = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  checkEffectMode(t, mode);
  checkEffectLevel(t, level);
  checkEffectLevel(t, value);
  checkPriority(t, priority);
  // Invalidating before and after the move redraws both the old and the new area.
  invalidateIfShown(w);
  w.moveTo(x, y);
  w.setEffectMode(mode);
  w.setLevel(level);
  w.setPriority(priority);
  invalidateIfShown(w);
  engineOf(t).display->list().reSort(w);
  return kContinue;
}

int op_windowBack(ScriptThread& t) {
  const int32_t back = t.popInt();
  const int32_t frame = t.popInt();
  const int32_t decoration = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  if (!w.ready)
    raise_script_error(sjisf("指定されたウィンドウは必要なリソースが確保されていません"), t);
  // -1 zeroes the back image, stride times height bytes; otherwise the bitmap is copied onto it
  // with mode 128 at level 0.
  if (back == -1) {
    std::memset(w.back.view.pixels, 0,
                static_cast<size_t>(w.back.view.stride) * static_cast<size_t>(w.height));
  } else {
    const ImageView* v = engineOf(t).bitmaps.view(back);
    if (!v)
      raise_script_error(sjisf("指定されたビットマップのうち、いずれかは登録されていません\n\n"
                               "Decoration [ %d ] , Frame [ %d ] , Back [ %d ]",
                               decoration, frame, back),
                         t);
    blit(w.back.view, 0, 0, *v, 128, 0);
  }
  w.changedAll();
  return kContinue;
}

int op_windowFont(ScriptThread& t) {
  const bool kinsoku = t.pop() != 0;
  const bool proportional = t.pop() != 0;
  const bool bold = t.pop() != 0;
  const int32_t width = t.popInt();
  const int32_t size = t.popInt();
  const int32_t number = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  if (size < kMinFontSize || size > kMaxFontSize)
    raise_script_error(sjisf("指定されたフォントサイズ [ %d ] は無効です", size), t);
  if (width < kMinFontWidth || width > kMaxFontWidth)
    raise_script_error(sjisf("指定されたフォント幅 [ %d ] は無効です", width), t);
  // A font number other than 0 or 1 is treated as a creation failure, so both cases raise the same
  // error.
  const uint32_t id = TextSystem::validFontNumber(number)
                          ? textOf(t).registerFontNumber(number, size, width, bold)
                          : kFontCreateFailed;
  if (isFontError(id))
    raise_script_error(sjisf("指定されたフォント番号 [ %d ] は無効です", number), t);
  w.proportional = proportional;
  w.kinsoku = kinsoku;
  w.fontId = id;
  w.fontSize = size;
  w.fullAdvance = size * width / 100;
  // With kinsoku on, the right edge of the valid area is pulled in by one full advance so a
  // hanging character fits inside the window. For a width of 640 and an advance of 24, right
  // becomes at most 615.
  if (kinsoku && w.valid.right > w.width - 1 - w.fullAdvance)
    w.valid.right = w.width - 1 - w.fullAdvance;
  return kContinue;
}

int op_windowArea(ScriptThread& t) {
  const int32_t h = t.popInt();
  const int32_t wd = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  // 64-bit sums keep x + wd from overflowing. The right-edge limit matches the one op_windowFont
  // applies under kinsoku.
  const int64_t right = int64_t{x} + wd - 1, bottom = int64_t{y} + h - 1;
  const int64_t limit = w.kinsoku ? int64_t{w.width} - 1 - w.fullAdvance : w.width - 1;
  if (x < 0 || y < 0 || wd < 1 || h < 1 || right > limit || bottom > w.height - 1)
    raise_script_error(sjisf("ウィンドウの有効範囲として指定された値は無効です\n\n原点座標 [ %d , "
                             "%d ] , 横幅 [ %d ] , 縦幅 [ %d ]",
                             x, y, wd, h),
                       t);
  w.valid = {x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  // A new area puts the pen back at its start.
  w.resetPen();
  return kContinue;
}

int op_windowLineSpacing(ScriptThread& t) {
  const int32_t percent = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  if (percent < 0 || percent > 800)
    raise_script_error(sjisf("指定された隙間係数 [ %d ] は無効です", percent), t);
  w.lineSpacing = percent;
  return kContinue;
}

int op_windowIconsOnText(ScriptThread& t) {
  const int32_t value = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  w.iconsOnText = value != 0;
  w.changedAll();
  return kContinue;
}

int op_windowBackVisible(ScriptThread& t) {
  const int32_t value = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  w.backVisible = value != 0;
  w.changedAll();
  return kContinue;
}

namespace {

// $90 8D and $91 8D: a bitmap onto the back image or the text layer.
void drawIntoWindow(ScriptThread& t, bool textLayer) {
  const int32_t level = t.popInt();
  const int32_t mode = t.popInt();
  const int32_t bitmap = t.popInt();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  checkEffectMode(t, mode);
  checkEffectLevel(t, level);
  const ImageView* v = engineOf(t).bitmaps.view(bitmap);
  if (!v) raise_script_error(sjisf("指定されたビットマップ [ %d ] は存在しません", bitmap), t);
  const ImageView& target = textLayer ? w.text.view : w.back.view;
  if (!modesCompatible(v->mode, target.mode))
    raise_script_error(
        sjisf("指定されたビットマップ [ %d ] とスクリーンのピクセルモードが一致しません", bitmap),
        t);
  // Text-layer coordinates are relative to the valid area (a left edge of 16 and an x of 10 give
  // 26); back-image coordinates are absolute. A position outside the int32 range draws nothing.
  const int64_t px = textLayer ? int64_t{x} + w.valid.left : x;
  const int64_t py = textLayer ? int64_t{y} + w.valid.top : y;
  if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) return;
  blit(target, static_cast<int32_t>(px), static_cast<int32_t>(py), *v, mode, level);
  Rect r{static_cast<int32_t>(px), static_cast<int32_t>(py),
         static_cast<int32_t>(std::min<int64_t>(px + v->width - 1, INT32_MAX)),
         static_cast<int32_t>(std::min<int64_t>(py + v->height - 1, INT32_MAX))};
  w.changed(r);
}

}  // namespace

int op_windowDrawBack(ScriptThread& t) {
  drawIntoWindow(t, false);
  return kContinue;
}

int op_windowPrint(ScriptThread& t) {
  const bool ctrlSkip = t.pop() != 0;
  const bool keyWait = t.pop() != 0;
  const bool instant = t.pop() != 0;
  const uint32_t colour = t.pop();
  const uint32_t text = t.pop();
  const uint32_t handle = t.pop();
  MessageWindow& w = windowOf(t, handle);
  // Called only so that a window without a font raises its error before the control is installed.
  // The text is copied, so the control owns its characters.
  windowFont(t, w);
  t.installWait(std::make_unique<PrintControl>(t, handle, std::string(t.string(text)), colour,
                                               instant, keyWait, ctrlSkip));
  return kWaitInstalled;
}

int op_printDelay(ScriptThread& t) {
  settingsOf(t).charDelay = t.pop();
  return kContinue;
}

int op_printScroll(ScriptThread& t) {
  const uint32_t ms = t.pop();
  const int32_t steps = t.popInt();
  checkSteps(t, steps);
  settingsOf(t).scrollSteps = steps;
  settingsOf(t).scrollInterval = ms;
  return kContinue;
}

int op_printFade(ScriptThread& t) {
  const uint32_t ms = t.pop();
  const int32_t steps = t.popInt();
  checkSteps(t, steps);
  settingsOf(t).fadeSteps = steps;
  settingsOf(t).fadeInterval = ms;
  return kContinue;
}

int op_printAutoAdvance(ScriptThread& t) {
  const uint32_t ms = t.pop();
  settingsOf(t).autoAdvance = t.pop() != 0;
  settingsOf(t).autoDelay = ms;
  return kContinue;
}

int op_keyWaitFrames(ScriptThread& t) {
  const uint32_t array = t.pop();
  const int32_t count = t.popInt();
  WindowSettings& s = settingsOf(t);
  // With 0 or 1 frames the key-wait icon is cleared, so an animation needs at least two.
  if (count <= 1) {
    s.keyWaitFrames.clear();
    return kContinue;
  }
  // The array holds count 32-bit bitmap numbers.
  const uint8_t* p = t.access(array, static_cast<uint32_t>(count) * 4u);
  std::vector<OwnedImage> frames(static_cast<size_t>(count));
  Engine& e = engineOf(t);
  const int32_t screenMode = e.bitmaps.screenMode();
  for (int32_t i = 0; i < count; ++i) {
    int32_t n;
    std::memcpy(&n, p + 4 * i, 4);
    if (n == -1) continue;
    const ImageView* v = e.bitmaps.view(n);
    if (!v || !modesCompatible(v->mode, screenMode))
      raise_script_error(
          sjisf("指定されたビットマップ [ %d ] は存在しないか、スクリーンと互換性がありません", n),
          t);
    // Each frame is copied into its own image, so later changes to the bitmap do not alter the
    // icon. A failed allocation or a -1 entry leaves an empty frame.
    if (allocateImage(frames[i], v->width, v->height, v->mode))
      applyEffect(frames[i].view, *v, 128, 0);
  }
  s.keyWaitFrames = std::move(frames);
  return kContinue;
}

int op_keyWaitInterval(ScriptThread& t) {
  settingsOf(t).keyWaitInterval = t.pop();
  return kContinue;
}

int op_keyWaitPosition(ScriptThread& t) {
  WindowSettings& s = settingsOf(t);
  // Popped in reverse, so the script pushes the mode, then x, then y.
  s.keyWaitY = t.popInt();
  s.keyWaitX = t.popInt();
  s.keyWaitMode = t.popInt();
  return kContinue;
}

int op_minPageTime(ScriptThread& t) {
  const uint32_t ms = t.pop();
  settingsOf(t).minPageTime = t.pop() != 0;
  settingsOf(t).minPageMs = ms;
  return kContinue;
}

int op_skipToEnd(ScriptThread& t) {
  settingsOf(t).skipToEnd = t.pop() != 0;
  return kContinue;
}

int op_windowItemColours(ScriptThread& t) {
  const uint32_t table = t.pop();
  MessageWindow& w = windowOf(t, t.pop());
  // A table of 0 turns the item colours off; otherwise the whole colour array is copied from
  // script memory.
  if (table == 0) {
    w.hasItemColours = false;
    return kContinue;
  }
  std::memcpy(w.itemColours, t.access(table, sizeof w.itemColours), sizeof w.itemColours);
  w.hasItemColours = true;
  return kContinue;
}

int op_windowTextVisible(ScriptThread& t) {
  const int32_t value = t.popInt();
  MessageWindow& w = windowOf(t, t.pop());
  w.textVisible = value != 0;
  w.changedAll();
  return kContinue;
}

int op_windowDrawText(ScriptThread& t) {
  drawIntoWindow(t, true);
  return kContinue;
}

int op_windowClearText(ScriptThread& t) {
  windowOf(t, t.pop()).clearText();
  return kContinue;
}

int op_windowPen(ScriptThread& t) {
  MessageWindow& w = windowOf(t, t.pop());
  // Pushes 1, then penX, then penY.
  t.push(1);
  t.push(static_cast<uint32_t>(w.penX));
  t.push(static_cast<uint32_t>(w.penY));
  return kContinue;
}

int op_windowLayoutPrint(ScriptThread& t) { return layoutPrint(t, false); }
int op_windowLayoutPrintNd(ScriptThread& t) { return layoutPrint(t, true); }

int op_windowPrintNow(ScriptThread& t) {
  printNow(t, false);
  return kContinue;
}

int op_windowPrintNowNd(ScriptThread& t) {
  printNow(t, true);
  return kContinue;
}

}  // namespace orv
