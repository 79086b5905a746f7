/*
 * Implements the window, input and prompts on SDL2: it creates a window and renderer, uploads
 * pictures to a streaming texture scaled into the output, and turns SDL events into window
 * messages in the platform's WM-style codes. take returns messages posted from other code first
 * (guarded by lock_), then drains SDL's queue through translate into pending_, and when both are
 * empty steps the gamepad pointer once. Picture coordinates and window coordinates are converted
 * both ways through destination, which places the picture in the renderer's output by the scale
 * setting, and through the high-DPI ratio between window points and drawable pixels. Message boxes
 * are drawn in their own small window with a modal event loop.
 */
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/text_encoding.h"
#include "platform/posix/file_chooser.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/window_placement.h"

namespace orv {

namespace {

constexpr uint32_t kVkAlt = 0x12;
constexpr uint32_t kVkF10 = 0x79;

// Maps SDL controller buttons to PadButton; unmapped buttons return false and are ignored by
// translate.
bool padButton(uint8_t b, PadButton& out) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: out = PadButton::A; return true;
    case SDL_CONTROLLER_BUTTON_B: out = PadButton::B; return true;
    case SDL_CONTROLLER_BUTTON_X: out = PadButton::X; return true;
    case SDL_CONTROLLER_BUTTON_Y: out = PadButton::Y; return true;
    case SDL_CONTROLLER_BUTTON_BACK: out = PadButton::Back; return true;
    case SDL_CONTROLLER_BUTTON_GUIDE: out = PadButton::Guide; return true;
    case SDL_CONTROLLER_BUTTON_START: out = PadButton::Start; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: out = PadButton::LeftStick; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: out = PadButton::RightStick; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = PadButton::LeftShoulder; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = PadButton::RightShoulder; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: out = PadButton::DpadUp; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = PadButton::DpadDown; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadButton::DpadLeft; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadButton::DpadRight; return true;
    default: return false;  // paddles, touchpad, misc: nothing
  }
}

bool padAxis(uint8_t a, PadAxis& out) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: out = PadAxis::LeftX; return true;
    case SDL_CONTROLLER_AXIS_LEFTY: out = PadAxis::LeftY; return true;
    case SDL_CONTROLLER_AXIS_RIGHTX: out = PadAxis::RightX; return true;
    case SDL_CONTROLLER_AXIS_RIGHTY: out = PadAxis::RightY; return true;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: out = PadAxis::LeftTrigger; return true;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: out = PadAxis::RightTrigger; return true;
    default: return false;
  }
}

}  // namespace

SdlWindow::SdlWindow() = default;

SdlWindow::~SdlWindow() {
  closePads();
  destroy();
  // Cursors are cached per shape by setCursorShape and freed only here.
  for (SDL_Cursor*& c : cursors_) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
  // SDL_Quit, not only the video subsystem: it also lets go of the session bus connection.
  if (initialised_) SDL_Quit();
}

bool SdlWindow::init(std::string* why) {
  // Keeps SDL from raising SDL_QUIT when its last window closes, so closing a box window cannot
  // turn into kWmClose.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  initialised_ = true;
  // Without the subsystem (no joystick support on this system) there are simply no pads.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    padsStarted_ = true;
    // Pads present at start are opened here; their later added events are skipped by openPad.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) openPad(i);
  }
  return true;
}

void SdlWindow::openPad(int deviceIndex) {
  // translate's added event passes a device index, from which the instance ID used as the key of
  // pads_ is derived.
  if (!padsStarted_ || !SDL_IsGameController(deviceIndex)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0 || pads_.count(id)) return;  // the added event for a pad opened at start
  if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) pads_[id] = pad;
}

void SdlWindow::closePads() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
  pads_.clear();
  std::vector<PadMessage> unused;
  // Releases whatever the pads held, with the resulting messages dropped because the pads are
  // going away.
  padKeys_.releaseAll(unused);
}

