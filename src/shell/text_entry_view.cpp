/*
 * Draws the entry field into an image for the shell and carries the script instructions that
 * place, show, seed and read it. Drawing measures the text plus the composition and drops leading
 * characters until it fits the field less the caret's room. It centres the result, then adds the
 * highlight, the composition's underline and the caret, in that order, over the plain text.
 */
#include "shell/text_entry_view.h"

#include <algorithm>
#include <cstring>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "script/errors.h"
#include "script/script_thread.h"
#include "text/sjis_unicode.h"
#include "text/text_layout.h"
#include "text/text_system.h"

namespace orv {

namespace {

// Clips the rectangle to the image; an empty or off-image rectangle writes nothing.
void fillRect(const ImageView& v, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, v.width);
  y1 = std::min<int64_t>(y1, v.height);
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x)
      std::memcpy(v.row(static_cast<int32_t>(y)) + 4 * x, &colour, 4);
}

// The shortest tail of `text` (whole characters) that leaves at most `room` pixels.
std::string_view tailThatFits(TextSystem& ts, std::string_view text, FontSetting& font,
                              int32_t room) {
  size_t pos = 0;
  SjisChar c;
  // Drops one whole character from the front per turn and returns the first tail that measures
  // within room; an unreadable character ends it with nothing shown.
  for (;;) {
    const std::string_view tail = text.substr(pos);
    if (tail.empty() || measureText(ts, tail, font, false).total <= room) return tail;
    if (!nextSjisChar(text, pos, c)) return {};
  }
}

}  // namespace

bool drawTextEntry(TextSystem& ts, const TextEntryField& field, OwnedImage& out) {
  if (!field.visible()) return false;
  const TextEntryField::Placement& p = field.placement();
  if (!allocateImage(out, p.width, p.height, kModeX8R8G8B8)) return false;
  const ImageView& v = out.view;  // zeroed: black
  const uint32_t id = ts.registerFontNumber(p.font, p.charHeight, 100, false);
  // A font that cannot be registered leaves the field black but still counts as drawn.
  if (isFontError(id)) return true;
  FontSetting& font = *ts.font(id);
  const std::string composed = utf8ToCp932(field.composition());
  const std::string whole = field.text() + composed;
  const int32_t caretRoom = field.focused() ? 2 : 0;
  const std::string_view shown = tailThatFits(ts, whole, font, p.width - caretRoom);
  const int32_t width = measureText(ts, shown, font, false).total;
  // Example: a field 100 wide, focused (2 kept for the caret), with text 60 wide gives x = 19.
  const int32_t x = (p.width - caretRoom - width) / 2;
  const int32_t y = (p.height - p.charHeight) / 2;
  const bool highlighted = field.focused() && field.allSelected() && !field.text().empty();
  drawPlainText(ts, v, x, y, shown, font, false, false, 0, 0xFFFFFF);
  if (highlighted) {
    // The text is white scaled by its coverage on black; the same coverage over the highlight.
    const int64_t x0 = std::max(x, 0), x1 = std::min<int64_t>(int64_t{x} + width, v.width);
    const int64_t y0 = std::max(y, 0), y1 = std::min<int64_t>(int64_t{y} + p.charHeight, v.height);
    for (int64_t row = y0; row < y1; ++row) {
      uint8_t* px = v.row(static_cast<int32_t>(row));
      for (int64_t i = x0; i < x1; ++i) {
        uint32_t c;
        std::memcpy(&c, px + 4 * i, 4);
        // The text is white, so the low byte alone gives its coverage.
        const uint32_t a = c & 0xFF;
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t h = (kTextEntryHighlight >> shift) & 0xFF;
          // Example with highlight byte 0x33 (51) and coverage 128: (51 × 127 + 255 × 128) / 255 =
          // 153; coverage 0 keeps the highlight, 255 gives white.
          out |= ((h * (255 - a) + 255 * a) / 255) << shift;
        }
        std::memcpy(px + 4 * i, &out, 4);
      }
    }
  }
  if (!composed.empty()) {
    // The part of the composition still in view, underlined.
    const size_t composedShown = std::min(composed.size(), shown.size());
    // The last composedShown bytes of the shown text are the composition's, so the underline
    // starts where they begin.
    const int32_t from =
        width - measureText(ts, shown.substr(shown.size() - composedShown), font, false).total;
    const int64_t line = int64_t{y} + p.charHeight;
    // The underline is the field's last text row, y + charHeight − 1.
    fillRect(v, int64_t{x} + from, line - 1, int64_t{x} + width, line, 0xFFFFFF);
  }
  if (field.focused() && !highlighted)
    fillRect(v, int64_t{x} + width, y, int64_t{x} + width + 1, int64_t{y} + p.charHeight, 0xFFFFFF);
  return true;
}

int op_textEntryPlace(ScriptThread& t) {
  TextEntryField::Placement p;
  // Operands come off in reverse of their push order: the focus flag was pushed last.
  p.takeFocus = t.pop() != 0;
  p.maxLength = t.popInt();
  p.charHeight = t.popInt();
  p.font = t.popInt();
  p.height = t.popInt();
  p.width = t.popInt();
  p.y = t.popInt();
  p.x = t.popInt();
  Engine& e = engineOf(t);
  const Rect screen = e.surface.screenRect();
  // The screen rect is inclusive, hence the +1 on each side.
  const int code =
      e.shell.textEntry.placeAndShow(p, screen.right - screen.left + 1,
                                     screen.bottom - screen.top + 1, &TextSystem::validFontNumber);
  switch (code) {
    case 1:
      raise_script_error(
          sjisf("無効なウィンドウサイズ [ %d, %d ] が指定されました", p.width, p.height), t);
    case 2: raise_script_error(sjisf("無効なフォント番号 [ %d ] が指定されました", p.font), t);
    case 3:
      raise_script_error(sjisf("無効なフォントサイズ [ %d ] が指定されました", p.charHeight), t);
    case 4: raise_script_error(sjisf("無効な有効文字数 [ %d ] が指定されました", p.maxLength), t);
    default: break;
  }
  return 0;
}

int op_textEntryShow(ScriptThread& t) {
  engineOf(t).shell.textEntry.show(t.pop() != 0);
  return 0;
}

int op_textEntryInitial(ScriptThread& t) {
  engineOf(t).shell.textEntry.setInitialText(std::string(t.string(t.pop())));
  return 0;
}

int op_textEntryGet(ScriptThread& t) {
  const std::string text = cutSjis(engineOf(t).shell.textEntry.text(), TextEntryField::kMaxText);
  const size_t n = text.size();
  // One byte more than the text for the terminator; the pushed length leaves it out.
  uint8_t* to = t.access(t.pop(), static_cast<uint32_t>(n + 1));
  std::memcpy(to, text.data(), n);
  to[n] = 0;
  t.push(static_cast<uint32_t>(n));
  return 0;
}

}  // namespace orv
