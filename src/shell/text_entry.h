#pragma once
// The one-line text-entry field of the main window: its placement checks, its limits, its
// text, the focus, the whole-text selection and an input method's unfinished composition.
// Keys and typed text reach it only while it is shown and has the focus; the shell routes
// them. Every change bumps revision(), which tells the shell to draw the field anew.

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
  // Hiding also gives the focus back to the main window.
  void show(bool visible);
  // Shift-JIS, cut to 255 bytes.
  void setInitialText(const std::string& text);
  // Typed text (from the window system), kept within the maximum length.
  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  bool visible() const { return visible_; }
  bool focused() const { return focused_; }
  bool allSelected() const { return allSelected_; }
  const Placement& placement() const { return placement_; }
  bool contains(int32_t x, int32_t y) const;

  void takeFocus();
  // Text typed or committed by an input method (Shift-JIS): replaces the selection, else goes
  // at the end; whole characters only, as many as the maximum length leaves room for.
  void type(const std::string& sjis);
  // Backspace: the selection, else the last character.
  void erase();
  // Tab or Enter: selects all and gives the focus back to the main window.
  void leave();
  // An input method's composition in progress (UTF-8, shown after the text, not part of it).
  void compose(const std::string& utf8);
  const std::string& composition() const { return composition_; }

  uint64_t revision() const { return revision_; }

 private:
  void changed() { ++revision_; }

  std::string initial_ = "\x95\x57\x8F\x80\x82\xCC\x95\xB6\x8E\x9A\x97\xF1";  // 標準の文字列
  std::string text_ = initial_;
  std::string composition_;
  Placement placement_{0, 0, 1, 1, 0, 0, 256, false};
  bool visible_ = false;
  bool focused_ = false;
  bool allSelected_ = false;
  uint64_t revision_ = 0;
};

}  // namespace orv
