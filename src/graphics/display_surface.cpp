/*
 * Holds the screen picture and an optional copy of what was last presented, and links them to the
 * window, compositor and bitmap store. A mode change frees and rebuilds the screen, then tells the
 * bitmaps and compositor. refreshStep is polled: when a refresh is pending and the frame time has
 * come, it composes everything or just the dirty rectangles and presents them. Each present also
 * writes the same pixels into presented_ when that copy exists. The capture methods create a
 * screen-sized bitmap and fill it from the screen or from the compositor's layers.
 */
#include "graphics/display_surface.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/main_window.h"

namespace orv {

// recreateScreen skips the window, compositor and bitmap store whenever they are null.
DisplaySurface::DisplaySurface() {
  const ScreenSize s = kScreenSizes[kDefaultSizeIndex];
  recreateScreen(s.width, s.height, pixelMode_);
}

bool DisplaySurface::setScreenMode(int32_t sizeIndex, int32_t pixelMode, bool fullScreen) {
  // While a change is in progress, a nested call reports success and changes nothing.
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
  // State is committed only after the window accepts the size.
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
  // The old screen is freed before the new one is allocated, so two screens are never held at
  // once.
  screen_ = OwnedImage{};
  if (bitmaps_) bitmaps_->setScreenMode(pixelMode);
  // allocateImage zeroes the pixels: the new screen starts black.
  allocateImage(screen_, width, height, pixelMode);
  if (keepPresented_) {
    presented_ = OwnedImage{};
    allocateImage(presented_, width, height, pixelMode);
  }
  if (!compositor_) return;
  compositor_->screenChanged(screen_.view);
  // If allocation gave no pixels, the compositor still receives the empty view but nothing is
  // composed.
  if (screen_.view.pixels) {
    compositor_->composeAll();
    compositor_->markFullRedraw();
  }
}

bool DisplaySurface::setModeKeys(const std::vector<uint32_t>& codes) {
  // A list that is too long is rejected, and the previous keys stay in force.
  if (codes.size() > kMaxModeKeys) return false;
  modeKeys_ = codes;
  return true;
}

bool DisplaySurface::isScreenModeKey(int code) const {
  if (!modeKeysOn_) return false;
  return std::find(modeKeys_.begin(), modeKeys_.end(), static_cast<uint32_t>(code)) !=
         modeKeys_.end();
}

// Requests merge until the refresh runs: any full request makes it full, and a later partial
// request does not downgrade it.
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
  // Integer milliseconds: a rate of 60 gives 16 ms. Resetting the next frame time to 0 lets the
  // next step draw at once.
  frameInterval_ = std::max<uint32_t>(1, 1000u / static_cast<uint32_t>(rate));
  nextFrameTime_ = 0;
  return true;
}

