/*
 * Checks the display surface: how refresh requests merge and how frames follow a time grid set by
 * the frame rate, holding presents while presentation is off, screen and layer captures, clipping
 * and depth conversion of pictures given to the window, the copy of what was last presented,
 * screen modes and their key list, and full-screen toggling through the shell. Each test uses the
 * DisplayFixture engine with its fake clock and window and reads the window's counters and
 * last-shown fields.
 */
#include <tuple>

#include "display_fixture.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_window.h"
#include "shell/shell.h"

namespace orv::test {
namespace {

using SurfaceTest = DisplayFixture;

TEST_F(SurfaceTest, RequestsMergeAndFramesFollowTheIntervalGrid) {
  DisplaySurface& s = engine.surface;
  s.requestRefresh(false);
  s.requestRefresh(true);
  EXPECT_TRUE(s.fullRefreshPending());
  s.requestRefresh(false);  // never downgraded
  EXPECT_TRUE(s.fullRefreshPending());

  // At 250 frames a second, frame times fall on multiples of 4: a step at 1001 runs at once and
  // sets the next frame to 1004; a step at 1003 is early and leaves the request pending; at 1004
  // it presents the one dirty rectangle and moves on to 1008.
  ASSERT_TRUE(s.setFrameRate(250));
  backend.clock.setNow(1001);
  const int before = window.presents;
  s.refreshStep();  // next frame time 0: runs at once
  EXPECT_EQ(window.presents, before + 1);
  EXPECT_EQ(s.nextFrameTime(), 1004u);
  s.requestRefresh(false);
  list().addDirty(0, {0, 0, 3, 3});
  backend.clock.setNow(1003);
  s.refreshStep();
  EXPECT_TRUE(s.refreshPending());
  backend.clock.setNow(1004);
  s.refreshStep();
  EXPECT_FALSE(s.refreshPending());
  EXPECT_EQ(window.last.size(), 1u);
  EXPECT_EQ(s.nextFrameTime(), 1008u);
}

TEST_F(SurfaceTest, PresentationOffKeepsRequestsUntilItIsOnAgain) {
  DisplaySurface& s = engine.surface;
  // A first step runs before presents are counted.
  s.refreshStep();
  ASSERT_TRUE(call(&op_presentation, {0}));
  ASSERT_TRUE(call(&op_requestRefresh, {1}));
  const int before = window.presents;
  s.refreshStep();
  EXPECT_EQ(window.presents, before);
  ASSERT_TRUE(call(&op_presentation, {1}));
  s.refreshStep();
  EXPECT_EQ(window.presents, before + 1);
}

TEST_F(SurfaceTest, CapturesCopyTheComposedScreenAndTheLayersAsTheyAreNow) {
  filledBitmap(1, 10, 10, kModeX8R8G8B8, 0x0000FF);
  filledBitmap(2, 10, 10, kModeX8R8G8B8, 0x00FF00);
  shownSprite(1, 0, 0, 128, 0, 0);
  shownSprite(2, 5, 0, 128, 0, 1);
  list().composeAll();
  shownSprite(2, 0, 20, 128, 0, 0);  // not composed yet
  // captureScreen copies the screen as last composed, so the sprite added afterwards is missing at
  // (2, 25); captureLayers composes the sprites as they are now, up to the given priority limit.
  // With limit 0 the green priority-1 sprite is left out at (7, 5) and blue shows; with 4095 it is
  // included.
  ASSERT_TRUE(call(&op_captureScreen, {100}));
  ASSERT_TRUE(call(&op_captureLayers, {101, 0}));
  const ImageView* screen = engine.bitmaps.view(100);
  const ImageView* layers = engine.bitmaps.view(101);
  ASSERT_TRUE(screen && layers);
  EXPECT_EQ(screen->width, 320);
  auto px = [](const ImageView* v, int x, int y) {
    uint32_t p;
    std::memcpy(&p, v->at(x, y), 4);
    return p;
  };
  EXPECT_EQ(px(screen, 7, 5), 0x00FF00u);
  EXPECT_EQ(px(screen, 2, 25), 0u);
  EXPECT_EQ(px(layers, 7, 5), 0x0000FFu);  // priority 1 is above the limit
  EXPECT_EQ(px(layers, 2, 25), 0x00FF00u);
  ASSERT_TRUE(call(&op_captureLayers, {102, 4095}));
  EXPECT_EQ(px(engine.bitmaps.view(102), 7, 5), 0x00FF00u);
}

TEST_F(SurfaceTest, ShownPicturesAreCutToTheScreenAndTakeItsDepth) {
  // A 16-bit picture read through a view narrower than its rows, its columns all different.
  const uint16_t columns[6] = {0x0000, 0x7FFF, 0x0421, 0x4210, 0x7C00, 0x001F};
  ASSERT_TRUE(engine.bitmaps.create(1, 6, 3, kModeX1R5G5B5));
  const ImageView* b = engine.bitmaps.view(1);
  for (int32_t y = 0; y < 3; ++y) std::memcpy(b->row(y), columns, sizeof columns);
  // Sub rectangles are inclusive, so this covers columns 1 to 4 and rows 0 to 2. At (318, -1) the
  // top row is cut and only two columns fit, which gives the values 0x7FFF and 0x0421. Each 5-bit
  // channel widens as (v << 3) | (v >> 2): 31 becomes 0xFF and 1 becomes 0x08.
  const ImageView v = b->sub({1, 0, 4, 2});
  // On the 320 x 240 screen only its top-left 2 x 2 from view row 1 on is visible.
  engine.surface.showImage(318, -1, v);
  ASSERT_EQ(window.shows, 1);
  EXPECT_EQ(std::make_tuple(window.shownX, window.shownY, window.shownWidth, window.shownHeight,
                            window.shownBpp),
            std::make_tuple(318, 0, 2, 2, 4));
  const uint32_t expected[4] = {0xFFFFFF, 0x080808, 0xFFFFFF, 0x080808};
  ASSERT_EQ(window.shown.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(window.shown.data(), expected, sizeof expected), 0);

  // Nothing is drawn for pictures that are not colour, or that miss the screen.
  ASSERT_TRUE(engine.bitmaps.create(2, 4, 4, kModeGray));
  engine.surface.showImage(0, 0, *engine.bitmaps.view(2));
  // At x 320 the 4-wide view starts past the right edge; at -4 it ends just before column 0.
  engine.surface.showImage(320, 0, v);
  engine.surface.showImage(-4, 0, v);
  EXPECT_EQ(window.shows, 1);

  // A 16-bit screen gets 32-bit pictures, alpha byte and all, as 16-bit words.
  ASSERT_TRUE(engine.surface.setScreenMode(0, kModeX1R5G5B5, false));
  ASSERT_TRUE(engine.bitmaps.create(3, 2, 1, kModeA8R8G8B8));
  const uint32_t argb[2] = {0xFF0000FF, 0x80FF0000};
  std::memcpy(engine.bitmaps.view(3)->row(0), argb, sizeof argb);
  // The first pixel falls off the left edge; red 0x80FF0000 becomes 0x7C00 and its alpha is
  // dropped.
  engine.surface.showImage(-1, 239, *engine.bitmaps.view(3));
  ASSERT_EQ(window.shows, 2);
  EXPECT_EQ(std::make_tuple(window.shownX, window.shownY, window.shownWidth, window.shownBpp),
            std::make_tuple(0, 239, 1, 2));
  ASSERT_EQ(window.shown.size(), 2u);
  EXPECT_EQ(window.shown[0] | window.shown[1] << 8, 0x7C00);
}

TEST_F(SurfaceTest, ThePresentedCopyHoldsWhatTheWindowWasLastGiven) {
  DisplaySurface& s = engine.surface;
  EXPECT_EQ(s.presentedCopy().pixels, nullptr);
  s.keepPresentedCopy(true);
  const ImageView& copy = s.presentedCopy();
  const ImageView& screen = s.view();
  ASSERT_NE(copy.pixels, nullptr);
  ASSERT_EQ(std::make_tuple(copy.width, copy.height, copy.mode),
            std::make_tuple(320, 240, kModeX8R8G8B8));
  auto px = [](const ImageView& v, int x, int y) {
    uint32_t p;
    std::memcpy(&p, v.at(x, y), 4);
    return p;
  };
  auto paint = [&](uint32_t base) {
    for (int32_t y = 0; y < screen.height; ++y)
      for (int32_t x = 0; x < screen.width; ++x) {
        const uint32_t p = base + static_cast<uint32_t>(y * 1000 + x);
        std::memcpy(screen.at(x, y), &p, 4);
      }
  };
  EXPECT_EQ(px(copy, 100, 100), 0u);  // nothing presented yet: black

  paint(0);
  s.presentWhole();
  EXPECT_EQ(std::memcmp(copy.row(239), screen.row(239), 320 * 4), 0);

  // A partial present takes its areas only.
  paint(0x100000);
  const Rect r{10, 20, 19, 29};
  s.presentRects(&r, 1);
  EXPECT_EQ(px(copy, 10, 20), 0x100000u + 20 * 1000 + 10);
  EXPECT_EQ(px(copy, 19, 29), 0x100000u + 29 * 1000 + 19);
  // Rectangle corners are inclusive: (19, 29) is taken, while (20, 20) keeps the first paint.
  EXPECT_EQ(px(copy, 20, 20), 20u * 1000 + 20);

  // A shaking screen: the picture at (-3, 2); the right columns and top rows it leaves keep
  // the frame shown before.
  paint(0x200000);
  // Copy pixel (x, y) gets screen pixel (x + 3, y - 2): (0, 2) shows (3, 0) and (15, 22) shows
  // (18, 20); columns 317 to 319 and rows 0 and 1 keep the frame presented before.
  s.showImage(-3, 2, screen);
  EXPECT_EQ(px(copy, 0, 2), 0x200000u + 0 * 1000 + 3);
  EXPECT_EQ(px(copy, 316, 239), 0x200000u + 237 * 1000 + 319);
  EXPECT_EQ(px(copy, 317, 100), 100u * 1000 + 317);
  EXPECT_EQ(px(copy, 15, 1), 1u * 1000 + 15);
  EXPECT_EQ(px(copy, 15, 22), 0x200000u + 20 * 1000 + 18);

  // A new mode starts the copy anew, black, in the new depth; switched off it is gone.
  ASSERT_TRUE(s.setScreenMode(1, kModeX1R5G5B5, false));
  ASSERT_EQ(std::make_tuple(copy.width, copy.height, copy.bpp), std::make_tuple(640, 480, 2));
  const std::vector<uint8_t> zero(640 * 2, 0);
  EXPECT_EQ(std::memcmp(copy.row(479), zero.data(), zero.size()), 0);
  s.keepPresentedCopy(false);
  EXPECT_EQ(s.presentedCopy().pixels, nullptr);
}

TEST_F(SurfaceTest, ScreenModesResizeThePictureAndModeKeysKeepTheirList) {
  // Mode 3 gives a 1024-wide 16-bit screen, and the background is resized with it.
  ASSERT_TRUE(call(&op_setScreenMode, {3, 0, 0}));
  EXPECT_EQ(engine.surface.view().width, 1024);
  EXPECT_EQ(engine.surface.view().bpp, 2);
  EXPECT_EQ(engine.bitmaps.screenMode(), kModeX1R5G5B5);
  EXPECT_EQ(display().background().image().width, 1024);
  ASSERT_TRUE(call(&op_fullScreenState, {}));
  EXPECT_EQ(popResult(), 0u);

  uint8_t* area = engine.memory.area();
  // Writes count 32-bit key codes 0x41 upwards at the offset into script memory and ends them with
  // a zero word.
  auto keysAt = [&](uint32_t offset, int count) {
    for (int i = 0; i < count; ++i) {
      uint32_t code = 0x41 + static_cast<uint32_t>(i);
      std::memcpy(area + offset + 4 * i, &code, 4);
    }
    std::memset(area + offset + 4 * count, 0, 4);
  };
  keysAt(0x100, 15);
  ASSERT_TRUE(call(&op_screenModeKeys, {1, 0x100}));
  EXPECT_EQ(engine.surface.modeKeys().size(), 15u);
  // The fifteenth code is 0x41 + 14 = 0x4F.
  EXPECT_TRUE(engine.surface.isScreenModeKey(0x4F));
  keysAt(0x200, 16);
  // Sixteen keys are refused, and the earlier list of fifteen stays.
  EXPECT_FALSE(call(&op_screenModeKeys, {1, 0x200}));
  EXPECT_EQ(engine.surface.modeKeys().size(), 15u);
  // Turning the keys off keeps the list, but none of its codes counts as a mode key any more.
  ASSERT_TRUE(call(&op_screenModeKeys, {0, 0}));
  EXPECT_EQ(engine.surface.modeKeys().size(), 15u);
  EXPECT_FALSE(engine.surface.isScreenModeKey(0x41));
  // Turning the keys on with address 0 leaves the list empty.
  ASSERT_TRUE(call(&op_screenModeKeys, {1, 0}));
  EXPECT_TRUE(engine.surface.modeKeys().empty());
}

TEST_F(SurfaceTest, AScreenModeKeyTogglesFullScreenAndQueuesTheNewState) {
  Shell shell{engine};
  uint32_t keys[] = {0x7A, 0};  // F11
  std::memcpy(engine.memory.area() + 0x100, keys, sizeof keys);
  WindowMessage f11;
  f11.message = kWmKeyDown;
  f11.wParam = 0x7A;
  // Before the keys are turned on, F11 changes nothing.
  shell.dispatch(f11);  // keys still off
  EXPECT_FALSE(engine.surface.fullScreen());
  ASSERT_TRUE(call(&op_screenModeKeys, {1, 0x100}));
  shell.dispatch(f11);
  EXPECT_TRUE(engine.surface.fullScreen());
  EXPECT_EQ(engine.surface.view().width, 320);  // same size and pixel mode
  std::vector<EngineEvent> events;
  for (EngineEvent e; engine.shell.events.take(e);) events.push_back(e);
  // The shell queues the new state, full screen on, as the last event.
  EXPECT_EQ(events.back(), (EngineEvent{kEventFullScreen, 1, 0}));
}

}  // namespace
}  // namespace orv::test
