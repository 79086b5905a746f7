/*
 * Sets up display tests around a RecordingWindow and a DisplayFixture. RecordingWindow stands in
 * for the main window: it reports an 800 x 600 picture, counts presents and shows, keeps the areas
 * of the last present and a packed copy of the last shown image, and returns a pointer position
 * that tests set. DisplayFixture attaches that window to the engine surface and sets screen mode 0
 * with 32-bit pixels. Its helpers push operands, run a handler and read the composed surface, so a
 * test can drive instructions without running a script.
 */
#pragma once
// An engine with a 320 x 240 screen and a thread whose handlers tests call directly.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "display/display_manager.h"
#include "display/display_ops.h"
#include "display/sprite.h"
#include "graphics/display_surface.h"
#include "graphics/surface_ops.h"
#include "platform/main_window.h"
#include "support/script_fixture.h"

namespace orv::test {

// A window that keeps what it was asked to present.
class RecordingWindow : public MainWindow {
 public:
  int pictureWidth() const override { return 800; }
  int pictureHeight() const override { return 600; }
  bool create(const std::string&, int, int) override { return true; }
  void destroy() override {}
  bool exists() const override { return true; }
  void show(bool) override {}
  void raise() override {}
  void setTitle(const std::string&) override {}
  void setCursorVisible(bool) override {}
  // Tests set cx and cy to place the pointer, as the hit-test and click-region tests do.
  void cursorPosition(int32_t& x, int32_t& y) override { x = cx, y = cy; }
  void moveCursor(int32_t x, int32_t y) override {
    cx = x, cy = y;
    moves.push_back({x, y});
  }
  bool minimised() const override { return isMinimised; }
  void clear() override {}
  // A count of 0 stands for the whole picture and is recorded as one area covering it, so `last`
  // always lists what was presented.
  void present(const PresentedPicture& p, const PresentedArea* areas, int count) override {
    ++presents;
    if (count == 0) {
      whole++;
      last = {{0, 0, p.width, p.height}};
      return;
    }
    last.assign(areas, areas + count);
    // `outside` counts every empty area or area not fully inside the picture; clipping tests
    // expect it to stay 0.
    for (int i = 0; i < count; ++i) {
      const PresentedArea& a = areas[i];
      if (a.x < 0 || a.y < 0 || a.width <= 0 || a.height <= 0 || a.x + a.width > p.width ||
          a.y + a.height > p.height)
        outside++;
    }
  }
  void showImage(const PresentedPicture& p, int32_t x, int32_t y) override {
    ++shows;
    shownX = x, shownY = y, shownWidth = p.width, shownHeight = p.height;
    shownBpp = p.bytesPerPixel;
    shown.clear();
    // Copies only width * bytesPerPixel bytes of each row, dropping the stride padding, so `shown`
    // can be compared as packed rows.
    for (int32_t row = 0; row < p.height; ++row) {
      const uint8_t* r = p.pixels + static_cast<size_t>(row) * static_cast<size_t>(p.stride);
      shown.insert(shown.end(), r, r + static_cast<size_t>(p.width) * p.bytesPerPixel);
    }
  }
  int presents = 0, whole = 0, outside = 0, shows = 0;
  int32_t shownX = 0, shownY = 0, shownWidth = 0, shownHeight = 0, shownBpp = 0;
  std::vector<uint8_t> shown;  // the rows of the last picture shown, packed
  int32_t cx = 0, cy = 0;
  bool isMinimised = false;
  std::vector<std::pair<int32_t, int32_t>> moves;
  std::vector<PresentedArea> last;
};

class DisplayFixture : public ScriptFixture {
 protected:
  DisplayFixture() {
    engine.surface.setWindow(&window);
    // Runs after both members are built, so the window exists before the surface refers to it.
    EXPECT_TRUE(engine.surface.setScreenMode(0, kModeX8R8G8B8, false));
  }

  // Pushes the operands in order and runs the handler; false when it raised a script error.
  bool call(int (*op)(ScriptThread&), std::initializer_list<int64_t> args) {
    // Each operand is cut to 32 bits, so a negative value such as -1 reaches the handler as
    // 0xFFFFFFFF.
    for (int64_t a : args) thread.push(static_cast<uint32_t>(a));
    try {
      // The handler's return value is dropped; only whether it aborted is reported.
      op(thread);
    } catch (const ScriptAbort&) {
      return false;
    }
    return true;
  }
  uint32_t popResult() { return thread.pop(); }
  // The handle is the value the creation handler leaves on the thread's stack.
  uint32_t newSprite() {
    EXPECT_TRUE(call(&op_createSprite, {}));
    return popResult();
  }
  // A sprite showing bitmap n at (x, y).
  uint32_t shownSprite(int32_t n, int32_t x, int32_t y, int32_t mode, int32_t level,
                       int32_t priority) {
    const uint32_t s = newSprite();
    EXPECT_TRUE(call(&op_spritePicture, {s, x, y, n, mode, level, priority}));
    EXPECT_TRUE(call(&op_showSprite, {s, 1}));
    return s;
  }
  void filledBitmap(int32_t n, int32_t w, int32_t h, int32_t mode, uint32_t colour) {
    ASSERT_TRUE(engine.bitmaps.create(n, w, h, mode));
    ASSERT_TRUE(engine.bitmaps.fill(n, colour));
  }
  uint32_t pixel(int32_t x, int32_t y) {
    uint32_t v;
    // memcpy reads the four bytes without relying on the row's alignment.
    std::memcpy(&v, engine.surface.view().at(x, y), 4);
    return v;
  }
  DisplayManager& display() { return *engine.display; }
  DisplayList& list() { return engine.display->list(); }

  RecordingWindow window;
  ScriptThread& thread = load("ret");
};

}  // namespace orv::test