void SdlWindow::queuePad(const std::vector<PadMessage>& made) {
  for (const PadMessage& m : made) {
    uint32_t lParam = m.message.lParam;
    // Messages that want the pointer position get it at queue time, as a picture coordinate packed
    // into lParam.
    if (m.atCursor) {
      int32_t x, y;
      cursorPosition(x, y);
      lParam = packPoint(x, y);
    }
    queue(m.message.message, m.message.wParam, lParam);
  }
}

void SdlWindow::movePadPointer() {
  const uint32_t now = SDL_GetTicks();
  // The first call has no previous time, so it moves by a zero interval.
  const uint32_t elapsed = lastPointerMs_ ? now - lastPointerMs_ : 0;
  lastPointerMs_ = now;
  int32_t dx, dy;
  if (!padKeys_.pointerStep(elapsed, dx, dy) || !hasFocus()) return;
  int32_t x, y;
  cursorPosition(x, y);
  // The pointer stays on the picture: with a 640x480 picture x is kept in 0..639; a picture width
  // of 0 still clamps to 0.
  x = std::clamp<int32_t>(x + dx, 0, std::max(pictureWidth_ - 1, 0));
  y = std::clamp<int32_t>(y + dy, 0, std::max(pictureHeight_ - 1, 0));
  moveCursor(x, y);
  // The warp may bring a motion event of its own; a second move to the same place is harmless.
  queue(kWmMouseMove, 0, packPoint(x, y));
}

bool SdlWindow::create(const std::string& title, int clientWidth, int clientHeight) {
  pictureWidth_ = clientWidth;
  pictureHeight_ = clientHeight;
  // The window starts at windowScale times the picture size, hidden until show.
  const int k = settings_.windowScale;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             clientWidth * k, clientHeight * k,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
  if (!window_) return false;
  windowId_ = SDL_GetWindowID(window_);
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  // Falls back to the software renderer when no accelerated one can be made.
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (settings_.fullScreen) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    wasFullScreen_ = true;
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  // Typed text is wanted only while the text-entry field has the focus.
  SDL_StopTextInput();
  return true;
}

