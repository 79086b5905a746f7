// Message windows: creation, settings and their errors, character-by-character printing at
// fixed virtual times with per-character dirty rectangles, scrolling, skipping, key waits,
// immediate and laid-out printing, and the text log.

#include "base/text_encoding.h"
#include "display/display_fixture.h"
#include "text/message_window.h"
#include "text/text_ops.h"
#include "text/text_system.h"
#include "text/window_ops.h"

namespace orv::test {
namespace {

class WindowTest : public DisplayFixture {
 protected:
  WindowTest() {
    engine.shell.active = true;
    engine.shell.physical = [](int) { return false; };
    engine.text->windows.display = true;
  }
  // A shown window at (x, y) of w x h with font number 0 at `size`, fixed pitch.
  uint32_t newWindow(int32_t w, int32_t h, int32_t size = 16, bool kinsoku = false) {
    EXPECT_TRUE(call(&op_createWindow, {w, h}));
    const uint32_t win = popResult();
    EXPECT_TRUE(call(&op_placeWindow, {win, 10, 20, 0, 0, 0, 1}));
    EXPECT_TRUE(call(&op_windowFont, {win, 0, size, 100, 0, 0, kinsoku ? 1 : 0}));
    EXPECT_TRUE(call(&op_showMessageWindow, {win, 1}));
    return win;
  }
  MessageWindow& win(uint32_t handle) {
    return *static_cast<MessageWindow*>(engine.display->resolve(handle));
  }
  uint32_t text(uint32_t offset, const std::string& utf8) {
    const std::string s = utf8ToCp932(utf8);
    std::memcpy(thread.stackArea() + offset, s.c_str(), s.size() + 1);
    return 0x10000000u + offset;
  }
  // Starts $90 90 on the window.
  void print(uint32_t w, const std::string& utf8, bool instant = false, bool keyWait = false) {
    ASSERT_TRUE(call(&op_windowPrint, {w, text(0x800, utf8), 0xFFFFFF, instant, keyWait, 0}));
    ASSERT_TRUE(thread.waiting());
  }
  // Moves the clock on and polls; true once the control has finished.
  bool at(uint32_t ms) {
    backend.clock.setNow(ms);
    return thread.pollWait() == 1;
  }
  int ink(MessageWindow& w, const Rect& r) {
    int n = 0;
    for (int32_t y = r.top; y <= r.bottom; ++y)
      for (int32_t x = r.left; x <= r.right; ++x) n += w.text.view.at(x, y)[3] != 0;
    return n;
  }
};

TEST_F(WindowTest, CreationSizesAndErrors) {
  struct Case {
    int32_t w, h;
    int32_t width, height;  // 0: refused
  };
  for (const Case& c : {Case{20, 15, 640, 480}, Case{33, 15, 33, 480}, Case{1024, 768, 1024, 768},
                        Case{0, 10, 0, 0}, Case{1025, 100, 0, 0}, Case{40, 769, 0, 0}}) {
    const bool ok = call(&op_createWindow, {c.w, c.h});
    EXPECT_EQ(ok, c.width != 0) << c.w << "x" << c.h;
    if (!ok) continue;
    MessageWindow& w = win(popResult());
    EXPECT_EQ(w.width, c.width);
    EXPECT_EQ(w.height, c.height);
  }
  while (call(&op_createWindow, {64, 64})) popResult();
  EXPECT_NE(lastBoxText().find("これ以上、ウィンドウオブジェクトを生成することはできません"),
            std::string::npos);
}

TEST_F(WindowTest, SettingErrors) {
  const uint32_t w = newWindow(200, 100, 16, true);
  struct Case {
    int (*op)(ScriptThread&);
    std::vector<int64_t> args;
    const char* message;
  };
  const Case cases[] = {
      {&op_showMessageWindow, {0xB000000F, 1}, "無効なウィンドウハンドルが指定されました"},
      {&op_windowFont, {w, 0, 3, 100, 0, 0, 0}, "指定されたフォントサイズ [ 3 ] は無効です"},
      {&op_windowFont, {w, 0, 16, 300, 0, 0, 0}, "指定されたフォント幅 [ 300 ] は無効です"},
      {&op_windowFont, {w, 7, 16, 100, 0, 0, 0}, "指定されたフォント番号 [ 7 ] は無効です"},
      // With kinsoku one full advance must stay free at the right.
      {&op_windowArea, {w, 0, 0, 200, 10}, "原点座標 [ 0 , 0 ] , 横幅 [ 200 ] , 縦幅 [ 10 ]"},
      {&op_windowArea, {w, -1, 0, 10, 10}, "ウィンドウの有効範囲として指定された値は無効です"},
      {&op_windowLineSpacing, {w, 801}, "指定された隙間係数 [ 801 ] は無効です"},
      {&op_printScroll, {0, 10}, "無効な分割回数 [ 0 ]"},
      {&op_printFade, {257, 10}, "無効な分割回数 [ 257 ]"},
      {&op_windowDrawBack, {w, 0, 0, 55, 0, 0}, "指定されたビットマップ [ 55 ] は存在しません"},
      {&op_windowBack, {w, 1, 2, 3}, "Decoration [ 1 ] , Frame [ 2 ] , Back [ 3 ]"},
  };
  for (const Case& c : cases) {
    for (int64_t a : c.args) thread.push(static_cast<uint32_t>(a));
    bool ok = true;
    try {
      c.op(thread);
    } catch (const ScriptAbort&) {
      ok = false;
    }
    EXPECT_FALSE(ok) << c.message;
    EXPECT_NE(lastBoxText().find(c.message), std::string::npos) << lastBoxText();
  }
  EXPECT_EQ(win(w).valid.right, 200 - 1 - 16);  // op 87 kept the margin
  EXPECT_TRUE(call(&op_createWindow, {100, 40}));
  const uint32_t bare = popResult();
  EXPECT_FALSE(call(&op_windowPrint, {bare, text(0x800, "あ"), 0, 0, 0, 0}));
  EXPECT_NE(lastBoxText().find("フォントが設定されていません"), std::string::npos);
}

TEST_F(WindowTest, CharactersAppearTickByTickAndMarkOnlyTheirRectangles) {
  const uint32_t h = newWindow(200, 60);
  MessageWindow& w = win(h);
  ASSERT_TRUE(call(&op_printDelay, {50}));
  list().clearDirty();
  print(h, "あい");
  // t=0: あ is shown as icon 0 at the pen, not yet in the text layer.
  EXPECT_FALSE(at(0));
  EXPECT_TRUE(w.icons[0].shown);
  EXPECT_EQ(w.icons[0].level, 170);
  EXPECT_EQ(ink(w, {0, 0, 15, 15}), 0);
  // t=50: drawn into the layer, the pen moved on.
  list().clearDirty();
  EXPECT_FALSE(at(50));
  EXPECT_FALSE(w.icons[0].shown);
  EXPECT_GT(ink(w, {0, 0, 15, 15}), 10);
  EXPECT_EQ(w.penX, 16);
  for (const auto& d : list().dirty()) {
    EXPECT_LE(d.rect.right - d.rect.left + 1, 16);
    EXPECT_LE(d.rect.bottom - d.rect.top + 1, 16);
    EXPECT_GE(d.rect.left, 10);
    EXPECT_GE(d.rect.top, 20);
  }
  EXPECT_FALSE(at(99));
  EXPECT_FALSE(w.icons[0].shown);
  EXPECT_FALSE(at(100));
  EXPECT_TRUE(w.icons[0].shown);
  EXPECT_EQ(w.icons[0].x, 16);
  EXPECT_TRUE(at(150));
  EXPECT_EQ(thread.pop(), 0u);  // not skipped
  EXPECT_GT(ink(w, {16, 0, 31, 15}), 10);
}

TEST_F(WindowTest, FullPagesScrollAndSkippingShowsTheRest) {
  const uint32_t h = newWindow(100, 40);  // two lines of pitch 16 fit in 40 rows
  MessageWindow& w = win(h);
  ASSERT_TRUE(call(&op_printDelay, {10}));
  ASSERT_TRUE(call(&op_printScroll, {4, 5}));
  print(h, "あ\nい\nう");
  uint32_t t = 0;
  while (!at(t) && t < 10000) t += 1;
  EXPECT_EQ(thread.pop(), 0u);
  // The page scrolled up by one line: い at the top, う on the last line.
  EXPECT_EQ(w.penY, 16);
  EXPECT_EQ(w.penX, 16);
  EXPECT_GT(ink(w, {0, 0, 15, 15}), 10);
  EXPECT_GT(ink(w, {0, 16, 15, 31}), 10);
  EXPECT_GE(t, 4u * 5u);  // the scroll took its steps
  // A click skips: the rest appears at once and the result says so.
  ASSERT_TRUE(call(&op_windowClearText, {h}));
  ASSERT_TRUE(call(&op_printDelay, {1000}));
  print(h, "かきくけこ");
  EXPECT_FALSE(at(20000));
  engine.shell.keys.press(0x01, backend.clock.nowMs());  // left button
  EXPECT_TRUE(at(20001));
  EXPECT_EQ(thread.pop(), 1u);
  EXPECT_EQ(w.penX, 80);
}

TEST_F(WindowTest, KeyWaitShowsItsIconUntilInputOrAutoAdvance) {
  const uint32_t h = newWindow(200, 60);
  filledBitmap(5, 8, 8, kModeX8R8G8B8, 0xFF0000);
  filledBitmap(6, 8, 8, kModeX8R8G8B8, 0x00FF00);
  uint8_t* frames = engine.memory.area() + 0x40;
  const int32_t list[2] = {5, 6};
  std::memcpy(frames, list, 8);
  ASSERT_TRUE(call(&op_keyWaitFrames, {2, 0x40}));
  ASSERT_TRUE(call(&op_keyWaitInterval, {100}));
  print(h, "あ", true, true);
  EXPECT_FALSE(at(1000));
  MessageWindow& w = win(h);
  ASSERT_TRUE(w.icons[0].shown);
  EXPECT_EQ(w.icons[0].x, 16);  // at the pen
  const uint8_t first = w.icons[0].image.view.at(0, 0)[2];
  EXPECT_FALSE(at(1100));
  EXPECT_NE(w.icons[0].image.view.at(0, 0)[2], first);   // the next frame
  engine.shell.keys.press(0x0D, backend.clock.nowMs());  // confirm
  EXPECT_TRUE(at(1150));
  EXPECT_EQ(thread.pop(), 0u);
  EXPECT_FALSE(w.icons[0].shown);
  ASSERT_TRUE(call(&op_printAutoAdvance, {1, 300}));
  print(h, "い", true, true);
  EXPECT_FALSE(at(2000));
  EXPECT_FALSE(at(2299));
  EXPECT_TRUE(at(2300));
}

TEST_F(WindowTest, ACharacterWiderThanTheAreaStillPrints) {
  const uint32_t h = newWindow(40, 40, 16, true);  // kinsoku leaves 23 pixels, too few for 2
  ASSERT_TRUE(call(&op_windowFont, {h, 0, 30, 100, 0, 0, 1}));
  print(h, "あいうえお", true);
  EXPECT_TRUE(at(0));
  thread.pop();
}

TEST_F(WindowTest, ImmediateAndLaidOutPrintingAndTheTextLog) {
  std::vector<std::string> log;
  engine.text->textLog = [&](const std::string& s) { log.push_back(s); };
  const uint32_t h = newWindow(200, 60);
  MessageWindow& w = win(h);
  ASSERT_TRUE(call(&op_windowPrintNow, {h, text(0x800, "あい\nう"), 0xFFFFFF, 0, 1}));
  EXPECT_EQ(w.penX, 16);
  EXPECT_EQ(w.penY, 16);
  EXPECT_GT(ink(w, {0, 16, 15, 31}), 10);
  ASSERT_TRUE(call(&op_textDisplay, {100, 2, 0, 40, 0, 0}));  // 10 ms ticks, fades of 2
  ASSERT_TRUE(call(&op_windowLayoutPrint, {h, text(0x900, "かき"), 0xFFFFFF, 0, 0, 0, 0, 0, 1, 0}));
  ASSERT_TRUE(thread.waiting());
  EXPECT_FALSE(at(0));
  EXPECT_EQ(ink(w, {16, 16, 31, 31}), 0);  // step 0 of the fade shows nothing yet
  EXPECT_FALSE(at(10));
  EXPECT_GT(ink(w, {16, 16, 31, 31}), 0);  // か fading in
  EXPECT_EQ(ink(w, {32, 16, 47, 31}), 0);  // き not started
  EXPECT_TRUE(at(120));
  EXPECT_GT(ink(w, {32, 16, 47, 31}), 10);
  thread.pop();
  print(h, "く\nけ");
  EXPECT_EQ(log, (std::vector<std::string>{"あい う", "かき", "く け"}));
}

}  // namespace
}  // namespace orv::test

