/*
 * Tests the text entry field through its public calls: placeAndShow returns the code of the
 * placement check that fails and shows the field only when all pass. The byte limit that placement
 * sets cuts the initial text, set text and typing, erasing removes whole characters, and hiding
 * drops focus and composition. Text goes in and out as CP932 bytes, so the tests convert with
 * utf8ToCp932 and cp932ToUtf8.
 */
#include "shell/text_entry.h"

#include <gtest/gtest.h>

#include "base/text_encoding.h"

namespace orv {
namespace {

TEST(TextEntryField, PlacementChecksInOrder) {
  auto font0 = [](int32_t f) { return f == 0; };
  // result is 0 when accepted, else 1 for the size, 2 for the font, 3 for the character height and
  // 4 for the length limit; the two accepted rows sit on the low and high edge of every range.
  struct Case {
    int32_t width, height, font, charHeight, maxLength;
    int result;
  } cases[] = {
      {8, 8, 0, 8, 1, 0},                                  // the smallest accepted
      {800, 600, 0, 64, 256, 0}, {7, 20, 0, 16, 10, 1},    // too narrow
      {801, 20, 0, 16, 10, 1},                             // wider than the screen
      {100, 7, 0, 16, 10, 1},    {100, 20, 3, 16, 10, 2},  // no such font
      {100, 20, 0, 65, 10, 3},   {100, 20, 0, 7, 10, 3},
      {100, 20, 0, 16, 0, 4},    {100, 20, 0, 16, 257, 4},
  };
  for (const Case& c : cases) {
    TextEntryField f;
    EXPECT_EQ(f.placeAndShow({0, 0, c.width, c.height, c.font, c.charHeight, c.maxLength, true},
                             800, 600, font0),
              c.result)
        << c.width << "x" << c.height;
    // A refused placement leaves the field hidden.
    EXPECT_EQ(f.visible(), c.result == 0);
  }
}

TEST(TextEntryField, TextStartsAsTheInitialTextWithinTheLimit) {
  TextEntryField f;
  // Before any initial text is set the field holds a built-in default text.
  EXPECT_EQ(cp932ToUtf8(f.text()), "標準の文字列");
  f.setInitialText("abcdef");
  ASSERT_EQ(
      f.placeAndShow({0, 0, 100, 20, 0, 16, 4, false}, 800, 600, [](int32_t) { return true; }), 0);
  // Placement cut the initial text to the 4-byte limit, and setText below is cut the same way.
  EXPECT_EQ(f.text(), "abcd");
  f.setText(std::string(300, 'x'));
  EXPECT_EQ(f.text().size(), 4u);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Returns a field placed at 10,20, 200 by 24, character height 16, with every font accepted and
// its initial text converted from UTF-8.
TextEntryField placed(int32_t maxLength, const std::string& initialUtf8) {
  TextEntryField f;
  f.setInitialText(utf8ToCp932(initialUtf8));
  EXPECT_EQ(f.placeAndShow({10, 20, 200, 24, 0, 16, maxLength, true}, 800, 600,
                           [](int32_t) { return true; }),
            0);
  return f;
}

TEST(TextEntryField, TypingReplacesTheSelectionThenAppendsWithinTheLimit) {
  TextEntryField f = placed(6, "old");
  // Placement selects the whole initial text, so the first typing replaces it; あい fills four of
  // the six bytes.
  EXPECT_TRUE(f.allSelected());
  const uint64_t before = f.revision();
  f.type(utf8ToCp932("あい"));
  EXPECT_EQ(cp932ToUtf8(f.text()), "あい");
  EXPECT_GT(f.revision(), before);
  // Two bytes of room: one more two-byte character fits, a second one never half.
  f.type(utf8ToCp932("うえ"));
  EXPECT_EQ(cp932ToUtf8(f.text()), "あいう");
  f.type("x");
  EXPECT_EQ(cp932ToUtf8(f.text()), "あいう");
}

TEST(TextEntryField, BackspaceTakesWholeCharactersAndTheSelection) {
  TextEntryField f = placed(20, "");
  f.type(utf8ToCp932("aソb"));  // ソ's trail byte is 0x5C, a backslash on its own
  // The second erase below removes both bytes of ソ, so its 0x5C trail byte is not taken as a
  // character of its own.
  f.erase();
  EXPECT_EQ(cp932ToUtf8(f.text()), "aソ");
  f.erase();
  EXPECT_EQ(f.text(), "a");
  f.erase();
  f.erase();  // on an empty text
  EXPECT_EQ(f.text(), "");
  f.type("abc");
  // Leaving drops the focus and selects all, so a single erase clears the whole text.
  f.leave();
  EXPECT_FALSE(f.focused());
  EXPECT_TRUE(f.allSelected());
  f.erase();
  EXPECT_EQ(f.text(), "");
}

TEST(TextEntryField, HidingDropsTheFocusAndTheComposition) {
  TextEntryField f = placed(20, "");
  f.compose("にほ");
  EXPECT_EQ(f.composition(), "にほ");
  EXPECT_EQ(f.text(), "");  // composing is not typing
  f.show(false);
  EXPECT_FALSE(f.focused());
  EXPECT_EQ(f.composition(), "");
  f.takeFocus();  // a hidden field takes no focus
  EXPECT_FALSE(f.focused());
}

}  // namespace
}  // namespace orv
