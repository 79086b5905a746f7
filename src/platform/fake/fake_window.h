#pragma once
// The window side of the deterministic backend: a message queue fed by posts and scripted
// input, key states that follow the messages taken, a window that only records what is asked
// of it, and a launcher that records the programs it was asked to start.

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_source.h"
#include "platform/main_window.h"
#include "platform/process_launcher.h"
#include "platform/window_placement.h"

namespace orv {

class FakeEventSource : public EventSource {
 public:
  bool take(WindowMessage& out) override;
  void post(const WindowMessage& message) override;
  bool keyHeld(int code) override;
  // Test set-up: the hardware state of a key, independent of the messages.
  void setHeld(int code, bool held);
  size_t queued();

 private:
  std::mutex lock_;
  std::deque<WindowMessage> queue_;
  std::set<int> held_;
};

class FakeMainWindow : public MainWindow {
 public:
  bool create(const std::string& title, int clientWidth, int clientHeight) override;
  void destroy() override { exists_ = false; }
  bool exists() const override { return exists_; }
  void show(bool visible) override { visible_ = visible; }
  void raise() override { ++raised_; }
  void setTitle(const std::string& title) override { title_ = title; }
  void setCursorVisible(bool visible) override { cursorVisible_ = visible; }
  void cursorPosition(int32_t& x, int32_t& y) override;
  void moveCursor(int32_t x, int32_t y) override { setCursor(x, y); }
  bool hasFocus() const override { return visible_; }
  bool minimised() const override { return minimised_; }
  void minimise() override { minimised_ = true; }
  void setCursorShape(int shape) override { cursorShape_ = shape; }
  void acceptDrops(bool on) override { acceptsDrops_ = on; }
  void clear() override { ++clears_; }
  void present(const PresentedPicture&, const PresentedArea*, int) override { ++presents_; }
  void centre() override { ++centred_; }
  // Placed within the fake displays as the real window would be.
  void place(int32_t x, int32_t y) override;
  bool position(int32_t& x, int32_t& y) const override;
  void showOverlay(const PresentedPicture* picture, int32_t x, int32_t y) override;
  void textInput(bool on, const PresentedArea& area) override {
    textInput_ = on;
    textInputArea_ = area;
  }
  // The client area takes the picture's size, as if shown unscaled.
  bool setDisplayMode(int width, int height, bool) override {
    width_ = width;
    height_ = height;
    ++modeChanges_;
    return true;
  }

  void setCursor(int32_t x, int32_t y) { x_ = x, y_ = y; }
  void failCreate(bool fail) { failCreate_ = fail; }
  const std::string& title() const { return title_; }
  bool visible() const { return visible_; }
  int raised() const { return raised_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int pictureWidth() const override { return width_; }
  int pictureHeight() const override { return height_; }
  void setMinimised(bool minimised) { minimised_ = minimised; }
  // What was asked of the window, counted.
  int clears() const { return clears_; }
  int presents() const { return presents_; }
  int centred() const { return centred_; }
  // The position last placed at; none while the window stays where it was created (centred).
  std::optional<std::pair<int32_t, int32_t>> placed() const { return placed_; }
  // The displays placements keep the window on: one of 1920 x 1080 unless set.
  void setDisplays(std::vector<DisplayArea> displays) { displays_ = std::move(displays); }
  int modeChanges() const { return modeChanges_; }
  int cursorShape() const { return cursorShape_; }
  bool acceptsDrops() const { return acceptsDrops_; }
  // The overlay as last shown: X8R8G8B8 pixels row by row, empty when there is none.
  const std::vector<uint32_t>& overlay() const { return overlay_; }
  PresentedArea overlayArea() const { return overlayArea_; }
  bool textInputOn() const { return textInput_; }
  PresentedArea textInputArea() const { return textInputArea_; }

 private:
  bool exists_ = false, visible_ = false, cursorVisible_ = true, failCreate_ = false;
  bool minimised_ = false;
  std::string title_;
  int width_ = 0, height_ = 0, raised_ = 0, clears_ = 0, presents_ = 0, centred_ = 0;
  int modeChanges_ = 0;
  int cursorShape_ = 0;
  bool acceptsDrops_ = false;
  std::vector<uint32_t> overlay_;
  PresentedArea overlayArea_{0, 0, 0, 0};
  bool textInput_ = false;
  PresentedArea textInputArea_{0, 0, 0, 0};
  int32_t x_ = 0, y_ = 0;
  std::optional<std::pair<int32_t, int32_t>> placed_;
  std::vector<DisplayArea> displays_{{0, 0, 1920, 1080}};
};

class FakeProcessLauncher : public ProcessLauncher {
 public:
  std::unique_ptr<RunningProcess> start(const std::filesystem::path& program,
                                        const std::vector<std::string>& args) override;
  bool lockHeld(const std::string& name) override { return heldLocks_.count(name) != 0; }
  // Records the target and answers openSucceeds; nothing is opened.
  bool open(const std::string& target) override {
    opened.push_back(target);
    return openSucceeds;
  }

  // Programs that "exist"; any other start fails. With a host launcher, starts go to it
  // instead (headless runs start real programs).
  std::set<std::filesystem::path> startable;
  std::set<std::string> heldLocks_;
  std::vector<std::filesystem::path> started;
  std::vector<std::string> opened;
  bool openSucceeds = true;
  std::unique_ptr<ProcessLauncher> host;
};

}  // namespace orv