void SdlWindow::destroy() {
  // Textures belong to the renderer, so they go before it.
  if (overlay_) SDL_DestroyTexture(overlay_);
  overlay_ = nullptr;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  textureWidth_ = textureHeight_ = 0;
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlWindow::show(bool visible) {
  if (!window_) return;
  if (visible) {
    SDL_ShowWindow(window_);
    clear();
  } else {
    SDL_HideWindow(window_);
  }
}

void SdlWindow::raise() {
  if (window_) SDL_RaiseWindow(window_);
}

void SdlWindow::setTitle(const std::string& title) {
  if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void SdlWindow::setCursorVisible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindow::cursorPosition(int32_t& x, int32_t& y) {
  x = y = 0;
  if (!window_) return;
  int gx, gy, wx, wy;
  // Global mouse position minus window position gives window points, which toPicture then maps to
  // picture pixels.
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(window_, &wx, &wy);
  toPicture(gx - wx, gy - wy, x, y);
}

void SdlWindow::moveCursor(int32_t x, int32_t y) {
  if (!window_ || !renderer_) return;
  // The centre of the picture pixel, back through the scaling and the high-DPI factor.
  SDL_Rect d;
  destination(d);
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  // (2x+1)/2 of a pixel's width aims at its centre: with a 640-wide picture drawn 1280 wide, x=0
  // gives d.x+1 and x=1 gives d.x+3.
  const int64_t px = d.x + (2 * int64_t{x} + 1) * d.w / (2 * std::max(1, pictureWidth_));
  const int64_t py = d.y + (2 * int64_t{y} + 1) * d.h / (2 * std::max(1, pictureHeight_));
  // The drawable pixel is then scaled back to window points, which is what warping takes.
  SDL_WarpMouseInWindow(window_, static_cast<int>(px * ww / std::max(1, ow)),
                        static_cast<int>(py * wh / std::max(1, oh)));
}

bool SdlWindow::hasFocus() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void SdlWindow::minimise() {
  if (window_) SDL_MinimizeWindow(window_);
}

void SdlWindow::setCursorShape(int shape) {
  // Only shapes 0 (arrow) and 1 (hand) exist; other values leave the cursor unchanged.
  if (shape != 0 && shape != 1) return;
  SDL_Cursor*& c = cursors_[shape];
  if (!c) c = SDL_CreateSystemCursor(shape == 0 ? SDL_SYSTEM_CURSOR_ARROW : SDL_SYSTEM_CURSOR_HAND);
  if (c) SDL_SetCursor(c);
}

bool SdlWindow::minimised() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}

void SdlWindow::destination(SDL_Rect& out) const {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const int pw = std::max(1, pictureWidth_), ph = std::max(1, pictureHeight_);
  switch (settings_.scale) {
    case SdlDisplaySettings::Scale::Stretch: out = {0, 0, ow, oh}; return;
    case SdlDisplaySettings::Scale::Integer: {
      // Integer scaling uses the largest whole factor that fits, at least 1: a 640x480 picture in
      // 1920x1080 gets k=2 and sits at {640, 60, 1280, 960}.
      const int k = std::max(1, std::min(ow / pw, oh / ph));
      out = {(ow - pw * k) / 2, (oh - ph * k) / 2, pw * k, ph * k};
      return;
    }
    case SdlDisplaySettings::Scale::Fit: {
      // The largest size of the picture's aspect that fits, in exact integer arithmetic.
      int w = ow, h = static_cast<int>(static_cast<int64_t>(ow) * ph / pw);
      if (h > oh) {
        h = oh;
        w = static_cast<int>(static_cast<int64_t>(oh) * pw / ph);
      }
      out = {(ow - w) / 2, (oh - h) / 2, std::max(1, w), std::max(1, h)};
      return;
    }
  }
}

void SdlWindow::toPicture(int wx, int wy, int32_t& x, int32_t& y) const {
  x = wx;
  y = wy;
  if (!window_ || !renderer_) return;
  // High-DPI: the drawable may have more pixels than the window has points.
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  // Window points are scaled to drawable pixels first, then the offset inside the destination
  // rectangle to picture pixels.
  const int64_t px = static_cast<int64_t>(wx) * ow / std::max(1, ww);
  const int64_t py = static_cast<int64_t>(wy) * oh / std::max(1, wh);
  SDL_Rect d;
  destination(d);
  // Floor division, so points left of or above the picture map to negative pixels.
  auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  // Example: one drawable pixel left of a 1280-wide destination for a 640-wide picture gives
  // floorDiv(-640, 1280) = -1, where truncation would give 0.
  x = static_cast<int32_t>(floorDiv((px - d.x) * pictureWidth_, std::max(1, d.w)));
  y = static_cast<int32_t>(floorDiv((py - d.y) * pictureHeight_, std::max(1, d.h)));
}

bool SdlWindow::setDisplayMode(int width, int height, bool fullScreen) {
  pictureWidth_ = width;
  pictureHeight_ = height;
  if (!window_) return true;
  // The full-screen setting forces full screen whatever the caller asks for.
  const bool full = fullScreen || settings_.fullScreen;
  if (SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  if (!full) {
    SDL_SetWindowSize(window_, width * settings_.windowScale, height * settings_.windowScale);
    // Leaving full screen places the window in the middle; window to window keeps its corner.
    if (wasFullScreen_)
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  wasFullScreen_ = full;
  return true;
}

bool SdlWindow::ensureTexture(int width, int height, int bytesPerPixel, bool& made) {
  made = false;
  // 2 bytes per pixel selects RGB555; any other value is treated as 4-byte RGB888.
  const uint32_t format = bytesPerPixel == 2 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB888;
  if (texture_ && textureWidth_ == width && textureHeight_ == height && textureFormat_ == format)
    return true;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture_) return false;
  SDL_SetTextureScaleMode(texture_, settings_.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  textureWidth_ = width;
  textureHeight_ = height;
  textureFormat_ = format;
  // The picture size follows the texture, so coordinate mapping uses the size actually drawn.
  pictureWidth_ = width;
  pictureHeight_ = height;
  made = true;
  return true;
}

void SdlWindow::present(const PresentedPicture& p, const PresentedArea* areas, int count) {
  if (!renderer_ || !p.pixels || p.width <= 0 || p.height <= 0) return;
  bool made = false;
  if (!ensureTexture(p.width, p.height, p.bytesPerPixel, made)) return;
  // A fresh texture has undefined contents, so partial areas would leave garbage around them.
  if (made) count = 0;  // a new texture takes the whole picture
  if (count == 0) {
    SDL_UpdateTexture(texture_, nullptr, p.pixels, p.stride);
  } else {
    for (int i = 0; i < count; ++i) {
      const PresentedArea& a = areas[i];
      const SDL_Rect r{a.x, a.y, a.width, a.height};
      // Each area is read from its own start in the source: area x=10, y=2 with stride 2560 and 4
      // bytes per pixel starts at byte 2*2560+40 = 5160.
      SDL_UpdateTexture(texture_, &r,
                        p.pixels + static_cast<size_t>(a.y) * static_cast<size_t>(p.stride) +
                            static_cast<size_t>(a.x) * static_cast<size_t>(p.bytesPerPixel),
                        p.stride);
    }
  }
  render();
}

void SdlWindow::showImage(const PresentedPicture& p, int32_t x, int32_t y) {
  if (!renderer_ || !p.pixels || p.width <= 0 || p.height <= 0) return;
  bool made = false;
  if (!ensureTexture(pictureWidth_, pictureHeight_, p.bytesPerPixel, made)) return;
  if (made) {
    // Nothing was presented in this size yet: start from black.
    const std::vector<uint8_t> black(static_cast<size_t>(pictureWidth_) *
                                     static_cast<size_t>(pictureHeight_) * p.bytesPerPixel);
    SDL_UpdateTexture(texture_, nullptr, black.data(), pictureWidth_ * p.bytesPerPixel);
  }
  // The image is clipped to the texture: x=-5 with width 20 covers columns 0..14, read from the
  // sixth pixel of each source row.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + p.width, textureWidth_);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + p.height, textureHeight_);
  if (left >= right || top >= bottom) return;
  const SDL_Rect r{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                   static_cast<int>(bottom - top)};
  SDL_UpdateTexture(texture_, &r,
                    p.pixels + static_cast<size_t>(top - y) * static_cast<size_t>(p.stride) +
                        static_cast<size_t>(left - x) * static_cast<size_t>(p.bytesPerPixel),
                    p.stride);
  render();
}

void SdlWindow::showOverlay(const PresentedPicture* p, int32_t x, int32_t y) {
  if (overlay_) SDL_DestroyTexture(overlay_);
  overlay_ = nullptr;
  // Only 4-byte pixels are accepted; a null picture just removes the overlay.
  if (renderer_ && p && p->pixels && p->width > 0 && p->height > 0 && p->bytesPerPixel == 4) {
    overlay_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC,
                                 p->width, p->height);
    if (overlay_) {
      SDL_UpdateTexture(overlay_, nullptr, p->pixels, p->stride);
      // overlayArea_ is in picture pixels and is scaled with the picture in render.
      overlayArea_ = {x, y, p->width, p->height};
    }
  }
  if (texture_) render();
}

void SdlWindow::textInput(bool on, const PresentedArea& area) {
  if (!on) {
    SDL_StopTextInput();
    return;
  }
  // The input method's candidate window goes below the field, in window points.
  SDL_Rect d;
  destination(d);
  int ww = 1, wh = 1, ow = 1, oh = 1;
  if (window_ && renderer_) {
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  }
  // Converts a picture coordinate to window points: into the destination rectangle, then through
  // the drawable-to-window ratio.
  auto across = [&](int64_t v) {
    return static_cast<int>((d.x + v * d.w / std::max(1, pictureWidth_)) * ww / std::max(1, ow));
  };
  auto down = [&](int64_t v) {
    return static_cast<int>((d.y + v * d.h / std::max(1, pictureHeight_)) * wh / std::max(1, oh));
  };
  SDL_Rect r{across(area.x), down(area.y), across(int64_t{area.x} + area.width) - across(area.x),
             down(int64_t{area.y} + area.height) - down(area.y)};
  SDL_SetTextInputRect(&r);
  SDL_StartTextInput();
}

bool SdlWindow::readBack(std::vector<uint32_t>& out, int& width, int& height) {
  if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
  out.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, out.data(), width * 4) != 0)
    return false;
  // Clears the top byte of each pixel, keeping only the RGB bits.
  for (uint32_t& p : out) p &= 0xFFFFFF;
  return true;
}

