#include "shell/text_entry.h"

#include <gtest/gtest.h>

#include "base/text_encoding.h"

namespace orv {
namespace {

TEST(TextEntryField, PlacementChecksInOrder) {
  auto font0 = [](int32_t f) { return f == 0; };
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
    EXPECT_EQ(f.visible(), c.result == 0);
  }
}

TEST(TextEntryField, TextStartsAsTheInitialTextWithinTheLimit) {
  TextEntryField f;
  EXPECT_EQ(cp932ToUtf8(f.text()), "標準の文字列");
  f.setInitialText("abcdef");
  ASSERT_EQ(
      f.placeAndShow({0, 0, 100, 20, 0, 16, 4, false}, 800, 600, [](int32_t) { return true; }), 0);
  EXPECT_EQ(f.text(), "abcd");
  f.setText(std::string(300, 'x'));
  EXPECT_EQ(f.text().size(), 4u);
}

}  // namespace
}  // namespace orv
