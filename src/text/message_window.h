#pragma once
// The message window: a display object (kind 3) whose picture is composed from a back image,
// a text layer and up to eight icons, and the settings all windows share.
//
// The picture is composed for exactly the rectangle being drawn, so a change marks only the
// rectangle it touched (one printed character marks one character's rectangle). Window
// images are in the screen's pixel mode, with mode 2 in place of mode 1 so alpha survives.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/display_object.h"
#include "graphics/bitmap_store.h"

namespace orv {

// Settings shared by every window.
struct WindowSettings {
  bool display = false;  // 0 hides every window
  int32_t transparency = 0;
  uint32_t charDelay = 0;
  int32_t scrollSteps = 1;
  uint32_t scrollInterval = 0;
  int32_t fadeSteps = 1;
  uint32_t fadeInterval = 0;
  bool autoAdvance = false;
  uint32_t autoDelay = 0;
  std::vector<OwnedImage> keyWaitFrames;  // an empty image is an empty frame
  uint32_t keyWaitInterval = 100;
  int32_t keyWaitMode = 0, keyWaitX = 0, keyWaitY = 0;
  bool minPageTime = false;
  uint32_t minPageMs = 0;
  bool skipToEnd = false;
  uint32_t highlight[2] = {0, 0};  // menu highlight colours; 0 shows no highlight
  uint32_t blinkInterval = 0;
  bool cursorKeys = false;
  int32_t cursorMoveMode = 0, cursorMoveDuration = 0, cursorMoveRate = 0;
  bool activeOnly = false;
  // The player's choices, over the script's when set.
  std::optional<uint32_t> playerCharDelay;
  std::optional<uint32_t> playerAutoAdvance;
  uint32_t printDelay() const { return playerCharDelay.value_or(charDelay); }
  bool advancesAutomatically() const { return playerAutoAdvance.has_value() || autoAdvance; }
  uint32_t advanceDelay() const { return playerAutoAdvance.value_or(autoDelay); }
};

class MessageWindow : public DisplayObject {
 public:
  static constexpr int kIcons = 8;

  struct Icon {
    bool shown = false;
    OwnedImage image;
    int32_t x = 0, y = 0, level = 0;
  };

  MessageWindow(DisplayList& list, uint32_t creationNumber, const WindowSettings& settings);

  // Allocates the three images; false when the size cannot be had.
  bool allocate(int32_t width, int32_t height, int32_t screenMode);

  void draw(const ImageView& target, const Rect& area, uint32_t dirtyKey) override;

  // The level the window draws with under the global transparency.
  int32_t windowLevel() const;
  // Marks a rectangle of the window (window coordinates) for redrawing when it shows.
  void changed(const Rect& local);
  void changedAll() { changed(localRect()); }

  int32_t linePitch() const { return fontSize + fontSize * lineSpacing / 100; }
  void resetPen() {
    penX = valid.left;
    penY = valid.top;
  }
  // Moves the pen to the next line; false (pen unchanged) when that line would not fit.
  bool newLine();
  // Pen to the area's top-left, text layer cleared, icons hidden.
  void clearText();
  // Moves the text layer up by dy rows, clearing what comes free at the bottom.
  void scrollText(int32_t dy);
  // Shows an image as icon n at (x, y) with a level; a null image hides it.
  void showIcon(int n, const ImageView* image, int32_t x, int32_t y, int32_t level);
  void hideIcons();

  int32_t width = 0, height = 0;
  bool ready = false;
  OwnedImage picture, back, text;
  bool backVisible = true;
  bool textVisible = true;
  int32_t textLevel = 0;
  Rect valid;
  Icon icons[kIcons];
  uint32_t fontId = 0;
  bool proportional = false;
  int32_t fontSize = 0;
  int32_t fullAdvance = 0;
  int32_t lineSpacing = 0;
  bool kinsoku = false;
  int32_t penX = 0, penY = 0;
  bool hasItemColours = false;
  uint32_t itemColours[16] = {};
  bool iconsOnText = false;
  // A printing control of some thread runs in this window.
  bool printing = false;

 private:
  void compose(const Rect& r);
  const WindowSettings& settings_;
};

}  // namespace orv
