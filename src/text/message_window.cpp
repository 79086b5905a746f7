/*
 * Keeps a message window's picture as a composition of a back image, a text layer and icons,
 * redone only for the area being drawn. Edits to those layers call changed with the touched window
 * rectangle, which is clipped, offset by the draw origin and queued on the display list. draw
 * later composes that area and blits it at the window's level. Nothing composes until allocate has
 * set ready.
 */
#include "text/message_window.h"

#include <algorithm>
#include <cstring>

#include "display/display_list.h"
#include "graphics/blitter.h"

namespace orv {

namespace {

// Zeroes width * bpp bytes per row, so the view may be a sub-rectangle of a wider image.
void clearView(const ImageView& v) {
  for (int32_t y = 0; y < v.height; ++y)
    std::memset(v.row(y), 0, static_cast<size_t>(v.width) * static_cast<size_t>(v.bpp));
}

}  // namespace

MessageWindow::MessageWindow(DisplayList& list, uint32_t creationNumber,
                             const WindowSettings& settings)
    : DisplayObject(list, kKindWindow, creationNumber), settings_(settings) {}

bool MessageWindow::allocate(int32_t w, int32_t h, int32_t screenMode) {
  const int32_t mode = screenMode == kModeX8R8G8B8 ? kModeA8R8G8B8 : screenMode;
  if (!allocateImage(picture, w, h, mode) || !allocateImage(back, w, h, mode) ||
      !allocateImage(text, w, h, mode))
    return false;
  width = w;
  height = h;
  valid = {0, 0, w - 1, h - 1};
  resetPen();
  if (!setImageSize(w, h)) return false;
  ready = true;
  return true;
}

int32_t MessageWindow::windowLevel() const {
  const int32_t e = effectiveLevel(), t = settings_.transparency;
  // Combines the two levels through their complements: e = 128 and t = 128 give 256 - 128*128/256
  // = 192, while t = 0 leaves e unchanged.
  return 256 - (256 - e) * (256 - t) / 256;
}

void MessageWindow::changed(const Rect& local) {
  if (!isShown() || image_.stride == 0) return;
  Rect r = local;
  if (!r.intersect(localRect())) return;
  int32_t ox = 0, oy = 0;
  drawOrigin(ox, oy);
  r.offset(ox, oy);
  list_.addDirty(sortKey(), r);
}

void MessageWindow::compose(const Rect& area) {
  Rect r = area;
  if (!ready || !r.intersect(picture.view.fullRect())) return;
  const ImageView dst = picture.view.sub(r);
  if (backVisible)
    applyEffect(dst, back.view.sub(r), 128, 0);
  else
    clearView(dst);
  if (textVisible) {
    const ImageView layer = text.view.sub(r);
    if (iconsOnText) {
      OwnedImage copy;
      if (allocateImage(copy, layer.width, layer.height, layer.mode)) {
        applyEffect(copy.view, layer, 128, 0);
        for (const Icon& icon : icons)
          if (icon.shown && icon.image.view.pixels)
            blit(copy.view, icon.x - r.left, icon.y - r.top, icon.image.view, 64, 1);
        applyEffect(dst, copy.view, 1, textLevel);
      }
    } else {
      applyEffect(dst, layer, 1, textLevel);
    }
  }
  // Icon positions are window coordinates, shifted by the area's top-left because dst starts
  // there.
  for (const Icon& icon : icons)
    if (icon.shown && icon.image.view.pixels)
      blit(dst, icon.x - r.left, icon.y - r.top, icon.image.view, 1, icon.level);
}

void MessageWindow::draw(const ImageView& target, const Rect& area, uint32_t) {
  if (!ready || !settings_.display) return;
  compose(area);
  blit(target, -area.left, -area.top, picture.view, effectMode_, windowLevel());
}

bool MessageWindow::newLine() {
  // Computed in 64 bits so it cannot overflow. With fontSize 16 and lineSpacing 50 the pitch is
  // 24, so from penY 10 the next line spans rows 34..49 and must end by valid.bottom.
  const int64_t next = int64_t{penY} + linePitch();
  if (next + fontSize - 1 > valid.bottom) return false;
  penX = valid.left;
  penY = static_cast<int32_t>(next);
  return true;
}

void MessageWindow::clearText() {
  resetPen();
  if (text.view.pixels) clearView(text.view);
  hideIcons();
  changedAll();
}

void MessageWindow::scrollText(int32_t dy) {
  // Only the valid area moves: lines leaving it at the top are gone, not kept above it.
  Rect area = valid;
  if (!text.view.pixels || dy <= 0 || !area.intersect(text.view.fullRect())) return;
  const ImageView v = text.view.sub(area);
  dy = std::min(dy, v.height);
  const size_t rowBytes = static_cast<size_t>(v.width) * static_cast<size_t>(v.bpp);
  // The rows overlap, hence memmove. With height 100 and dy 30, rows 30..99 move to 0..69 and rows
  // 70..99 are zeroed.
  for (int32_t y = 0; y + dy < v.height; ++y) std::memmove(v.row(y), v.row(y + dy), rowBytes);
  for (int32_t y = v.height - dy; y < v.height; ++y) std::memset(v.row(y), 0, rowBytes);
  changed(area);
}

void MessageWindow::showIcon(int n, const ImageView* image, int32_t x, int32_t y, int32_t level) {
  Icon& icon = icons[n];
  // The old rectangle is marked first so the old icon is erased even when the new image is
  // refused.
  if (icon.shown && icon.image.view.pixels)
    changed(
        {icon.x, icon.y, icon.x + icon.image.view.width - 1, icon.y + icon.image.view.height - 1});
  icon.shown = false;
  if (!image || !image->pixels) return;
  if (!allocateImage(icon.image, image->width, image->height, image->mode)) return;
  // The icon keeps its own copy, so the caller's view need not outlive it.
  applyEffect(icon.image.view, *image, 128, 0);
  icon.x = x;
  icon.y = y;
  icon.level = level;
  icon.shown = true;
  changed({x, y, x + image->width - 1, y + image->height - 1});
}

void MessageWindow::hideIcons() {
  for (int n = 0; n < kIcons; ++n)
    if (icons[n].shown) showIcon(n, nullptr, 0, 0, 0);
}

}  // namespace orv