void SdlWindow::centre() {
  // Position changes are skipped in full screen, where the window has no position of its own.
  if (!window_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) return;
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void SdlWindow::place(int32_t x, int32_t y) {
  if (!window_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) return;
  std::vector<DisplayArea> displays;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && r.w > 0 && r.h > 0)
      displays.push_back({r.x, r.y, r.w, r.h});
  }
  int w = 1, h = 1;
  SDL_GetWindowSize(window_, &w, &h);
  // The requested corner is adjusted by reachableWindowPosition against the bounds of the displays
  // that report a non-empty area.
  const auto [px, py] = reachableWindowPosition(x, y, w, h, displays);
  SDL_SetWindowPosition(window_, px, py);
}

bool SdlWindow::position(int32_t& x, int32_t& y) const {
  // In full screen there is no window position to report, so the caller gets false.
  if (!window_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window_, &wx, &wy);
  x = wx;
  y = wy;
  return true;
}

void SdlWindow::render() {
  // Clearing to black first fills the margins that Integer and Fit scaling leave around the
  // picture.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect d;
  destination(d);
  SDL_RenderCopy(renderer_, texture_, nullptr, &d);
  if (overlay_) {
    const int pw = std::max(1, pictureWidth_), ph = std::max(1, pictureHeight_);
    // The overlay's rectangle is scaled by the same destination-to-picture ratio as the picture,
    // so it stays aligned at any window size.
    const SDL_Rect o{static_cast<int>(d.x + int64_t{overlayArea_.x} * d.w / pw),
                     static_cast<int>(d.y + int64_t{overlayArea_.y} * d.h / ph),
                     static_cast<int>(int64_t{overlayArea_.width} * d.w / pw),
                     static_cast<int>(int64_t{overlayArea_.height} * d.h / ph)};
    SDL_RenderCopy(renderer_, overlay_, nullptr, &o);
  }
  SDL_RenderPresent(renderer_);
}

