// The text-entry field inside the engine: its instructions, what reaches it from the window,
// and what the window is asked to show.

#include <gtest/gtest.h>

#include "base/text_encoding.h"
#include "platform/fake/fake_window.h"
#include "platform/window_messages.h"
#include "shell/shell.h"
#include "shell/text_entry_view.h"
#include "support/script_fixture.h"
#include "text/text_system.h"

namespace orv::test {
namespace {

class TextEntryShell : public ScriptFixture {
 protected:
  TextEntryShell() {
    EXPECT_TRUE(shell.createMainWindow());
    engine.surface.setScreenMode(2, 1, false);
  }
  void send(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0, std::string text = {}) {
    WindowMessage m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.text = std::move(text);
    shell.dispatch(m);
  }
  void place(bool focus) {
    ASSERT_EQ(field().placeAndShow({100, 200, 240, 32, 0, 20, 40, focus}, 800, 600,
                                   &TextSystem::validFontNumber),
              0);
  }
  TextEntryField& field() { return engine.shell.textEntry; }
  std::string typed() { return cp932ToUtf8(field().text()); }
  // Pixels of the overlay that are not black.
  size_t lit() {
    size_t n = 0;
    for (uint32_t p : window.overlay()) n += p != 0;
    return n;
  }

  FakeMainWindow& window = backend.window;
  Shell shell{engine};
};

TEST_F(TextEntryShell, InstructionsPlaceFillAndReadTheField) {
  ScriptThread& t = load(R"(
      str initial
      ext 0x26
      push 100
      push 200
      push 240
      push 32
      push 0
      push 20
      push 40
      push 1
      ext 0x20
      getsp                   ; 64 bytes of buffer on the stack area
      push 64
      add
      setsp
      stk 64
      ext 0x27
      stk 64
      load.b
      push 0
      setsp
      ret
  initial:
      db "名前", 0
  )");
  const RunOutcome r = run(t);
  ASSERT_FALSE(r.aborted) << lastBoxText();
  EXPECT_EQ(operands(t), (std::vector<int32_t>{4, static_cast<int8_t>(0x96)}));
  EXPECT_TRUE(field().visible());
  EXPECT_TRUE(field().focused());
}

TEST_F(TextEntryShell, PlacementErrorsInTheOrderOfTheChecks) {
  struct Case {
    int32_t width, height, font, size, limit;
    const char* message;
  } cases[] = {
      {7, 32, 9, 99, 0, "無効なウィンドウサイズ [ 7, 32 ] が指定されました"},
      {100, 601, 0, 20, 10, "無効なウィンドウサイズ [ 100, 601 ] が指定されました"},
      {100, 32, 2, 99, 0, "無効なフォント番号 [ 2 ] が指定されました"},
      {100, 32, 1, 65, 0, "無効なフォントサイズ [ 65 ] が指定されました"},
      {100, 32, 1, 8, 257, "無効な有効文字数 [ 257 ] が指定されました"},
  };
  for (const Case& c : cases) {
    const std::string source = "push 0\npush 0\npush " + std::to_string(c.width) + "\npush " +
                               std::to_string(c.height) + "\npush " + std::to_string(c.font) +
                               "\npush " + std::to_string(c.size) + "\npush " +
                               std::to_string(c.limit) + "\npush 1\next 0x20\nret\n";
    EXPECT_TRUE(runSource(source).aborted);
    EXPECT_NE(lastBoxText().find(c.message), std::string::npos)
        << c.message << " / " << lastBoxText();
    EXPECT_FALSE(field().visible());
  }
}

TEST_F(TextEntryShell, ReadingIntoATooSmallBufferIsAnErrorNotAnOverrun) {
  field().setText(std::string(200, 'x'));
  // 16 bytes before the end of the stack area.
  EXPECT_TRUE(runSource("push 0x10000000 + 0x20000 - 16\next 0x27\nret\n").aborted);
  EXPECT_FALSE(lastBoxText().empty());
}

TEST_F(TextEntryShell, TypedTextAndKeysGoToTheFieldOnlyWhileItHasTheFocus) {
  place(false);
  send(kWmTextInput, 0, 0, "ignored");
  EXPECT_EQ(typed(), "標準の文字列");
  // A click inside gives the focus and is not a click of the game.
  send(kWmLButtonDown, 0, packPoint(110, 210));
  EXPECT_TRUE(field().focused());
  EXPECT_EQ(engine.shell.keys.totalPresses(1), 0u);
  send(kWmTextEditing, 0, 0, "なまえ");
  EXPECT_EQ(field().composition(), "なまえ");
  send(kWmTextInput, 0, 0, "名前");  // committed: replaces the selected text
  EXPECT_EQ(field().composition(), "");
  send(kWmTextInput, 0, 0, " Ann€");  // no Shift-JIS for the euro sign
  EXPECT_EQ(typed().substr(0, 10), "名前 Ann");
  send(kWmKeyDown, kVkBack);
  send(kWmKeyDown, 'Z');
  EXPECT_EQ(engine.shell.keys.totalPresses('Z'), 0u);  // the field's, not the game's
  send(kWmKeyUp, 'Z');
  send(kWmKeyDown, kVkReturn);
  EXPECT_FALSE(field().focused());
  EXPECT_EQ(engine.shell.keys.totalPresses(kVkReturn), 0u);
  // Back with the main window: keys are the game's again.
  send(kWmKeyDown, 'Z');
  EXPECT_EQ(engine.shell.keys.totalPresses('Z'), 1u);
  send(kWmLButtonDown, 0, packPoint(10, 10));
  EXPECT_EQ(engine.shell.keys.totalPresses(1), 1u);
}

TEST_F(TextEntryShell, TheWindowShowsTheFieldAndAsksForTextWhileFocused) {
  shell.beginFrame(0);
  EXPECT_TRUE(window.overlay().empty());
  place(true);
  shell.beginFrame(1);
  ASSERT_EQ(window.overlay().size(), 240u * 32u);
  EXPECT_EQ(window.overlayArea().x, 100);
  EXPECT_EQ(window.overlayArea().y, 200);
  EXPECT_TRUE(window.textInputOn());
  EXPECT_EQ(window.textInputArea().width, 240);
  // Selected: the text sits on the highlight.
  size_t highlight = 0;
  for (uint32_t p : window.overlay()) highlight += p == kTextEntryHighlight;
  EXPECT_GT(highlight, 100u);
  field().setText("");
  field().leave();
  shell.beginFrame(2);
  EXPECT_FALSE(window.textInputOn());
  EXPECT_EQ(lit(), 0u);  // an empty field without focus is all black
  field().takeFocus();
  field().type("WW");
  shell.beginFrame(3);
  const size_t two = lit();
  field().type("WWWW");
  shell.beginFrame(4);
  EXPECT_GT(lit(), two);
  // Far more text than fits: the end stays in view, never drawn outside the field.
  field().type(std::string(30, 'W'));
  shell.beginFrame(5);
  EXPECT_EQ(window.overlay().size(), 240u * 32u);
  EXPECT_GT(lit(), two);
  field().show(false);
  shell.beginFrame(6);
  EXPECT_TRUE(window.overlay().empty());
  EXPECT_FALSE(window.textInputOn());
}

}  // namespace
}  // namespace orv::test
