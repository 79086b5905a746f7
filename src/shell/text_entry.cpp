#include "shell/text_entry.h"

#include "base/text_encoding.h"

namespace orv {

int TextEntryField::placeAndShow(const Placement& p, int32_t screenWidth, int32_t screenHeight,
                                 const std::function<bool(int32_t)>& fontLoaded) {
  if (p.width <= 7 || p.width > screenWidth || p.height <= 7 || p.height > screenHeight) return 1;
  if (!fontLoaded || !fontLoaded(p.font)) return 2;
  if (p.charHeight < 8 || p.charHeight > 64) return 3;
  if (p.maxLength < 1 || p.maxLength > 256) return 4;
  placement_ = p;
  visible_ = true;
  text_ = cutSjis(initial_, static_cast<size_t>(p.maxLength));
  focused_ = p.takeFocus;
  return 0;
}

void TextEntryField::setInitialText(const std::string& text) { initial_ = cutSjis(text, kMaxText); }

void TextEntryField::setText(const std::string& text) {
  text_ = cutSjis(text, static_cast<size_t>(placement_.maxLength));
}

}  // namespace orv