void DisplaySurface::refreshStep() {
  // A refresh stays pending while any of these blocks it, so it runs on a later step.
  if (!refreshPending_ || !presentationOn_ || !presentationFree_ || !compositor_) return;
  const uint32_t t = clock_ ? clock_->nowMs() : 0;
  if (t < nextFrameTime_) return;
  if (fullRefresh_) {
    compositor_->composeAll();
    if (screen_.view.pixels) presentWhole();
  } else {
    dirtyOut_.clear();
    const int n = compositor_->composeDirty(dirtyOut_);
    // A negative count means the dirty set could not be listed, so the whole screen is presented.
    // A count of 0 presents nothing.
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

// Copies only the view's fields; the pixels stay where they are.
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
  // The count goes up even when nothing reaches the window.
  ++presents_;
  if (!window_ || !window_->exists() || !screen_.view.pixels) return;
  window_->present(pictureOf(screen_.view), nullptr, 0);
  // copyPresented returns at once when no copy is kept, because presented_ then has no pixels.
  copyPresented(pictureOf(screen_.view), 0, 0);
}

void DisplaySurface::presentRects(const Rect* rects, size_t count) {
  ++presents_;
  if (!window_ || !window_->exists() || !screen_.view.pixels) return;
  // areas_ is a member, so its capacity is reused across presents.
  std::vector<PresentedArea>& areas = areas_;
  areas.clear();
  const Rect screen = screenRect();
  for (size_t i = 0; i < count; ++i) {
    // The window must never be asked to read outside the picture.
    Rect r = rects[i];
    if (!r.intersect(screen)) continue;
    // Inclusive edges become a size: left 10 and right 19 give a width of 10.
    areas.push_back({r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1});
  }
  if (areas.empty()) return;
  window_->present(pictureOf(screen_.view), areas.data(), static_cast<int>(areas.size()));
  if (!keepPresented_) return;
  for (const PresentedArea& a : areas)
    copyPresented(pictureOf(screen_.view.sub({a.x, a.y, a.x + a.width - 1, a.y + a.height - 1})),
                  a.x, a.y);
}

void DisplaySurface::keepPresentedCopy(bool on) {
  if (on == keepPresented_) return;
  keepPresented_ = on;
  // The copy is dropped in both cases; when on, it is reallocated zeroed at the screen's size.
  presented_ = OwnedImage{};
  // Until the next present the window shows black, and so does the copy.
  if (on) allocateImage(presented_, screen_.view.width, screen_.view.height, pixelMode_);
}

void DisplaySurface::copyPresented(const PresentedPicture& p, int32_t x, int32_t y) {
  const ImageView& d = presented_.view;
  if (!d.pixels || !p.pixels || p.bytesPerPixel != d.bpp) return;
  // The callers clip; this only keeps a mistake from writing outside the copy.
  if (x < 0 || y < 0 || p.width <= 0 || p.height <= 0 || p.width > d.width - x ||
      p.height > d.height - y)
    return;
  const size_t rowBytes = static_cast<size_t>(p.width) * static_cast<size_t>(p.bytesPerPixel);
  for (int32_t row = 0; row < p.height; ++row)
    std::memcpy(d.row(y + row) + static_cast<size_t>(x) * static_cast<size_t>(d.bpp),
                p.pixels + static_cast<size_t>(row) * static_cast<size_t>(p.stride), rowBytes);
}

void DisplaySurface::recentreWindow() {
  // Recentring is skipped in full screen and during a mode change.
  if (busy_ || fullScreen_ || !window_ || !window_->exists()) return;
  window_->centre();
}

void DisplaySurface::showImage(int32_t x, int32_t y, const ImageView& v) {
  if (!window_ || !window_->exists() || !v.pixels || v.width <= 0 || v.height <= 0) return;
  if (v.mode != kModeX1R5G5B5 && v.mode != kModeX8R8G8B8 && v.mode != kModeA8R8G8B8) return;
  // Only the part that lands on the screen is handed on, so a conversion never works on more
  // than one screen's worth of pixels.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  // Right and bottom are exclusive here; the - 1 below turns them into the inclusive edges sub
  // expects.
  const int64_t right = std::min<int64_t>(int64_t{x} + v.width, screen_.view.width);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + v.height, screen_.view.height);
  if (left >= right || top >= bottom) return;
  const ImageView part =
      v.sub({static_cast<int32_t>(left - x), static_cast<int32_t>(top - y),
             static_cast<int32_t>(right - 1 - x), static_cast<int32_t>(bottom - 1 - y)});
  PresentedPicture p;
  p.width = part.width;
  p.height = part.height;
  // The output follows the screen's pixel size, not the image's, so an image whose size matches is
  // handed on without a copy.
  p.bytesPerPixel = bytesPerPixel(pixelMode_);
  if (part.bpp == p.bytesPerPixel) {
    p.pixels = part.pixels;
    p.stride = part.stride;
  } else {
    // Converted pixels go into the reused shown_ buffer with tight rows.
    p.stride = part.width * p.bytesPerPixel;
    shown_.resize(static_cast<size_t>(p.stride) * static_cast<size_t>(part.height));
    for (int32_t row = 0; row < part.height; ++row) {
      const uint8_t* s = part.row(row);
      uint8_t* d = shown_.data() + static_cast<size_t>(row) * static_cast<size_t>(p.stride);
      if (p.bytesPerPixel == 4) {
        for (int32_t i = 0; i < part.width; ++i) {
          uint16_t w;
          std::memcpy(&w, s + 2 * i, 2);
          const uint32_t c = fromRgb555(w);
          std::memcpy(d + 4 * i, &c, 4);
        }
      } else {
        for (int32_t i = 0; i < part.width; ++i) {
          uint32_t c;
          std::memcpy(&c, s + 4 * i, 4);
          // The top byte is dropped before packing to 16 bits.
          const uint16_t w = toRgb555(c & 0xFFFFFF);
          std::memcpy(d + 2 * i, &w, 2);
        }
      }
    }
    p.pixels = shown_.data();
  }
  window_->showImage(p, static_cast<int32_t>(left), static_cast<int32_t>(top));
  // The presented copy receives exactly the pixels the window was given, at the same position.
  copyPresented(p, static_cast<int32_t>(left), static_cast<int32_t>(top));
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
  // This covers every value whose bits above the low 20 are at most priority: priority 2 gives
  // 0x2FFFFF.
  const uint32_t limit = static_cast<uint32_t>(priority) * 0x100000u + 0xFFFFFu;
  compositor_->drawLayers(*d, limit);
  return true;
}

}  // namespace orv