void SdlWindow::clear() {
  if (!renderer_) return;
  if (texture_) {
    // Without a texture there is nothing to repaint, so the output is only cleared to black.
    render();  // repaint what was presented last
    return;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::queue(uint32_t message, uint32_t wParam, uint32_t lParam) {
  WindowMessage m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  // Each message carries the SDL tick count at the time it is queued, not the time of the original
  // event.
  m.time = SDL_GetTicks();
  pending_.push_back(m);
}

void SdlWindow::translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: queue(kWmClose, 0, 0); break;
    case SDL_WINDOWEVENT:
      // Events of other windows, such as the box windows drawn below, are ignored here.
      if (e.window.windowID != windowId_) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: queue(kWmClose, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: queue(kWmPaint, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: queue(kWmActivate, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          queue(kWmActivate, 0, 0);
          // Pad events stop without the focus; what the pads held must not stay down.
          std::vector<PadMessage> made;
          padKeys_.releaseAll(made);
          queuePad(made);
          break;
        }
        default: break;
      }
      break;
    case SDL_DISPLAYEVENT: queue(kWmDisplayChange, 0, 0); break;
    // For the added event which is a device index; for the removed event below it is an instance
    // ID, which matches the keys of pads_.
    case SDL_CONTROLLERDEVICEADDED: openPad(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = pads_.find(e.cdevice.which);
      if (it == pads_.end()) break;
      SDL_GameControllerClose(it->second);
      pads_.erase(it);
      std::vector<PadMessage> made;
      padKeys_.removePad(e.cdevice.which, made);
      queuePad(made);
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      PadButton b;
      // Events from pads never opened, and buttons with no mapping, are dropped.
      if (!pads_.count(e.cbutton.which) || !padButton(e.cbutton.button, b)) break;
      std::vector<PadMessage> made;
      padKeys_.button(e.cbutton.which, b, e.type == SDL_CONTROLLERBUTTONDOWN, made);
      queuePad(made);
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      PadAxis a;
      if (!pads_.count(e.caxis.which) || !padAxis(e.caxis.axis, a)) break;
      std::vector<PadMessage> made;
      padKeys_.axis(e.caxis.which, a, e.caxis.value, made);
      queuePad(made);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.keysym.sym == SDLK_PRINTSCREEN && e.type == SDL_KEYDOWN && !e.key.repeat)
        screenshotRequested_ = true;
      const uint32_t vk = sdlVirtualKey(e.key.keysym.sym, e.key.keysym.scancode);
      if (!vk) break;
      const bool down = e.type == SDL_KEYDOWN;
      // SDL reports the modifiers as they are after the event.
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      // System keys as the window system makes them: F10, any key while Alt is down without
      // Ctrl (Ctrl+Alt types characters on some layouts), and the release of an Alt pressed
      // alone; after a combination Alt comes up as an ordinary key.
      const bool system = vk == kVkF10 || (alt && !ctrl) || (vk == kVkAlt && !down && altAlone_);
      if (system) altAlone_ = down && vk == kVkAlt;
      // The low bits hold a count of 1; bit 30 is set for repeats, bits 30 and 31 on release, and
      // bit 29 while Alt is down.
      const uint32_t lParam =
          1 | (e.key.repeat ? 1u << 30 : 0) | (down ? 0 : 3u << 30) | (alt ? 1u << 29 : 0);
      if (system)
        queue(down ? kWmSysKeyDown : kWmSysKeyUp, vk, lParam);
      else
        queue(down ? kWmKeyDown : kWmKeyUp, vk, lParam);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      int32_t px, py;
      // Mouse positions go out in picture pixels, and may be negative or past the picture's edge
      // in the margins.
      toPicture(e.button.x, e.button.y, px, py);
      const uint32_t at = packPoint(px, py);
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: queue(down ? kWmLButtonDown : kWmLButtonUp, 0, at); break;
        case SDL_BUTTON_RIGHT: queue(down ? kWmRButtonDown : kWmRButtonUp, 0, at); break;
        case SDL_BUTTON_MIDDLE: queue(down ? kWmMButtonDown : kWmMButtonUp, 0, at); break;
        // X buttons carry 1 or 2 in the high half of wParam.
        case SDL_BUTTON_X1: queue(down ? kWmXButtonDown : kWmXButtonUp, 1u << 16, at); break;
        case SDL_BUTTON_X2: queue(down ? kWmXButtonDown : kWmXButtonUp, 2u << 16, at); break;
        default: break;
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      int32_t px, py;
      toPicture(e.motion.x, e.motion.y, px, py);
      queue(kWmMouseMove, 0, packPoint(px, py));
      break;
    }
    case SDL_MOUSEWHEEL:
      if (e.wheel.y != 0)
        queue(kWmMouseWheel, static_cast<uint32_t>(static_cast<uint16_t>(e.wheel.y * 120)) << 16,
              0);
      break;
    case SDL_TEXTINPUT:
      if (e.text.windowID == windowId_) {
        queue(kWmTextInput, 0, 0);
        // queue has just pushed this message, so back() is it.
        pending_.back().text = e.text.text;
      }
      break;
    case SDL_TEXTEDITING:
      if (e.edit.windowID == windowId_) {
        queue(kWmTextEditing, static_cast<uint32_t>(e.edit.start), 0);
        pending_.back().text = e.edit.text;
      }
      break;
    case SDL_DROPFILE:
      if (e.drop.file) {
        if (acceptDrops_) {
          queue(kWmDropFiles, 0, 0);
          pending_.back().text = e.drop.file;
        }
        // SDL hands over the allocated name, which is freed here even when drops are not accepted.
        SDL_free(e.drop.file);
      }
      break;
    default: break;
  }
}

