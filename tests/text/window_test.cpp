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

}  // namespace
}  // namespace orv::test
