#pragma once
// The picture the player sees: the display mode (screen size, screen pixel mode, window or full
// screen), the screen picture in system memory that display objects are composed into, and its
// presentation to the main window once per frame at the script's frame rate.
//
// Composition itself belongs to the display list, reached through the Compositor interface; this
// class decides when it happens and copies the result out. Everything runs on the main thread.

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/bitmap_store.h"
#include "graphics/image_view.h"
#include "platform/main_window.h"

namespace orv {

class Clock;
class MainWindow;

struct ScreenSize {
  int32_t width, height;
};
constexpr std::array<ScreenSize, 4> kScreenSizes = {
    {{320, 240}, {640, 480}, {800, 600}, {1024, 768}}};
constexpr int32_t kDefaultSizeIndex = 2;
constexpr int32_t kLauncherSizeIndex = 1;

// What the display list offers the surface.
class Compositor {
 public:
  virtual ~Compositor() = default;
  // Draws every object over the whole screen picture and forgets the dirty rectangles.
  virtual void composeAll() = 0;
  // Draws the dirty rectangles; -1 when it had to compose the whole screen instead, otherwise
  // the number of rectangles appended to `out` (each inside the screen).
  virtual int composeDirty(std::vector<Rect>& out) = 0;
  // Has every object whose sort key is at most keyLimit (unsigned) draw itself over `target`.
  virtual void drawLayers(const ImageView& target, uint32_t keyLimit) = 0;
  virtual void markFullRedraw() = 0;
  virtual void setKeyFloor(uint32_t floor) = 0;
  // The screen picture was made anew (new size or pixel mode).
  virtual void screenChanged(const ImageView& screen) = 0;
};

class DisplaySurface {
 public:
  static constexpr size_t kMaxModeKeys = 15;

  DisplaySurface();

  // Wiring, done once by the display manager (and by the program for the window).
  void attach(BitmapStore* bitmaps, Clock* clock, Compositor* compositor) {
    bitmaps_ = bitmaps, clock_ = clock, compositor_ = compositor;
  }
  void setWindow(MainWindow* window) { window_ = window; }
  MainWindow* window() const { return window_; }

  // Changes the display mode and makes the screen picture anew (black, then composed).
  // Returns false when full screen could not be had; the mode is unchanged then. Calls made
  // while a change is in progress return true at once.
  bool setScreenMode(int32_t sizeIndex, int32_t pixelMode, bool fullScreen);
  // After the desktop's display settings changed: a window (not full screen) goes back to the
  // middle of the display, keeping its size. Nothing while a mode change is in progress.
  void recentreWindow();
  // Only with the screen-mode keys on: the same size and pixel mode, the other full-screen
  // state. False when nothing was done.
  bool toggleFullScreen();

  int32_t sizeIndex() const { return sizeIndex_; }
  int32_t pixelMode() const { return pixelMode_; }
  bool fullScreen() const { return fullScreen_; }
  bool busy() const { return busy_; }

  // The screen picture; pixels are null when it could not be made.
  const ImageView& view() const { return screen_.view; }
  Rect screenRect() const { return screen_.view.fullRect(); }

  // Screen-mode keys. setModeKeys refuses (false, list kept) 16 or more codes.
  void setModeKeysOn(bool on) { modeKeysOn_ = on; }
  bool setModeKeys(const std::vector<uint32_t>& codes);
  bool isScreenModeKey(int code) const;
  bool modeKeysOn() const { return modeKeysOn_; }
  const std::vector<uint32_t>& modeKeys() const { return modeKeys_; }

  // Composition switches passed on to the display list.
  void markFullComposition() {
    if (compositor_) compositor_->markFullRedraw();
  }
  void setPriorityFloor(int32_t priority) {
    if (!compositor_) return;
    compositor_->setKeyFloor(static_cast<uint32_t>(priority) * 0x100000u);
    compositor_->markFullRedraw();
  }

  // Refresh requests and the frame clock.
  void requestRefresh(bool full);
  bool refreshPending() const { return refreshPending_; }
  bool fullRefreshPending() const { return fullRefresh_; }
  void setPresentationOn(bool on) { presentationOn_ = on; }
  bool presentationOn() const { return presentationOn_; }
  // Cleared while something else (a screen vibration) presents the picture itself.
  void setPresentationFree(bool free) { presentationFree_ = free; }
  bool presentationFree() const { return presentationFree_; }
  // 1..1000 per second; false (nothing changed) otherwise.
  bool setFrameRate(int32_t rate);
  uint32_t frameInterval() const { return frameInterval_; }
  uint32_t nextFrameTime() const { return nextFrameTime_; }

  // Central step 8: composes and presents when a request waits and its frame time has come.
  void refreshStep();
  void presentWhole();
  void presentRects(const Rect* rects, size_t count);

  // Draws a colour picture 1:1 with its top-left corner at (x, y) of the main window, over what
  // the window shows (a shaking screen, a bitmap shown straight in the window). 16-bit and
  // 32-bit pictures only, the alpha byte of 32-bit ones unused; other pixel modes draw nothing.
  // A picture of the other depth than the screen is converted first.
  void showImage(int32_t x, int32_t y, const ImageView& picture);

  // A copy of what the window was last given, for capturing the presented frame rather than
  // the screen picture: whole and partial presents copy the screen picture in, shown pictures
  // (a shaking screen) land at their offsets over it and the parts they leave keep what was
  // there. Off by default (it costs a copy per present); a new screen mode starts it black.
  // The text-entry field, kept above the picture by the window, is not in it.
  void keepPresentedCopy(bool on);
  // The copy in the screen's pixel mode; null pixels while off.
  const ImageView& presentedCopy() const { return presented_.view; }

  // Screen captures into bitmaps; false when the bitmap could not be made.
  bool captureScreen(int32_t bitmap);
  bool captureLayers(int32_t bitmap, int32_t priority);

  // Reset rows of every start of a script run: mode keys off, presentation on, 250 frames a
  // second.
  void resetModeKeys() { modeKeysOn_ = false; }
  void resetPresentation() { presentationOn_ = true; }
  void resetRefreshRate() { setFrameRate(250); }

  // How many times the picture went out, whole or in parts (for tests).
  uint64_t presentCount() const { return presents_; }

 private:
  void recreateScreen(int32_t width, int32_t height, int32_t pixelMode);
  // Copies `picture` (the screen's depth) into the presented copy at (x, y); the caller
  // clipped it to the screen.
  void copyPresented(const PresentedPicture& picture, int32_t x, int32_t y);

  BitmapStore* bitmaps_ = nullptr;
  Clock* clock_ = nullptr;
  Compositor* compositor_ = nullptr;
  MainWindow* window_ = nullptr;

  int32_t sizeIndex_ = kDefaultSizeIndex;
  int32_t pixelMode_ = kModeX8R8G8B8;
  bool fullScreen_ = false;
  bool busy_ = false;
  bool modeKeysOn_ = false;
  std::vector<uint32_t> modeKeys_;

  OwnedImage screen_;

  bool refreshPending_ = false;
  bool fullRefresh_ = true;
  bool presentationOn_ = true;
  bool presentationFree_ = true;
  uint32_t frameInterval_ = 4;
  uint32_t nextFrameTime_ = 0;
  uint64_t presents_ = 0;
  std::vector<Rect> dirtyOut_;
  std::vector<PresentedArea> areas_;
  std::vector<uint8_t> shown_;  // a shown picture converted to the screen's depth
  bool keepPresented_ = false;
  OwnedImage presented_;
};

}  // namespace orv