bool SdlWindow::take(WindowMessage& out) {
  {
    // posted_ is shared with post and guarded by lock_; posted messages are returned before any
    // SDL event is read.
    std::lock_guard<std::mutex> hold(lock_);
    if (!posted_.empty()) {
      out = std::move(posted_.front());
      posted_.pop_front();
      return true;
    }
  }
  SDL_Event e;
  while (pending_.empty() && initialised_ && SDL_PollEvent(&e)) translate(e);
  // Once the window's events run dry, which is once a frame as the engine takes them.
  if (pending_.empty() && initialised_) movePadPointer();
  if (pending_.empty()) return false;
  out = std::move(pending_.front());
  pending_.pop_front();
  return true;
}

void SdlWindow::post(const WindowMessage& message) {
  // The window system's close event comes back through translate as kWmClose, so a scripted close
  // is ordered with the other SDL events.
  if (message.message == kWmClose && window_) {
    // A scripted close goes the way the close box goes: through the window system.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = windowId_;
    SDL_PushEvent(&e);
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  posted_.push_back(message);
}

bool SdlWindow::keyHeld(int code) {
  if (!initialised_) return false;
  // A key held through a pad counts as held even when the keyboard does not hold it.
  if (code > 0 && padKeys_.held(static_cast<uint32_t>(code))) return true;
  const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
  switch (code) {
    // Codes 1, 2, 4, 5 and 6 are the mouse buttons, read from SDL's current mouse state.
    case 1: return buttons & SDL_BUTTON(SDL_BUTTON_LEFT);
    case 2: return buttons & SDL_BUTTON(SDL_BUTTON_RIGHT);
    case 4: return buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE);
    case 5: return buttons & SDL_BUTTON(SDL_BUTTON_X1);
    case 6: return buttons & SDL_BUTTON(SDL_BUTTON_X2);
    default: break;
  }
  // Zero and negative codes name no key.
  if (code <= 0) return false;
  int count = 0;
  const uint8_t* state = SDL_GetKeyboardState(&count);
  return sdlVirtualKeyHeld(static_cast<uint32_t>(code), state, count);
}