#include "shell/shell_state.h"
#include "text/player_settings.h"

namespace orv::test {
namespace {

TEST_F(WindowTest, PlayerSettingsOverrideTheScriptsSpeedAndAdvance) {
  TextPlayerSettings s;
  std::string why;
  EXPECT_TRUE(s.parse("# mine\ntext-speed = 0\nauto-advance=250\nfont1 = /x/y.ttf\n", &why)) << why;
  for (const char* bad :
       {"text-speed = fast", "auto-advance = -1", "colour = red", "font0 =", "text-speed"}) {
    TextPlayerSettings t;
    EXPECT_FALSE(t.parse(bad, &why)) << bad;
    EXPECT_NE(why.find("line 1"), std::string::npos) << why;
  }
  s.fontFile[1].clear();
  s.applyTo(*engine.text);
  const uint32_t h = newWindow(200, 60);
  ASSERT_TRUE(call(&op_printDelay, {1000}));
  print(h, "あいう", false, true);
  EXPECT_FALSE(at(0));  // the player's speed 0: the whole text at once
  EXPECT_EQ(win(h).penX, 48);
  EXPECT_FALSE(at(249));
  EXPECT_TRUE(at(250));  // and the page turns by itself
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

class MenuTest : public WindowTest {
 protected:
  // Item texts "0".."count-1" and the table of their addresses at 0x600.
  uint32_t items(int count) {
    for (int i = 0; i < count; ++i) {
      const uint32_t at = text(0x700 + 8 * i, std::string(1, static_cast<char>('A' + i)));
      std::memcpy(thread.stackArea() + 0x600 + 4 * i, &at, 4);
    }
    return 0x10000600u;
  }
  void key(int code) { engine.shell.keys.press(code, backend.clock.nowMs()); }
  std::vector<uint32_t> selections() {
    std::vector<uint32_t> out;
    EngineEvent ev;
    while (engine.shell.events.take(ev))
      if (ev.kind == 0x10000001u) out.push_back(ev.value2);
    return out;
  }
};

TEST_F(MenuTest, ArrowsWrapAndSkipEmptyCellsAndDigitsChoose) {
  const uint32_t h = newWindow(200, 100);
  ASSERT_TRUE(call(&op_menuHighlight, {0xFFFF00, 0x808000}));
  ASSERT_TRUE(call(&op_textMenu, {h, 5, items(5), 2, 0, 0xFFFFFF, 0, 1}));
  ASSERT_TRUE(thread.waiting());
  EXPECT_FALSE(at(0));
  MessageWindow& w = win(h);
  EXPECT_TRUE(w.icons[0].shown);  // the highlight on item 0
  EXPECT_EQ(w.icons[0].x, 0);
  key(0x26);  // up from item 0: the last row of its column, item 4
  EXPECT_FALSE(at(10));
  key(0x27);  // right from item 4: cell 5 is empty, so round to item 4 again
  EXPECT_FALSE(at(20));
  key(0x28);  // down from item 4: round to item 0
  EXPECT_FALSE(at(30));
  key(0x27);  // right: item 1
  EXPECT_FALSE(at(40));
  EXPECT_EQ(selections(), (std::vector<uint32_t>{4, 0, 1}));
  EXPECT_EQ(w.icons[0].x, 100);  // the second column
  key(0x0D);                     // confirm
  EXPECT_TRUE(at(50));
  EXPECT_EQ(thread.pop(), 1u);
  EXPECT_EQ(thread.pop(), 1u);
  EXPECT_FALSE(w.icons[0].shown);
  // A digit chooses its item at once; cancel gives -1 when allowed.
  ASSERT_TRUE(call(&op_textMenu, {h, 5, items(5), 2, 0, 0xFFFFFF, 2, 1}));
  key(0x33);  // 3: item 2
  EXPECT_TRUE(at(60));
  EXPECT_EQ(thread.pop(), 2u);
  thread.pop();
  ASSERT_TRUE(call(&op_textMenu, {h, 5, items(5), 2, 0, 0xFFFFFF, 2, 1}));
  key(0x02);  // right button
  EXPECT_TRUE(at(70));
  EXPECT_EQ(thread.pop(), 0xFFFFFFFFu);
  thread.pop();
}

TEST_F(MenuTest, CountsAndIndicesAreCheckedFirst) {
  const uint32_t h = newWindow(200, 100);
  struct Case {
    int32_t count, columns, initial;
    const char* message;
  };
  for (const Case& c :
       {Case{0, 1, 0, "無効な項目数 [ 0 ]"}, Case{17, 1, 0, "無効な項目数 [ 17 ]"},
        Case{3, 17, 0, "無効な縦列数 [ 17 ]"}, Case{3, 1, 3, "無効な初期選択項目番号 [ 3 ]"}}) {
    EXPECT_FALSE(call(&op_textMenu, {h, c.count, items(3), c.columns, 0, 0, c.initial, 0}));
    EXPECT_NE(lastBoxText().find(c.message), std::string::npos) << lastBoxText();
  }
  EXPECT_FALSE(call(&op_cursorMenu, {h, 3, items(3), 1, 0, 0, 0, 0, 99, 0, 0, -1, 0, 0}));
  EXPECT_NE(lastBoxText().find("指定されたビットマップ [ 99 ] は無効です"), std::string::npos);
}

TEST_F(MenuTest, MovingThePointerOntoAnItemSelectsIt) {
  const uint32_t h = newWindow(200, 100);  // at (10, 20); items 16 pixels high, one column
  ASSERT_TRUE(call(&op_menuHighlight, {0xFFFF00, 0x808000}));
  window.cx = 15, window.cy = 25;  // resting on item 0 when the menu starts
  ASSERT_TRUE(call(&op_textMenu, {h, 4, items(4), 1, 0, 0xFFFFFF, 1, 0}));
  EXPECT_FALSE(at(0));
  EXPECT_TRUE(selections().empty());  // the initial item stays until the pointer moves
  window.cy = 20 + 2 * 16 + 4;        // onto item 2
  EXPECT_FALSE(at(10));
  EXPECT_EQ(selections(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(win(h).icons[0].y, 32);
  key(0x28);  // the pointer at rest: the keys still move the selection
  EXPECT_FALSE(at(20));
  EXPECT_EQ(selections(), (std::vector<uint32_t>{3}));
  window.cx = 150;  // beside the items: nothing changes
  EXPECT_FALSE(at(30));
  EXPECT_TRUE(selections().empty());
  key(0x0D);
  EXPECT_TRUE(at(40));
  EXPECT_EQ(thread.pop(), 3u);
  thread.pop();
}

class IconMenuTest : public MenuTest {
 protected:
  // A w x h bitmap of one colour (with full alpha in mode 2), the left half see-through when
  // asked.
  void bitmap(int32_t n, int32_t w, int32_t h, uint32_t colour, bool leftClear = false) {
    ASSERT_TRUE(engine.bitmaps.create(n, w, h, kModeA8R8G8B8));
    const ImageView* v = engine.bitmaps.view(n);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = leftClear && x < w / 2 ? 0 : 0xFF000000u | colour;
        std::memcpy(v->row(y) + 4 * x, &c, 4);
      }
  }
  uint32_t table(uint32_t offset, std::initializer_list<int32_t> words) {
    uint32_t i = 0;
    for (int32_t v : words) std::memcpy(thread.stackArea() + offset + 4 * i++, &v, 4);
    return 0x10000000u + offset;
  }
  uint32_t textPixel(uint32_t h, int32_t x, int32_t y) {
    uint32_t c;
    std::memcpy(&c, win(h).text.view.at(x, y), 4);
    return c & 0xFFFFFF;
  }
  std::vector<uint32_t> focusEvents() {
    std::vector<uint32_t> out;
    EngineEvent ev;
    while (engine.shell.events.take(ev))
      if (ev.kind == 0x20000001u) out.push_back(ev.value2);
    return out;
  }
};

TEST_F(IconMenuTest, FocusFollowsThePointerAndAClickChooses) {
  const uint32_t h = newWindow(200, 100);  // at (10, 20)
  bitmap(10, 20, 20, 0x0000FF);
  bitmap(11, 20, 20, 0x00FF00);
  // Icon 0 at (0, 0) with a focus picture, icon 1 at (40, 10) without; keys: digit 2 for icon 1.
  const uint32_t icons = table(0x600, {0, 0, 10, 11, 40, 10, 10, -1});
  const uint32_t keys = table(0x680, {-1, 17});
  window.cx = 0, window.cy = 0;
  ASSERT_TRUE(call(&op_iconMenu, {h, 2, icons, keys, 1, 1, 0}));
  EXPECT_FALSE(at(0));
  EXPECT_EQ(textPixel(h, 5, 5), 0x0000FFu);
  EXPECT_EQ(textPixel(h, 45, 15), 0x0000FFu);
  window.cx = 10 + 5, window.cy = 20 + 5;  // over icon 0: its focus picture
  EXPECT_FALSE(at(10));
  EXPECT_EQ(textPixel(h, 5, 5), 0x00FF00u);
  window.cx = 10 + 45, window.cy = 20 + 12;  // over icon 1: icon 0 is itself again
  EXPECT_FALSE(at(20));
  EXPECT_EQ(textPixel(h, 5, 5), 0x0000FFu);
  window.cx = 0;  // off every icon
  EXPECT_FALSE(at(30));
  EXPECT_EQ(focusEvents(), (std::vector<uint32_t>{0x10000u, 1u, 0xFFFFFFFFu}));
  window.cx = 10 + 47;  // back on icon 1 and clicked: the point inside it comes back
  key(0x01);
  EXPECT_TRUE(at(40));
  EXPECT_EQ(thread.pop(), 1u);
  EXPECT_EQ(thread.pop(), 2u);
  EXPECT_EQ(thread.pop(), 7u);
  // The icon's key chooses it without the pointer; cancel gives -1 when allowed.
  ASSERT_TRUE(call(&op_iconMenu, {h, 2, icons, keys, 1, 1, 0}));
  key(0x32);  // 2
  EXPECT_TRUE(at(50));
  EXPECT_EQ(thread.pop(), 1u);
  EXPECT_EQ(thread.pop(), 0u);
  EXPECT_EQ(thread.pop(), 0u);
  ASSERT_TRUE(call(&op_iconMenu, {h, 2, icons, 0, 1, 1, 0}));
  key(0x02);
  EXPECT_TRUE(at(60));
  EXPECT_EQ(thread.pop(), 0xFFFFFFFFu);
  thread.pop();
  thread.pop();
}

TEST_F(IconMenuTest, PreciseHitsOverlaysAndDrawingOnly) {
  const uint32_t h = newWindow(200, 100);
  bitmap(10, 20, 20, 0x0000FF, true);  // the left half see-through
  bitmap(12, 8, 8, 0xFF0000);
  // B1: icon at (0, 0), one overlay at (100, 50), no hit picture.
  const uint32_t icons = table(0x600, {0, 0, 10, 100, 50, 12, 0, 0, -1, 0, 0, -1, 0, 0, -1, -1});
  window.cx = 10 + 3, window.cy = 20 + 3;  // on the see-through half
  ASSERT_TRUE(call(&op_iconMenuOverlays, {h, 1, icons, 0, 1, 0, 1}));
  EXPECT_FALSE(at(0));
  EXPECT_TRUE(focusEvents().empty());
  EXPECT_FALSE(win(h).icons[0].shown);
  window.cx = 10 + 15;  // on the solid half: the overlay shows in the window's icon slot
  EXPECT_FALSE(at(10));
  EXPECT_EQ(focusEvents(), (std::vector<uint32_t>{0x10000u}));
  EXPECT_TRUE(win(h).icons[0].shown);
  EXPECT_EQ(win(h).icons[0].x, 100);
  key(0x01);
  EXPECT_TRUE(at(20));
  EXPECT_EQ(thread.pop(), 0u);
  EXPECT_FALSE(win(h).icons[0].shown);  // gone with the menu
  thread.pop();
  thread.pop();
  // B4 and B5 only draw, with no wait.
  ASSERT_TRUE(call(&op_windowClearText, {h}));
  ASSERT_TRUE(call(&op_drawIconsOverlays, {h, 1, icons}));
  EXPECT_FALSE(thread.waiting());
  EXPECT_EQ(textPixel(h, 15, 5), 0x0000FFu);
  ASSERT_TRUE(call(&op_drawIcons, {h, 1, table(0x700, {60, 0, 12, -1})}));
  EXPECT_EQ(textPixel(h, 62, 2), 0xFF0000u);
}

TEST_F(IconMenuTest, CountsModesAndBitmapsAreChecked) {
  const uint32_t h = newWindow(200, 100);
  bitmap(10, 20, 20, 0x0000FF);
  const uint32_t good = table(0x600, {0, 0, 10, -1});
  const uint32_t missing = table(0x640, {0, 0, 10, 99});
  struct Case {
    int (*op)(ScriptThread&);
    std::initializer_list<int64_t> args;
    const char* message;
  };
  const Case cases[] = {
      {&op_iconMenu, {h, 0, good, 0, 0, 0, 0}, "無効なアイコン数 [ 0 ]"},
      {&op_iconMenu, {h, 65, good, 0, 0, 0, 0}, "無効なアイコン数 [ 65 ]"},
      {&op_iconMenu, {h, 1, good, 0, 4, 0, 0}, "無効なフォーカスモード [ 4 ]"},
      {&op_iconMenu, {h, 1, missing, 0, 0, 0, 0}, "ビットマップの中に無効なもの"},
      {&op_drawIcons, {h, 1, missing}, "ビットマップの中に無効なもの"},
      {&op_drawIconsOverlays, {h, 0, good}, "無効なアイコン数 [ 0 ]"},
      // 64 records of 16 words run past the stack area from here.
      {&op_iconMenuOverlays, {h, 64, 0x10000000 + 0x20000 - 64, 0, 0, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(call(c.op, c.args)) << c.message;
    EXPECT_NE(lastBoxText().find(c.message), std::string::npos) << lastBoxText();
    EXPECT_FALSE(thread.waiting());
  }
}

}  // namespace
}  // namespace orv::test
