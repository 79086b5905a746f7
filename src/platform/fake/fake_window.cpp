/*
 * Fake window-system pieces for tests: a locked message queue that also tracks held keys and mouse
 * buttons, and a main window that only remembers its title, size and placement. It also has a
 * process launcher that either forwards to the host or only records listed programs, and an
 * overlay that copies a presented picture into plain pixel values. take updates the held set from
 * each message it hands out. keyHeld therefore follows what the engine has already taken, not what
 * is still queued.
 */
#include "platform/fake/fake_window.h"

#include <cstring>

namespace orv {

bool FakeEventSource::take(WindowMessage& out) {
  std::lock_guard<std::mutex> hold(lock_);
  if (queue_.empty()) return false;
  out = std::move(queue_.front());
  queue_.pop_front();
  // The hardware follows the messages the engine sees.
  auto button = [&](int code, bool down) {
    if (down)
      held_.insert(code);
    else
      held_.erase(code);
  };
  switch (out.message) {
    case kWmKeyDown: button(static_cast<int>(out.wParam), true); break;
    case kWmKeyUp: button(static_cast<int>(out.wParam), false); break;
    case kWmLButtonDown: button(1, true); break;
    case kWmLButtonUp: button(1, false); break;
    case kWmRButtonDown: button(2, true); break;
    case kWmRButtonUp: button(2, false); break;
    case kWmMButtonDown: button(4, true); break;
    case kWmMButtonUp: button(4, false); break;
    default: break;
  }
  return true;
}

void FakeEventSource::post(const WindowMessage& message) {
  std::lock_guard<std::mutex> hold(lock_);
  queue_.push_back(message);
}

bool FakeEventSource::keyHeld(int code) {
  std::lock_guard<std::mutex> hold(lock_);
  return held_.count(code) != 0;
}

void FakeEventSource::setHeld(int code, bool held) {
  std::lock_guard<std::mutex> hold(lock_);
  if (held)
    held_.insert(code);
  else
    held_.erase(code);
}

size_t FakeEventSource::queued() {
  std::lock_guard<std::mutex> hold(lock_);
  return queue_.size();
}

bool FakeMainWindow::create(const std::string& title, int clientWidth, int clientHeight) {
  if (failCreate_) return false;
  exists_ = true;
  // A newly created window has no position until place is called.
  placed_.reset();
  title_ = title;
  width_ = clientWidth;
  height_ = clientHeight;
  return true;
}

void FakeMainWindow::place(int32_t x, int32_t y) {
  if (!exists_) return;
  // The requested position is adjusted by reachableWindowPosition against the fake displays before
  // it is stored.
  placed_ = reachableWindowPosition(x, y, width_, height_, displays_);
}

bool FakeMainWindow::position(int32_t& x, int32_t& y) const {
  if (!exists_ || !placed_) return false;
  x = placed_->first;
  y = placed_->second;
  return true;
}

void FakeMainWindow::cursorPosition(int32_t& x, int32_t& y) {
  // Without a window, the cursor reads as 0,0.
  x = exists_ ? x_ : 0;
  y = exists_ ? y_ : 0;
}

namespace {

class FinishedProcess : public RunningProcess {
 public:
  // Ignores the timeout, since this process counts as already ended.
  bool waitEnded(uint32_t) override { return true; }
};

}  // namespace

std::unique_ptr<RunningProcess> FakeProcessLauncher::start(const std::filesystem::path& program,
                                                           const std::vector<std::string>& args) {
  if (host) {
    std::unique_ptr<RunningProcess> p = host->start(program, args);
    // Only a host start that succeeded is recorded.
    if (p) started.push_back(program);
    return p;
  }
  // Without a host launcher, only programs listed in startable succeed.
  if (!startable.count(program)) return nullptr;
  started.push_back(program);
  return std::make_unique<FinishedProcess>();
}

void FakeMainWindow::showOverlay(const PresentedPicture* picture, int32_t x, int32_t y) {
  overlay_.clear();
  // The old overlay is cleared either way. When the picture is missing or not 4 bytes per pixel,
  // the area keeps the position but has zero size.
  overlayArea_ = {x, y, 0, 0};
  if (!picture || !picture->pixels || picture->bytesPerPixel != 4) return;
  overlayArea_ = {x, y, picture->width, picture->height};
  for (int32_t row = 0; row < picture->height; ++row) {
    const uint8_t* s = picture->pixels + static_cast<size_t>(row) * picture->stride;
    for (int32_t i = 0; i < picture->width; ++i) {
      uint32_t c;
      std::memcpy(&c, s + 4 * i, 4);
      // Each pixel is read as a native 32-bit word with its top byte masked off.
      overlay_.push_back(c & 0xFFFFFF);
    }
  }
}

}  // namespace orv
