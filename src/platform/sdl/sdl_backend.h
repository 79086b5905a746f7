#pragma once
// The production backend on SDL2: the main window with its input translated to window messages
// (gamepads through GamepadMapper, as the keys and mouse buttons they stand for, the right
// stick moving the pointer), and the engine's own message boxes drawn in a window of their own.
//
// The boxes show their title in the window's caption, print their text on the terminal and
// offer their buttons as coloured bars answered by mouse or keyboard (Enter: default, Escape:
// cancel or no, Y/N/O/C/R/A/I: the button of that initial); the text itself is drawn once the
// engine renders fonts.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_source.h"
#include "platform/gamepad_map.h"
#include "platform/main_window.h"
#include "platform/sdl/sdl_display_settings.h"
#include "platform/user_prompts.h"

struct SDL_Window;
struct SDL_Cursor;
struct _SDL_GameController;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
union SDL_Event;

namespace orv {

class SdlWindow : public MainWindow, public EventSource {
 public:
  SdlWindow();
  ~SdlWindow() override;
  // Initialises SDL's video; false (with the reason in *why) when no display can be had.
  // Gamepads come along when the game controller subsystem starts, else there are none.
  bool init(std::string* why);

  // MainWindow
  bool create(const std::string& title, int clientWidth, int clientHeight) override;
  void destroy() override;
  bool exists() const override { return window_ != nullptr; }
  void show(bool visible) override;
  void raise() override;
  void setTitle(const std::string& title) override;
  void setCursorVisible(bool visible) override;
  void cursorPosition(int32_t& x, int32_t& y) override;
  void moveCursor(int32_t x, int32_t y) override;
  bool minimised() const override;
  void minimise() override;
  // Slot 0 the system arrow, slot 1 the system hand; other slots keep the cursor.
  void setCursorShape(int shape) override;
  void acceptDrops(bool on) override { acceptDrops_ = on; }
  bool hasFocus() const override;
  void clear() override;
  // The picture goes to a streaming texture, updated only in the areas given, and is drawn
  // scaled to the window as the display settings say.
  void present(const PresentedPicture& picture, const PresentedArea* areas, int count) override;
  void showImage(const PresentedPicture& picture, int32_t x, int32_t y) override;
  // The overlay is a texture of its own drawn over the picture at every render.
  void showOverlay(const PresentedPicture* picture, int32_t x, int32_t y) override;
  // SDL's text input (with the desktop's input method) runs only while asked for.
  void textInput(bool on, const PresentedArea& area) override;
  void centre() override;
  // Kept on the displays SDL reports (the client area's corner: SDL places that, not the
  // frame's).
  void place(int32_t x, int32_t y) override;
  bool position(int32_t& x, int32_t& y) const override;
  bool setDisplayMode(int width, int height, bool fullScreen) override;

  // Set before create.
  void setDisplaySettings(const SdlDisplaySettings& settings) { settings_ = settings; }
  // The picture the window shows, in picture pixels.
  int pictureWidth() const override { return pictureWidth_; }
  int pictureHeight() const override { return pictureHeight_; }
  // What the window shows now, as 0x00RRGGBB pixels of its drawable (for tests).
  bool readBack(std::vector<uint32_t>& out, int& width, int& height);
  // True once for each press of the screenshot key (Print Screen).
  bool takeScreenshotRequest() {
    const bool r = screenshotRequested_;
    screenshotRequested_ = false;
    return r;
  }

  // EventSource
  bool take(WindowMessage& out) override;
  void post(const WindowMessage& message) override;
  bool keyHeld(int code) override;

 private:
  void translate(const SDL_Event& e);
  void queue(uint32_t message, uint32_t wParam, uint32_t lParam);
  // Opens the pad at a device index unless it is open already.
  void openPad(int deviceIndex);
  void closePads();
  // Queues what the mapper made of a pad change, right-button messages at the cursor.
  void queuePad(const std::vector<PadMessage>& made);
  // Moves the pointer as far as the right sticks took it since the last call, inside the
  // picture, and queues the mouse move.
  void movePadPointer();
  // A texture of this size and depth, made anew (and then blank) when it differs; false when
  // it cannot be had.
  bool ensureTexture(int width, int height, int bytesPerPixel, bool& made);
  // Draws the texture into the window and shows it.
  void render();
  // Where the picture lands in the window's drawable pixels.
  void destination(SDL_Rect& out) const;
  // Window coordinates (as SDL reports them, in points) to picture pixels.
  void toPicture(int wx, int wy, int32_t& x, int32_t& y) const;

  bool initialised_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  uint32_t windowId_ = 0;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  uint32_t textureFormat_ = 0;
  SDL_Texture* overlay_ = nullptr;
  PresentedArea overlayArea_{0, 0, 0, 0};  // in picture pixels
  int pictureWidth_ = 800, pictureHeight_ = 600;
  SdlDisplaySettings settings_;
  bool screenshotRequested_ = false;
  bool acceptDrops_ = false;
  SDL_Cursor* cursors_[2] = {nullptr, nullptr};  // made on first use
  bool altAlone_ = false;                        // Alt went down and no system key came since
  bool wasFullScreen_ = false;
  bool padsStarted_ = false;
  std::map<int32_t, _SDL_GameController*> pads_;  // by joystick instance id
  GamepadMapper padKeys_;
  uint32_t lastPointerMs_ = 0;  // SDL_GetTicks at the last pointer step, 0 before the first
  std::mutex lock_;
  std::deque<WindowMessage> posted_;   // from any thread
  std::deque<WindowMessage> pending_;  // translated input, main thread
};

class SdlPrompts : public UserPrompts {
 public:
  BoxAnswer messageBox(const BoxRequest& box) override;
  // An answer given in advance first; else the desktop's file chooser (platform/posix).
  FileDialogAnswer fileDialog(const FileDialogRequest& request) override;
  // Answers given in advance are used first, without showing a box (as in headless runs).
  bool queueAnswers(const std::string& list) { return preset_.queueAnswers(list); }
  void setLog(std::FILE* log) { preset_.setLog(log); }

 private:
  PresetAnswers preset_;
};

}  // namespace orv
