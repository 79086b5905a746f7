#include "graphics/display_surface.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/main_window.h"

namespace orv {

DisplaySurface::DisplaySurface() {
  const ScreenSize s = kScreenSizes[kDefaultSizeIndex];
  recreateScreen(s.width, s.height, pixelMode_);
}

bool DisplaySurface::setScreenMode(int32_t sizeIndex, int32_t pixelMode, bool fullScreen) {
  if (busy_) return true;
  if (sizeIndex < 0 || sizeIndex >= static_cast<int32_t>(kScreenSizes.size())) return false;
  if (pixelMode != kModeX1R5G5B5 && pixelMode != kModeX8R8G8B8) return false;
  busy_ = true;
  const ScreenSize s = kScreenSizes[static_cast<size_t>(sizeIndex)];
  // The window may refuse full screen; busy must be clear again on every way out, or every
  // later mode change would return at once.
  if (window_ && !window_->setDisplayMode(s.width, s.height, fullScreen)) {
    busy_ = false;
    return false;
  }
  fullScreen_ = fullScreen;
  pixelMode_ = pixelMode;
  sizeIndex_ = sizeIndex;
  recreateScreen(s.width, s.height, pixelMode);
  busy_ = false;
  return true;
}

bool DisplaySurface::toggleFullScreen() {
  if (!modeKeysOn_) return false;
  return setScreenMode(sizeIndex_, pixelMode_, !fullScreen_);
}

void DisplaySurface::recreateScreen(int32_t width, int32_t height, int32_t pixelMode) {
  screen_ = OwnedImage{};
  if (bitmaps_) bitmaps_->setScreenMode(pixelMode);
  // allocateImage zeroes the pixels: the new screen starts black.
  allocateImage(screen_, width, height, pixelMode);
  if (!compositor_) return;
  compositor_->screenChanged(screen_.view);
  if (screen_.view.pixels) {
    compositor_->composeAll();
    compositor_->markFullRedraw();
  }
}

bool DisplaySurface::setModeKeys(const std::vector<uint32_t>& codes) {
  if (codes.size() > kMaxModeKeys) return false;
  modeKeys_ = codes;
  return true;
}

bool DisplaySurface::isScreenModeKey(int code) const {
  if (!modeKeysOn_) return false;
  return std::find(modeKeys_.begin(), modeKeys_.end(), static_cast<uint32_t>(code)) !=
         modeKeys_.end();
}

void DisplaySurface::requestRefresh(bool full) {
  if (!refreshPending_) {
    refreshPending_ = true;
    fullRefresh_ = full;
  } else {
    fullRefresh_ = fullRefresh_ || full;
  }
}

bool DisplaySurface::setFrameRate(int32_t rate) {
  if (rate < 1 || rate > 1000) return false;
  frameInterval_ = std::max<uint32_t>(1, 1000u / static_cast<uint32_t>(rate));
  nextFrameTime_ = 0;
  return true;
}

void DisplaySurface::refreshStep() {
  if (!refreshPending_ || !presentationOn_ || !presentationFree_ || !compositor_) return;
  const uint32_t t = clock_ ? clock_->nowMs() : 0;
  if (t < nextFrameTime_) return;
  if (fullRefresh_) {
    compositor_->composeAll();
    if (screen_.view.pixels) presentWhole();
  } else {
    dirtyOut_.clear();
    const int n = compositor_->composeDirty(dirtyOut_);
    if (n < 0)
      presentWhole();
    else if (n > 0)
      presentRects(dirtyOut_.data(), dirtyOut_.size());
  }
  refreshPending_ = false;
  // Frame times are multiples of the interval counted from clock value 0 (after a rate
  // change); missed frames are skipped, not made up.
  nextFrameTime_ += frameInterval_ * ((t - nextFrameTime_) / frameInterval_ + 1);
}

namespace {

PresentedPicture pictureOf(const ImageView& v) {
  PresentedPicture p;
  p.pixels = v.pixels;
  p.stride = v.stride;
  p.width = v.width;
  p.height = v.height;
  p.bytesPerPixel = v.bpp;
  return p;
}

}  // namespace

void DisplaySurface::presentWhole() {
  ++presents_;
  if (!window_ || !window_->exists() || !screen_.view.pixels) return;
  window_->present(pictureOf(screen_.view), nullptr, 0);
}

void DisplaySurface::presentRects(const Rect* rects, size_t count) {
  ++presents_;
  if (!window_ || !window_->exists() || !screen_.view.pixels) return;
  std::vector<PresentedArea>& areas = areas_;
  areas.clear();
  const Rect screen = screenRect();
  for (size_t i = 0; i < count; ++i) {
    // The window must never be asked to read outside the picture.
    Rect r = rects[i];
    if (!r.intersect(screen)) continue;
    areas.push_back({r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1});
  }
  if (areas.empty()) return;
  window_->present(pictureOf(screen_.view), areas.data(), static_cast<int>(areas.size()));
}

bool DisplaySurface::captureScreen(int32_t bitmap) {
  if (!bitmaps_) return false;
  const ImageView& s = screen_.view;
  const ScreenSize size = kScreenSizes[static_cast<size_t>(sizeIndex_)];
  if (!bitmaps_->create(bitmap, size.width, size.height, pixelMode_)) return false;
  const ImageView* d = bitmaps_->view(bitmap);
  // Without a screen picture the new bitmap stays as created (zero).
  if (!d || !s.pixels || d->width != s.width || d->height != s.height) return true;
  const size_t rowBytes = static_cast<size_t>(s.width) * static_cast<size_t>(s.bpp);
  for (int32_t y = 0; y < s.height; ++y) std::memcpy(d->row(y), s.row(y), rowBytes);
  return true;
}

bool DisplaySurface::captureLayers(int32_t bitmap, int32_t priority) {
  if (!bitmaps_) return false;
  const ScreenSize size = kScreenSizes[static_cast<size_t>(sizeIndex_)];
  // New bitmaps start zeroed, so pixels no object covers read as 0.
  if (!bitmaps_->create(bitmap, size.width, size.height, pixelMode_)) return false;
  const ImageView* d = bitmaps_->view(bitmap);
  if (!d || !compositor_) return true;
  const uint32_t limit = static_cast<uint32_t>(priority) * 0x100000u + 0xFFFFFu;
  compositor_->drawLayers(*d, limit);
  return true;
}

void DisplaySurface::resetForRun() {
  presentationOn_ = true;
  setFrameRate(250);
  modeKeysOn_ = false;
}

}  // namespace orv