// --- Boxes ---

namespace {

std::vector<BoxAnswer> buttonsOf(BoxButtons b) {
  switch (b) {
    case BoxButtons::Ok: return {BoxAnswer::Ok};
    case BoxButtons::OkCancel: return {BoxAnswer::Ok, BoxAnswer::Cancel};
    case BoxButtons::YesNo: return {BoxAnswer::Yes, BoxAnswer::No};
    case BoxButtons::YesNoCancel: return {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel};
    case BoxButtons::RetryCancel: return {BoxAnswer::Retry, BoxAnswer::Cancel};
    case BoxButtons::AbortRetryIgnore:
      return {BoxAnswer::Abort, BoxAnswer::Retry, BoxAnswer::Ignore};
  }
  // Reached only for a value outside the enumerators; a single Ok button is assumed.
  return {BoxAnswer::Ok};
}

SDL_Color colourOf(BoxAnswer a) {
  switch (a) {
    case BoxAnswer::Ok:
    case BoxAnswer::Yes:
    // Ok, Yes and Retry share one colour, No and Abort another, and Cancel and Ignore a third.
    case BoxAnswer::Retry: return {40, 140, 60, 255};
    case BoxAnswer::No:
    case BoxAnswer::Abort: return {170, 50, 40, 255};
    default: return {90, 90, 110, 255};
  }
}

// The answer's name is read only for its first character, matched against key codes in drawnBox.
char initialOf(BoxAnswer a) { return boxAnswerName(a)[0]; }

BoxAnswer drawnBox(const BoxRequest& box) {
  const std::vector<BoxAnswer> buttons = buttonsOf(box.buttons);
  const BoxAnswer fallback = defaultAnswer(box);
  const std::string title = cp932ToUtf8(box.title);
  // The box window draws only coloured buttons and no text, so the title and text go to stderr.
  std::fprintf(stderr, "[%s] %s\n", title.c_str(), cp932ToUtf8(box.text).c_str());
  // Each button takes 120 points and there is a 20-point margin on each side: three buttons give a
  // 400-point-wide window.
  const int w = 120 * static_cast<int>(buttons.size()) + 40, h = 90;
  SDL_Window* win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     w, h, SDL_WINDOW_ALWAYS_ON_TOP);
  // Without a window the box is answered with its default at once.
  if (!win) return fallback;
  SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  const uint32_t id = SDL_GetWindowID(win);
  auto buttonAt = [&](int i) { return SDL_Rect{20 + 120 * i, 30, 100, 36}; };
  std::optional<BoxAnswer> answer;
  while (!answer) {
    if (r) {
      SDL_SetRenderDrawColor(r, 236, 236, 236, 255);
      SDL_RenderClear(r);
      for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_Color c = colourOf(buttons[i]);
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
        SDL_Rect rect = buttonAt(static_cast<int>(i));
        SDL_RenderFillRect(r, &rect);
        // The default answer, chosen by Enter or Space, gets a black outline.
        if (buttons[i] == fallback) {
          SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
          SDL_RenderDrawRect(r, &rect);
        }
      }
      SDL_RenderPresent(r);
    }
    SDL_Event e;
    // Waiting at most 100 ms keeps the buttons repainted while no event comes.
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    if (e.type == SDL_WINDOWEVENT && e.window.windowID == id &&
        e.window.event == SDL_WINDOWEVENT_CLOSE) {
      // Closing the box gives the last button, as Escape does; with one button that is the only
      // one.
      answer = buttons.size() == 1 ? buttons[0] : buttons.back();
    } else if (e.type == SDL_KEYDOWN && e.key.windowID == id) {
      const SDL_Keycode k = e.key.keysym.sym;
      if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE)
        answer = fallback;
      else if (k == SDLK_ESCAPE)
        answer = buttons.back();
      // The initials are checked after Enter and Escape, so a key that matches an initial wins.
      for (BoxAnswer b : buttons)
        if (k == initialOf(b)) answer = b;
    } else if (e.type == SDL_MOUSEBUTTONUP && e.button.windowID == id) {
      SDL_Point p{e.button.x, e.button.y};
      for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_Rect rect = buttonAt(static_cast<int>(i));
        if (SDL_PointInRect(&p, &rect)) answer = buttons[i];
      }
    }
  }
  // The renderer may be null when it could not be made; the box then still waits for input,
  // undrawn.
  if (r) SDL_DestroyRenderer(r);
  SDL_DestroyWindow(win);
  return *answer;
}

}  // namespace

BoxAnswer SdlPrompts::messageBox(const BoxRequest& box) {
  BoxAnswer answer;
  // A preset answer skips the box entirely; the answer is logged either way.
  if (std::optional<BoxAnswer> preset = preset_.take(box)) {
    answer = *preset;
  } else {
    // The box is answered with the mouse: the system cursor shows while it waits, whatever
    // the game did with it (a cursor sprite hides it over the picture).
    const int shown = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_ENABLE);
    answer = drawnBox(box);
    // The cursor's earlier visibility, read with SDL_QUERY, is restored whatever the box answered.
    SDL_ShowCursor(shown);
  }
  preset_.log(box, answer);
  return answer;
}

FileDialogAnswer SdlPrompts::fileDialog(const FileDialogRequest& request) {
  FileDialogAnswer answer;
  // As for message boxes, a preset answer replaces the chooser and both paths are logged.
  if (std::optional<FileDialogAnswer> preset = preset_.takeFile()) {
    answer = *preset;
  } else {
    const int shown = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_ENABLE);
    answer = runDesktopFileChooser(request);
    SDL_ShowCursor(shown);
  }
  preset_.logFileDialog(request, answer);
  return answer;
}

}  // namespace orv
