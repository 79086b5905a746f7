// Prints arbitrary byte strings into a message window through the printing controls, with
// arbitrary window sizes, areas, fonts, line spacing, scroll and fade steps, delays, key-wait
// settings, clock jumps, clicks and script messages, polling until the control ends.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "platform/fake/fake_backend.h"
#include "platform/fake/fake_window.h"
#include "script/errors.h"
#include "script/script_thread.h"
#include "text/text_ops.h"
#include "text/text_system.h"
#include "text/window_ops.h"

namespace {

// Error logs go to a scratch folder, not the working directory.
const std::filesystem::path& scratchFolder() {
  // Made once; mkdtemp creates a unique directory from the template, and a failure aborts the
  // process.
  static const std::filesystem::path folder = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "orvfuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    return std::filesystem::path(templ);
  }();
  return folder;
}

// One shared setup: a 320×240 window, font notes discarded, and bitmap 7 as an 8×8 picture filled
// with 0xFFFFFF.
struct World {
  orv::FakeBackend backend;
  orv::FakeMainWindow window;
  orv::Engine engine{backend.platform()};
  World() {
    window.create("fuzz", 320, 240);
    engine.dataFolder = scratchFolder();
    engine.surface.setWindow(&window);
    engine.surface.setScreenMode(0, 1, false);
    engine.shell.active = true;
    engine.text->fonts().setNoteSink([](const std::string&) {});
    engine.text->windows.display = true;
    engine.bitmaps.create(7, 8, 8, orv::kModeA8R8G8B8);
    engine.bitmaps.fill(7, 0xFFFFFF);
  }
};

// Never deleted, so engine state carries over between inputs. Each input therefore deletes its
// window and all threads at the end.
World& world() {
  static World* w = new World;
  return *w;
}

// Returns 0 once the input is used up.
struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t byte() {
    if (!left) return 0;
    --left;
    return *p++;
  }
};

// Pushes the operands in the order given, cut to 32 bits so negative values wrap. Returns false
// when the instruction raises a script abort.
bool call(orv::ScriptThread& t, int (*op)(orv::ScriptThread&), std::initializer_list<int64_t> a) {
  for (int64_t v : a) t.push(static_cast<uint32_t>(v));
  try {
    op(t);
    return true;
  } catch (const orv::ScriptAbort&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs shorter than 16 bytes are ignored.
  if (size < 16) return 0;
  World& w = world();
  orv::Engine& e = w.engine;
  // The 0x4000-byte stack area holds the frame list at 0x100 and the text from 0x400 up to 0x3400,
  // plus its zero byte.
  orv::ScriptThread& t = e.threads.create(256, 64, 0x4000);
  Reader in{data, size};
  // The window is 1..511 wide (always odd) and 1..256 high.
  const int32_t width = 1 + in.byte() * 2, height = 1 + in.byte();
  uint32_t win = 0;
  // When creation succeeds, the new window's handle is left on the stack for the pop.
  if (call(t, &orv::op_createWindow, {width, height})) {
    win = t.pop();
    call(t, &orv::op_showMessageWindow, {win, 1});
    // Braced lists are evaluated left to right, so each in.byte() takes the next input byte in the
    // order written.
    call(t, &orv::op_windowFont,
         {win, in.byte() & 1, 4 + in.byte() % 40, 25 + in.byte() % 176, in.byte() & 1,
          in.byte() & 1, in.byte() & 1});
    call(t, &orv::op_windowArea,
         {win, in.byte() % 16, in.byte() % 16, 1 + in.byte(), 1 + in.byte()});
    call(t, &orv::op_windowLineSpacing, {win, in.byte() * 4});
    call(t, &orv::op_printScroll, {1 + in.byte() % 8, in.byte() % 20});
    call(t, &orv::op_printFade, {1 + in.byte() % 8, in.byte() % 20});
    call(t, &orv::op_printDelay, {in.byte() % 30});
    call(t, &orv::op_printAutoAdvance, {in.byte() & 1, in.byte() * 3});
    call(t, &orv::op_keyWaitPosition, {in.byte() & 1, in.byte(), in.byte()});
    call(t, &orv::op_shadowSwitch, {in.byte() & 1});
    // Three words go to stack offset 0x100 and are passed as 0x10000100; the prints below pass
    // 0x10000400 for the text at offset 0x400 in the same way.
    const uint32_t frames[3] = {7, 0xFFFFFFFFu, 7};
    std::memcpy(t.stackArea() + 0x100, frames, sizeof frames);
    call(t, &orv::op_keyWaitFrames, {in.byte() % 4, 0x10000100});
    // The text: the rest of the input up to a zero, in the stack area.
    const size_t n = std::min<size_t>(in.left, 0x3000);
    std::memcpy(t.stackArea() + 0x400, in.p, n);
    t.stackArea()[0x400 + n] = 0;
    // Only half of the copied bytes are used up, so the text's second half also supplies the mode
    // byte and the poll bytes. Example: with 100 bytes left, all 100 are printed and reading
    // resumes at text byte 50.
    in.p += n / 2;
    in.left -= n / 2;
    const uint8_t how = in.byte();
    bool started;
    // how % 3 picks one of the three print instructions; bits 8 and 16 (and 32 and 64 for the
    // layout print) become flag operands.
    if (how % 3 == 0)
      started = call(t, &orv::op_windowPrint, {win, 0x10000400, 0xFFFFFF, how & 8, how & 16, 0});
    else if (how % 3 == 1)
      started = call(t, &orv::op_windowLayoutPrint,
                     {win, 0x10000400, 0xFFFFFF, how & 8, how & 16, 0, 1, how & 32, how & 64, 0});
    else
      started = call(t, &orv::op_windowPrintNow, {win, 0x10000400, 0xFFFFFF, how & 8, how & 16});
    // At most 2000 polls while the thread waits. A byte below 0x20 presses key 1, 0x20 queues
    // event 258, and 0x21 deletes the window mid-print. Every byte advances the clock by its value
    // in ms, and 0xFF by 100000 ms. A nonzero pollWait ends the loop.
    for (int poll = 0; started && t.waiting() && poll < 2000; ++poll) {
      const uint8_t what = in.byte();
      if (what < 0x20) e.shell.keys.press(0x01, w.backend.clock.nowMs());
      if (what == 0x20) t.wait()->queueEvent(258, 0, 0);
      if (what == 0x21) call(t, &orv::op_deleteWindow, {win});
      w.backend.clock.advance(what == 0xFF ? 100000 : what);
      if (t.pollWait() != 0) break;
    }
  }
  // Runs even when the window was deleted while polling; call catches any abort from the second
  // delete.
  if (win) call(t, &orv::op_deleteWindow, {win});
  // Removing the threads stops them piling up in the shared engine from input to input.
  e.threads.removeAll();
  return 0;
}
