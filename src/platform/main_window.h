#pragma once
// The engine's one top-level window. Texts are UTF-8 here (the shell converts).

#include <cstdint>
#include <string>

namespace orv {

// The screen picture as the engine composed it: rows top to bottom, 16-bit X1R5G5B5 or 32-bit
// X8R8G8B8 pixels. The window never keeps the pointer beyond the call.
struct PresentedPicture {
  const uint8_t* pixels = nullptr;
  int32_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 4;
};

// A part of the picture in picture pixels, clipped by the caller to the picture.
struct PresentedArea {
  int32_t x, y, width, height;
};

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Creates the window hidden, with a client area of the given size, centred on its display;
  // false on failure.
  virtual bool create(const std::string& title, int clientWidth, int clientHeight) = 0;
  virtual void destroy() = 0;
  virtual bool exists() const = 0;
  virtual void show(bool visible) = 0;
  // Brings the window to the top and gives it the focus.
  virtual void raise() = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setCursorVisible(bool visible) = 0;
  // The cursor in client coordinates; (0, 0) without a window.
  virtual void cursorPosition(int32_t& x, int32_t& y) = 0;
  // Puts the cursor at a client position (the engine's automatic cursor moves).
  virtual void moveCursor(int32_t /*x*/, int32_t /*y*/) {}
  // The picture the window shows, in picture pixels (what mouse positions are measured in).
  virtual int pictureWidth() const = 0;
  virtual int pictureHeight() const = 0;
  virtual bool minimised() const { return false; }
  virtual void minimise() {}
  // The cursor of a shape slot: 0 the arrow, 1 the game's own (a pointing hand); 2 to 4 are
  // empty slots, which leave the cursor as it is.
  virtual void setCursorShape(int /*shape*/) {}
  // Whether files dropped on the window reach the engine as drop messages.
  virtual void acceptDrops(bool /*on*/) {}
  // The window has the keyboard focus (asked once after it is first shown).
  virtual bool hasFocus() const { return true; }
  // Fills the client area black (until the display surface presents pictures).
  virtual void clear() = 0;
  // Shows the picture: the whole of it when count is 0, else only the areas listed (the rest
  // of the window keeps what it showed). A window of another size scales the picture.
  virtual void present(const PresentedPicture& /*picture*/, const PresentedArea* /*areas*/,
                       int /*count*/) {}
  // Draws a picture of the screen's pixel size 1:1 with its top-left corner at (x, y) of the
  // picture the window shows, over it, cut to that picture; the rest keeps what it showed.
  virtual void showImage(const PresentedPicture& /*picture*/, int32_t /*x*/, int32_t /*y*/) {}
  // A picture kept above everything presented (the text-entry field), at (x, y) of the
  // picture; null removes it.
  virtual void showOverlay(const PresentedPicture* /*picture*/, int32_t /*x*/, int32_t /*y*/) {}
  // Typed text and input-method composition are wanted (for the field at `area`) or not.
  virtual void textInput(bool /*on*/, const PresentedArea& /*area*/) {}
  // Places a window that is not full screen in the middle of its display, keeping its size.
  virtual void centre() {}
  // Moves the window's top-left corner to (x, y) on the desktop, or as near as keeps it within
  // the player's reach on the displays there are (see reachableWindowPosition).
  virtual void place(int32_t /*x*/, int32_t /*y*/) {}
  // Where the top-left corner of a window that is not full screen is on the desktop; false
  // when that is not known (no window, full screen, or a desktop that does not tell).
  virtual bool position(int32_t& /*x*/, int32_t& /*y*/) const { return false; }
  // Windowed or full screen for a picture of this size; false when the display cannot do it.
  virtual bool setDisplayMode(int /*width*/, int /*height*/, bool /*fullScreen*/) { return true; }
};

}  // namespace orv
