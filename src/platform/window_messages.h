#pragma once
// Window messages as the engine's window procedure and scripts number and pack them: key codes
// are virtual-key codes, mouse positions are client coordinates packed as (y << 16) | x, the
// wheel delta is a signed multiple of 120 in the high word of wParam.

#include <cstdint>
#include <string>

namespace orv {

struct WindowMessage {
  uint32_t message = 0;
  uint32_t wParam = 0;
  uint32_t lParam = 0;
  uint32_t time = 0;     // now_ms when it was queued
  int32_t x = 0, y = 0;  // cursor position (client) when it was queued
  std::string text;      // a dropped file's path or a handed-over path (UTF-8 host text)
};

enum : uint32_t {
  kWmCreate = 0x0001,
  kWmDestroy = 0x0002,
  kWmSize = 0x0005,
  kWmActivate = 0x0006,
  kWmPaint = 0x000F,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmSetCursor = 0x0020,
  kWmMouseActivate = 0x0021,
  kWmDisplayChange = 0x007E,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmSysKeyDown = 0x0104,
  kWmSysKeyUp = 0x0105,
  kWmSysChar = 0x0106,
  kWmMenuChar = 0x0120,
  kWmCtlColorEdit = 0x0133,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  kWmRButtonDown = 0x0204,
  kWmRButtonUp = 0x0205,
  kWmMButtonDown = 0x0207,
  kWmMButtonUp = 0x0208,
  kWmMouseWheel = 0x020A,
  kWmXButtonDown = 0x020B,
  kWmXButtonUp = 0x020C,
  kWmDropFiles = 0x0233,
  kMmMciNotify = 0x03B9,
  kWmMovieEvent = 0x8000,
  kWmHandOver = 0x9000,
  // Text typed into the window (UTF-8 in text), and an input method's composition in progress
  // (UTF-8, empty when it ends): they reach the text-entry field only.
  kWmTextInput = 0x9001,
  kWmTextEditing = 0x9002,
};

// Virtual-key codes the shell itself looks at.
enum : uint32_t {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkF4 = 0x73,
};

constexpr uint32_t packPoint(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF);
}

}  // namespace orv
