// The font, glyph, ruby and text-to-bitmap instructions.

#include <cstring>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "graphics/graphics_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "text/sjis_unicode.h"
#include "text/text_layout.h"
#include "text/text_ops.h"
#include "text/text_system.h"

namespace orv {

namespace {

TextSystem& textOf(ScriptThread& t) { return *engineOf(t).text; }

void checkFontNumber(ScriptThread& t, int32_t n) {
  if (!TextSystem::validFontNumber(n))
    raise_script_error(sjisf("無効なフォント番号 [ %d ] が指定されました", n), t);
}

// The bitmap's view, or the missing-bitmap error.
ImageView bitmapFor(ScriptThread& t, int32_t n) {
  ImageView v;
  if (!engineOf(t).bitmaps.getView(n, v))
    raise_script_error(sjisf("指定されたビットマップ [ %d ] は存在しません", n), t);
  return v;
}

// The font setting for a text-to-bitmap instruction, or its error.
FontSetting& fontFor(ScriptThread& t, int32_t number, int32_t size, int32_t width, bool bold) {
  TextSystem& ts = textOf(t);
  const uint32_t id = ts.registerFontNumber(number, size, width, bold);
  // Each failure code raises its own script error; any other value is a usable font id.
  switch (id) {
    case kFontBadSize:
      raise_script_error(sjisf("指定されたフォントサイズ [ %d ] は無効です", size), t);
    case kFontBadWidth:
      raise_script_error(sjisf("指定されたフォント幅 [ %d ] は無効です", width), t);
    case kFontBadCacheCount:
    case kFontCreateFailed:
      raise_script_error(sjisf("指定されたフォント番号 [ %d ] は無効です", number), t);
    default: break;
  }
  return *ts.font(id);
}

// Shared by $91 9C and 9D.
int layoutIntoBitmap(ScriptThread& t, bool withNoDecoration) {
  // Arguments are popped in the reverse of their pushing order, so the no-decoration flag, pushed
  // last, is popped only by the variant that takes it. The two forms differ by exactly that one
  // value.
  const bool noDecoration = withNoDecoration && t.pop() != 0;
  const uint32_t colour = t.pop();
  const int32_t lineSpacing = t.popInt();
  const bool wrap = t.pop() != 0;
  const bool proportional = t.pop() != 0;
  const bool bold = t.pop() != 0;
  const int32_t width = t.popInt();
  const int32_t size = t.popInt();
  const int32_t number = t.popInt();
  const uint32_t rubyList = t.pop();
  const bool ruby = t.pop() != 0;
  const uint32_t text = t.pop();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  const int32_t bitmap = t.popInt();
  checkBitmapNumber(t, bitmap);
  checkFontNumber(t, number);
  const ImageView target = bitmapFor(t, bitmap);
  FontSetting& font = fontFor(t, number, size, width, bold);
  RubyDictionary local;
  // A ruby list string, when given, is parsed into a dictionary local to this call. The request
  // always points at that dictionary, empty or not.
  if (ruby && rubyList != 0) local = RubyDictionary::parse(t.string(rubyList));
  MessageLayoutRequest rq;
  rq.text = t.string(text);
  rq.penX = x;
  rq.penY = y;
  // The whole bitmap is the layout area, with the pen starting at (x, y).
  rq.area = target.fullRect();
  // Worked in 64 bits and clamped to int32: size 16 with lineSpacing 50 gives 16 + 8 = 24, and
  // negative spacing shrinks the pitch.
  rq.linePitch = static_cast<int32_t>(
      std::clamp<int64_t>(size + int64_t{size} * lineSpacing / 100, INT32_MIN, INT32_MAX));
  rq.font = &font;
  rq.proportional = proportional;
  rq.wrap = wrap;
  rq.colour = colour;
  rq.noDecoration = noDecoration;
  rq.ruby = ruby;
  rq.dictionary = &local;
  rq.pixelMode = target.mode;
  const MessageLayout layout = layoutMessage(textOf(t), rq);
  // The number of lines laid out is the result.
  drawNodes(target, layout.nodes, 0, 0);
  t.push(static_cast<uint32_t>(layout.lines));
  return kContinue;
}

int plainIntoBitmap(ScriptThread& t, bool wrap) {
  // Only the wrapped form has the extra line-spacing argument on top of the stack; the unwrapped
  // one draws with spacing 0.
  const int32_t lineSpacing = wrap ? t.popInt() : 0;
  const uint32_t colour = t.pop();
  const bool proportional = t.pop() != 0;
  const bool bold = t.pop() != 0;
  const int32_t width = t.popInt();
  const int32_t size = t.popInt();
  const int32_t number = t.popInt();
  const uint32_t text = t.pop();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  const int32_t bitmap = t.popInt();
  checkBitmapNumber(t, bitmap);
  checkFontNumber(t, number);
  const ImageView target = bitmapFor(t, bitmap);
  FontSetting& font = fontFor(t, number, size, width, bold);
  const PlainTextResult r = drawPlainText(textOf(t), target, x, y, t.string(text), font,
                                          proportional, wrap, lineSpacing, colour);
  // Wrapped text returns its line count, unwrapped text the r.widest value.
  t.push(static_cast<uint32_t>(wrap ? r.lines : r.widest));
  return kContinue;
}

}  // namespace

int op_antiAliasLevel(ScriptThread& t) {
  const int32_t level = t.popInt();
  if (!isValidAntiAliasLevel(level))
    raise_script_error(sjisf("無効なアンチエイリアスレベル [ %d ] が指定されました", level), t);
  textOf(t).antiAliasLevel = level;
  return kContinue;
}

int op_glyphCacheSize(ScriptThread& t) {
  const int32_t count = t.popInt();
  const bool bold = t.pop() != 0;
  const int32_t width = t.popInt();
  const int32_t size = t.popInt();
  const int32_t number = t.popInt();
  checkFontNumber(t, number);
  // Size, width and a count of at least 2 are checked before the count is set for this face, size,
  // width and bold combination.
  if (size < kMinFontSize || size > kMaxFontSize)
    raise_script_error(sjisf("無効なフォントサイズ [ %d ] が指定されました", size), t);
  if (width < kMinFontWidth || width > kMaxFontWidth)
    raise_script_error(sjisf("無効なフォント幅 [ %d ] が指定されました", width), t);
  if (count < 2) raise_script_error(sjisf("無効なキャッシュ量 [ %d ] が指定されました", count), t);
  TextSystem& ts = textOf(t);
  ts.setCacheCount(ts.faceName(number), size, width, bold, count);
  return kContinue;
}

int op_shadowSwitch(ScriptThread& t) {
  textOf(t).shadow.on = t.pop() != 0;
  return kContinue;
}

int op_shadowSettings(ScriptThread& t) {
  const uint32_t density = t.pop();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  if (x < 0 || y < 0) raise_script_error(sjisf("無効な座標 [ %d , %d ] が指定されました", x, y), t);
  // Density runs 0..256 and is stored inverted as a level, so density 64 gives level 192. Offsets
  // above 100 raise no error but leave the shadow settings unchanged.
  if (density > 256)
    raise_script_error(sjisf("無効な濃度 [ %d ] が指定されました", static_cast<int32_t>(density)),
                       t);
  if (x > 100 || y > 100) return kContinue;
  ShadowSettings& s = textOf(t).shadow;
  s.xPercent = x;
  s.yPercent = y;
  s.level = 256 - static_cast<int32_t>(density);
  return kContinue;
}

int op_rubyDictionary(ScriptThread& t) {
  const uint32_t reading = t.pop();
  const uint32_t base = t.pop();
  RubyDictionary& d = textOf(t).ruby;
  // An address of 0 stands for absent. No base clears the dictionary, a base without a reading
  // removes that entry, and otherwise the pair is set.
  if (base == 0)
    d.clear();
  else if (reading == 0)
    d.remove(t.string(base));
  else
    d.set(t.string(base), t.string(reading));
  return kContinue;
}

int op_rubyFind(ScriptThread& t) {
  const uint32_t textAddress = t.pop();
  const uint32_t out = t.pop();
  const std::string text(t.string(textAddress));
  const RubyDictionary& d = textOf(t).ruby;
  std::string lines;
  int32_t count = 0;
  size_t pos = 0;
  SjisChar c;
  // Scans the text once. At each position a dictionary match is recorded as base, backslash,
  // reading and newline, then skipped whole; otherwise one character is passed. A zero byte or a
  // cut two-byte character ends the scan.
  while (pos < text.size()) {
    if (const RubyEntry* e = d.matchAt(text, pos)) {
      lines += e->base + "\\" + e->reading + "\n";
      ++count;
      pos += e->base.size();
    } else if (!nextSjisChar(text, pos, c)) {
      break;
    }
  }
  // The lines go into what is left of the buffer's area, whole lines only, always terminated.
  const ScriptThread::Span span = t.resolve(out);
  if (!span.p) raise_script_error(sjisf("NULLポインタにアクセスしようとしました"), t);
  if (span.avail == 0) raise_script_error(sjisf("NULLポインタにアクセスしようとしました"), t);
  size_t fit = 0;
  int32_t written = 0;
  // Each line must fit with one byte left for the terminator. With avail 10 and two 6-byte lines,
  // the first ends at 6 and 7 <= 10 fits, while the second ends at 12 and 13 > 10 stops. So 6
  // bytes and a zero are written, and 1 is pushed rather than the 2 found.
  for (size_t p = 0; p < lines.size() && written < count;) {
    const size_t end = lines.find('\n', p) + 1;
    if (end + 1 > span.avail) break;
    fit = end;
    p = end;
    ++written;
  }
  std::memcpy(span.p, lines.data(), fit);
  span.p[fit] = 0;
  t.push(static_cast<uint32_t>(written));
  return kContinue;
}

int op_textDisplay(ScriptThread& t) {
  const bool indent = t.pop() != 0;
  const int32_t margin = t.popInt();
  const int32_t rate = t.popInt();
  const int32_t spacing = t.popInt();
  const int32_t fade = t.popInt();
  const int32_t delay = t.popInt();
  // The reading size rate must lie in 25..100 and the margin must not be negative.
  if (rate < 25 || rate > 100)
    raise_script_error(sjisf("無効な読み仮名のサイズレート [ %d ] が指定されました", rate), t);
  if (margin < 0)
    raise_script_error(sjisf("無効な読み仮名の為の余白サイズ [ %d ] が指定されました", margin), t);
  TextDisplaySettings& s = textOf(t).display;
  // Stored in tens, truncating, so a delay of 35 becomes 3.
  s.delayTicks = delay / 10;
  s.fadeLength = fade;
  s.spacing = spacing;
  s.rubyRate = rate;
  s.rubyMargin = margin;
  s.hangingIndent = indent;
  return kContinue;
}

// The two layout forms differ only in the no-decoration argument, the two drawing forms only in
// wrapping.
int op_layoutText(ScriptThread& t) { return layoutIntoBitmap(t, false); }
int op_layoutTextPlain(ScriptThread& t) { return layoutIntoBitmap(t, true); }
int op_drawText(ScriptThread& t) { return plainIntoBitmap(t, false); }
int op_drawTextWrapped(ScriptThread& t) { return plainIntoBitmap(t, true); }

int op_drawTextOneBit(ScriptThread& t) {
  const uint32_t colour = t.pop();
  const int32_t spacing = t.popInt();
  const bool bold = t.pop() != 0;
  const int32_t size = t.popInt();
  const int32_t number = t.popInt();
  const uint32_t text = t.pop();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  const int32_t bitmap = t.popInt();
  checkBitmapNumber(t, bitmap);
  checkFontNumber(t, number);
  const ImageView target = bitmapFor(t, bitmap);
  // This form accepts sizes from 8 rather than from kMinFontSize.
  if (size < 8 || size > kMaxFontSize)
    raise_script_error(sjisf("指定されたフォントサイズ [ %d ] は無効です", size), t);
  TextSystem& ts = textOf(t);
  const int32_t advance = drawOneBitText(ts, target, x, y, t.string(text), ts.faceName(number),
                                         size, bold, spacing, colour);
  // A negative advance from drawOneBitText is reported as an invalid font number; otherwise the
  // advance is pushed.
  if (advance < 0) raise_script_error(sjisf("指定されたフォント番号 [ %d ] は無効です", number), t);
  t.push(static_cast<uint32_t>(advance));
  return kContinue;
}

}  // namespace orv
