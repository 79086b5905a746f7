// Text layout checked as positions: line ends at prohibited characters, brackets, two-byte
// characters at the edge, over-long words, empty and broken strings; plain wrapping with
// hanging punctuation; ruby placement; measuring.

#include "text_fixture.h"

namespace orv::test {
namespace {

struct Pos {
  int32_t x, y;
  bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pos& p) {
  return o << "(" << p.x << "," << p.y << ")";
}

class LayoutTest : public TextFixture {
 protected:
  // Fixed pitch, size 16 (full advance 16), line pitch 20; the area is `width` pixels wide.
  MessageLayout layout(const std::string& raw, int32_t width, bool wrap = true,
                       bool proportional = false) {
    MessageLayoutRequest rq;
    rq.text = raw;
    rq.area = {0, 0, width - 1, 199};
    rq.linePitch = 20;
    rq.font = &font(16);
    rq.wrap = wrap;
    rq.proportional = proportional;
    return layoutMessage(ts(), rq);
  }
  std::vector<Pos> positions(const MessageLayout& l) {
    std::vector<Pos> out;
    for (const TextNode& n : l.nodes) out.push_back({n.x, n.y});
    return out;
  }
};

TEST_F(LayoutTest, LineBreaksFallWhereTheRulesSay) {
  struct Case {
    const char* name;
    std::string text;  // UTF-8 unless raw
    bool raw;
    int32_t width;
    std::vector<Pos> expected;
    int32_t lines;
  };
  // Width 80 with the margin of one size reserved: four two-byte characters a line.
  const Case cases[] = {
      {"empty", "", false, 80, {}, 1},
      {"fits", "あいう", false, 80, {{0, 0}, {16, 0}, {32, 0}}, 1},
      {"fifth wraps", "あいうえお", false, 80, {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {0, 20}}, 2},
      // 。 may use the margin: it stays at the line end with the character before it.
      {"margin allowed", "あいうえ。", false, 80, {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {64, 0}}, 1},
      // 」。 is measured with the character before it and may use the margin too.
      {"closing run", "あいう」。", false, 80, {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {64, 0}}, 1},
      // ぁ may not start a line but may not use the margin: え goes down with it.
      {"prohibited run", "あいうえぁ", false, 80, {{0, 0}, {16, 0}, {32, 0}, {0, 20}, {16, 20}}, 2},
      // One-byte characters take half the advance; a two-byte one at the edge wraps.
      {"two-byte at edge",
       "abcdefghあ",
       false,
       80,
       {{0, 0}, {8, 0}, {16, 0}, {24, 0}, {32, 0}, {40, 0}, {48, 0}, {56, 0}, {0, 20}},
       2},
      {"half-width kana hangs",
       "abcdefg\xA4",
       true,
       64,
       {{0, 0}, {8, 0}, {16, 0}, {24, 0}, {32, 0}, {40, 0}, {48, 0}, {56, 0}},
       1},
      // A character wider than the area stays on its own line instead of breaking forever.
      {"over-long", "あい", false, 10, {{0, 0}, {0, 20}}, 2},
      {"line feed", "あ\nい", false, 80, {{0, 0}, {0, 20}}, 2},
      {"control bytes skipped",
       "a\x01\x03"
       "b",
       true,
       80,
       {{0, 0}, {8, 0}},
       1},
      // A lead byte cut by the end of the text is dropped; unassigned codes keep their place.
      {"cut lead byte", "\x82\xA0\x82", true, 80, {{0, 0}}, 1},
      {"unassigned code", "\x85\xA0\x82\xA0", true, 80, {{0, 0}, {16, 0}}, 1},
      // Without wrapping there is no margin and no kinsoku, but the area still ends lines.
      {"no wrap",
       "あいうえおか",
       false,
       80,
       {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {64, 0}, {0, 20}},
       2},
  };
  for (const Case& c : cases) {
    const std::string text = c.raw ? c.text : utf8ToCp932(c.text);
    const bool wrap = std::string(c.name) != "no wrap";
    const MessageLayout l = layout(text, c.width, wrap);
    EXPECT_EQ(positions(l), c.expected) << c.name;
    EXPECT_EQ(l.lines, c.lines) << c.name;
  }
}

TEST_F(LayoutTest, OpeningBracketIndentsContinuationLines) {
  ts().display.hangingIndent = true;
  const MessageLayout l = layout(utf8ToCp932("「あいうえお"), 80);
  EXPECT_EQ(positions(l),
            (std::vector<Pos>{{0, 0}, {16, 0}, {32, 0}, {48, 0}, {16, 20}, {32, 20}}));
  ts().display.hangingIndent = false;
  EXPECT_EQ(positions(layout(utf8ToCp932("「あいうえお"), 80))[4], (Pos{0, 20}));
}

TEST_F(LayoutTest, FixedSpacingAndProportionalPitch) {
  ts().display.spacing = 2;
  EXPECT_EQ(positions(layout(utf8ToCp932("あい"), 200)), (std::vector<Pos>{{0, 0}, {18, 0}}));
  EXPECT_EQ(measureText(ts(), utf8ToCp932("あい"), font(16), false).total, 34);
  ts().display.spacing = 0;
  // Proportional: a narrow letter takes less than a wide one, each placed after half its
  // spacing; the measure gives the three widths of the rule.
  const MessageLayout l = layout("il", 200, true, true);
  ASSERT_EQ(l.nodes.size(), 2u);
  FontSetting& f = font(16);
  const int32_t wi = f.cache->glyph('i', 1).box.width();
  const int32_t si = messageSpacing(16, wi);
  EXPECT_EQ(l.nodes[0].x, si / 2);
  EXPECT_EQ(l.nodes[1].x, wi + si + messageSpacing(16, f.cache->glyph('l', 1).box.width()) / 2);
  const TextMeasure m = measureText(ts(), "il", f, true);
  const int32_t sl = messageSpacing(16, f.cache->glyph('l', 1).box.width());
  EXPECT_EQ(m.total, l.penX);
  EXPECT_EQ(m.withoutOuterHalves, m.total - si / 2 - sl + sl / 2);
  EXPECT_EQ(m.withoutLastHalf, m.total - sl + sl / 2);
}

TEST_F(LayoutTest, ShadowAndUnderlineShapeTheNodeImages) {
  ts().shadow = {true, 0, 0, 128};
  MessageLayout l = layout(
      "\x02"
      "a",
      200);
  ASSERT_EQ(l.nodes.size(), 1u);
  // 0 percent still shifts the shadow by one pixel.
  EXPECT_EQ(l.nodes[0].image.view.width, 8 + 1);
  EXPECT_EQ(l.nodes[0].image.view.height, 16 + 1);
  // The underline is opaque colour along the glyph's bottom row.
  const ImageView& v = l.nodes[0].image.view;
  for (int32_t x = 0; x < 8; ++x) {
    uint32_t px;
    std::memcpy(&px, v.at(x, 15), 4);
    EXPECT_EQ(px, 0xFFFFFFFFu) << x;
  }
  MessageLayoutRequest rq;
  rq.text = "a";
  rq.area = {0, 0, 199, 199};
  rq.linePitch = 20;
  rq.font = &font(16);
  rq.noDecoration = true;
  EXPECT_EQ(layoutMessage(ts(), rq).nodes[0].image.view.width, 8);
}

TEST_F(LayoutTest, RubyReadingsSitOverTheirBases) {
  RubyDictionary d = RubyDictionary::parse(utf8ToCp932("漢字\\かんじ\n空\\\n\\から\n"));
  ASSERT_EQ(d.entries().size(), 1u);  // entries with an empty side are dropped
  MessageLayoutRequest rq;
  const std::string text = utf8ToCp932("の漢字");
  rq.text = text;
  rq.area = {0, 0, 199, 199};
  rq.linePitch = 30;
  rq.font = &font(16);
  rq.ruby = true;
  rq.dictionary = &d;
  const MessageLayout l = layoutMessage(ts(), rq);
  // Ruby height max(16 * 40 / 100, 4) = 6; the reading pitch max(32 / 3, 6) = 10.
  ASSERT_EQ(l.nodes.size(), 6u);
  const TextNode& base = l.nodes[4];
  EXPECT_EQ(base.x, 16);
  EXPECT_EQ(base.y, 6);
  EXPECT_EQ(base.rubyWidth, 32);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(l.nodes[i].reading);
    EXPECT_EQ(l.nodes[i].x, 16 + 2 + 3 + 10 * i);
    EXPECT_EQ(l.nodes[i].y, 0);
    EXPECT_EQ(l.nodes[i].startDelay, base.startDelay + 3 + 6 * i);
  }
  // Rate 25 at size 12 gives the minimum height of 4.
  ts().display.rubyRate = 25;
  rq.font = &font(12);
  EXPECT_EQ(layoutMessage(ts(), rq).nodes[3].y, 4);
}

TEST_F(LayoutTest, PlainWrappingHangsOnePunctuationMark) {
  ASSERT_TRUE(engine.bitmaps.create(1, 80, 100, kModeX8R8G8B8));
  const ImageView target = *engine.bitmaps.view(1);
  FontSetting& f = font(16);
  struct Case {
    const char* text;
    int32_t lines;
  };
  // The limit is the width less one full advance: four characters, then 、 may hang once.
  for (const Case& c :
       {Case{"あいうえ", 1}, Case{"あいうえお", 2}, Case{"あいうえ、", 1}, Case{"あいうえ、、", 2},
        Case{"あいうえ、お", 2}, Case{"あ\nい", 2}, Case{"", 0}})
    EXPECT_EQ(
        drawPlainText(ts(), target, 0, 0, utf8ToCp932(c.text), f, false, true, 25, 0xFFFFFF).lines,
        c.lines)
        << c.text;
  EXPECT_EQ(
      drawPlainText(ts(), target, 0, 0, utf8ToCp932("ab\nあいう"), f, false, false, 0, 0xFFFFFF)
          .widest,
      48);
}

}  // namespace
}  // namespace orv::test
