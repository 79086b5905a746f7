/*
 * Keeps the entry field's state and bumps its revision on every change the shell must redraw for.
 * Placement resets the text to the initial text and selects it all, so the first typed text
 * replaces it. Typing and erasing then work in whole Shift-JIS characters within the placed
 * maximum length.
 */
#include "shell/text_entry.h"

#include "base/text_encoding.h"

namespace orv {

int TextEntryField::placeAndShow(const Placement& p, int32_t screenWidth, int32_t screenHeight,
                                 const std::function<bool(int32_t)>& fontLoaded) {
  // Checked in the order of the result codes, so a width of 7 with a bad font still gives 1.
  if (p.width <= 7 || p.width > screenWidth || p.height <= 7 || p.height > screenHeight) return 1;
  if (!fontLoaded || !fontLoaded(p.font)) return 2;
  if (p.charHeight < 8 || p.charHeight > 64) return 3;
  if (p.maxLength < 1 || p.maxLength > 256) return 4;
  placement_ = p;
  visible_ = true;
  text_ = cutSjis(initial_, static_cast<size_t>(p.maxLength));
  composition_.clear();
  allSelected_ = true;
  focused_ = p.takeFocus;
  changed();
  return 0;
}

void TextEntryField::show(bool visible) {
  visible_ = visible;
  if (!visible) {
    focused_ = false;
    composition_.clear();
  }
  changed();
}

bool TextEntryField::contains(int32_t x, int32_t y) const {
  const Placement& p = placement_;
  // Widened to 64 bits so x plus width cannot overflow near the int32 limit.
  return visible_ && x >= p.x && y >= p.y && int64_t{x} < int64_t{p.x} + p.width &&
         int64_t{y} < int64_t{p.y} + p.height;
}

void TextEntryField::setInitialText(const std::string& text) { initial_ = cutSjis(text, kMaxText); }

void TextEntryField::setText(const std::string& text) {
  text_ = cutSjis(text, static_cast<size_t>(placement_.maxLength));
  changed();
}

void TextEntryField::takeFocus() {
  if (!visible_ || focused_) return;
  focused_ = true;
  changed();
}

void TextEntryField::type(const std::string& sjis) {
  if (sjis.empty()) return;
  if (allSelected_) text_.clear();
  allSelected_ = false;
  const size_t limit = static_cast<size_t>(placement_.maxLength);
  // Example: a maximum of 10 with 8 bytes held leaves room for 2; a text already longer leaves 0.
  const size_t room = text_.size() < limit ? limit - text_.size() : 0;
  text_ += cutSjis(sjis, room);
  changed();
}

void TextEntryField::erase() {
  if (allSelected_) {
    text_.clear();
  } else {
    // Step over whole characters from the start, so a trail byte is never taken for a lead.
    size_t last = 0;
    for (size_t i = 0; i < text_.size();) {
      last = i;
      // A lead byte as the final byte counts alone, so it is the one removed.
      i += isSjisLeadByte(static_cast<uint8_t>(text_[i])) && i + 1 < text_.size() ? 2 : 1;
    }
    text_.resize(last);
  }
  allSelected_ = false;
  changed();
}

void TextEntryField::leave() {
  allSelected_ = true;
  focused_ = false;
  composition_.clear();
  changed();
}

void TextEntryField::compose(const std::string& utf8) {
  if (composition_ == utf8) return;
  composition_ = utf8;
  changed();
}

}  // namespace orv
