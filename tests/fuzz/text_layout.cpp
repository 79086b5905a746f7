// Lays out and draws arbitrary byte strings (invalid Shift-JIS included) with arbitrary font,
// area, pitch, ruby, shadow and spacing settings, through the message layout, the plain text
// routine, the one-bit text and the hex dump.

#include "text/text_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/bitmap_store.h"
#include "text/text_system.h"

namespace {

// Created on first use and never freed, so fonts registered by earlier inputs remain; the note
// sink discards font notes.
orv::TextSystem& texts() {
  static orv::TextSystem* ts = [] {
    auto* t = new orv::TextSystem;
    t->fonts().setNoteSink([](const std::string&) {});
    return t;
  }();
  return *ts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first twelve bytes are settings and the rest is text.
  if (size < 12) return 0;
  orv::TextSystem& ts = texts();
  const uint8_t* p = data;
  // Ranges: font size 4..40, width 25..200, area 1..160 by 1..120, ruby rate 25..100, ruby margin
  // 0..15.
  const int32_t fontSize = 4 + p[0] % 37;
  const int32_t width = 25 + p[1] % 176;
  const bool proportional = p[2] & 1, wrap = p[2] & 2, noDecoration = p[2] & 4, ruby = p[2] & 8,
             bold = p[2] & 16;
  // p[3] feeds both this shadow field and the pixel mode below, so the two are not independent.
  ts.shadow = {(p[2] & 32) != 0, p[3] % 101, p[4] % 101, p[5] % 257};
  ts.display.spacing = static_cast<int8_t>(p[6]);
  ts.display.hangingIndent = p[7] & 1;
  ts.display.rubyRate = 25 + p[7] % 76;
  ts.display.rubyMargin = p[8] % 16;
  ts.antiAliasLevel = p[9] % 3;
  const int32_t areaWidth = 1 + p[10] % 160, areaHeight = 1 + p[11] % 120;
  const int32_t mode = p[3] % 4;
  std::string rest(reinterpret_cast<const char*>(data + 12), size - 12);
  // The first 0xFF byte splits the text from the ruby list; without one, all of the rest is text
  // and the list is empty.
  const size_t split = rest.find('\xFF');
  const std::string text = rest.substr(0, split);
  const std::string rubyList = split == std::string::npos ? std::string() : rest.substr(split + 1);

  const uint32_t id = ts.registerFontNumber(p[9] & 1, fontSize, width, bold);
  // Fonts or images the code refuses end the input early.
  if (orv::isFontError(id)) return 0;
  orv::FontSetting& font = *ts.font(id);
  orv::OwnedImage target;
  if (!orv::allocateImage(target, areaWidth, areaHeight, mode)) return 0;

  const orv::RubyDictionary dictionary = orv::RubyDictionary::parse(rubyList);
  orv::MessageLayoutRequest rq;
  rq.text = text;
  rq.penX = static_cast<int8_t>(p[4]);
  rq.penY = static_cast<int8_t>(p[5]);
  rq.area = {0, 0, areaWidth - 1, areaHeight - 1};
  // The pitch can fall below the font size or go negative, because p[6] adds -128..127 to 4..40.
  rq.linePitch = fontSize + static_cast<int8_t>(p[6]);
  rq.font = &font;
  rq.proportional = proportional;
  rq.wrap = wrap;
  rq.colour = 0x123456u * p[8];
  rq.noDecoration = noDecoration;
  rq.ruby = ruby;
  rq.dictionary = &dictionary;
  rq.pixelMode = mode;
  const orv::MessageLayout layout = orv::layoutMessage(ts, rq);
  orv::drawNodes(target.view, layout.nodes, 1, p[1]);
  // No laid-out node may be taller than twice the font size plus two pixels.
  for (const orv::TextNode& n : layout.nodes)
    if (n.image.view.height > fontSize * 2 + 2) std::abort();

  orv::drawPlainText(ts, target.view, rq.penX, rq.penY, text, font, proportional, wrap,
                     static_cast<int8_t>(p[6]), rq.colour);
  orv::measureText(ts, text, font, proportional);
  // The top bit of p[0] adds one-bit text over at most 64 bytes at size 8..31. The top bit of p[1]
  // adds a hex dump of up to 64 raw input bytes, settings included.
  if (p[0] & 0x80)
    orv::drawOneBitText(ts, target.view, rq.penX, rq.penY, text.substr(0, 64), ts.faceName(0),
                        8 + p[1] % 24, bold, ts.display.spacing, rq.colour);
  if (p[1] & 0x80)
    orv::hexDump(ts, target.view, rq.penX, rq.penY, data, std::min<size_t>(size, 64), font,
                 rq.colour);
  return 0;
}
