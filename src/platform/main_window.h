#pragma once
// The engine's one top-level window. Texts are UTF-8 here (the shell converts).

#include <cstdint>
#include <string>

namespace orv {

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Creates the window hidden, with a client area of the given size; false on failure.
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
  // Fills the client area black (until the display surface presents pictures).
  virtual void clear() = 0;
};

}  // namespace orv
