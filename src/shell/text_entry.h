#pragma once
// The one-line text-entry field of the main window: its placement checks, its limits and its
// text. The field is not drawn yet; the display of text comes with the font renderer, which
// also answers whether a font number is loaded.

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

class TextEntryField {
 public:
  static constexpr size_t kMaxText = 255;

  struct Placement {
    int32_t x, y, width, height;
    int32_t font;
    int32_t charHeight;
    int32_t maxLength;
    bool takeFocus;
  };
  // 0 placed and shown; 1 size outside 8..screen; 2 no such font; 3 character height outside
  // 8..64; 4 maximum length outside 1..256.
  int placeAndShow(const Placement& p, int32_t screenWidth, int32_t screenHeight,
                   const std::function<bool(int32_t)>& fontLoaded);
  void show(bool visible) { visible_ = visible; }
  // Shift-JIS, cut to 255 bytes.
  void setInitialText(const std::string& text);
  // Typed text (from the window system), kept within the maximum length.
  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  bool visible() const { return visible_; }
  bool focused() const { return focused_; }
  const Placement& placement() const { return placement_; }

 private:
  std::string initial_ = "\x95\x57\x8F\x80\x82\xCC\x95\xB6\x8E\x9A\x97\xF1";  // 標準の文字列
  std::string text_ = initial_;
  Placement placement_{0, 0, 1, 1, 0, 0, 256, false};
  bool visible_ = false;
  bool focused_ = false;
};

}  // namespace orv
