// Drives the input instructions, sprites, click regions and the per-frame input steps with
// arbitrary operands, pointer moves, key presses and clock jumps, in any order.

#include "input/input_ops.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "display/cursor_sprite.h"
#include "display/display_manager.h"
#include "display/display_ops.h"
#include "engine/engine.h"
#include "graphics/surface_ops.h"
#include "platform/fake/fake_backend.h"
#include "platform/fake/fake_window.h"
#include "script/errors.h"
#include "script/script_thread.h"

namespace {

// Built once per process on first call; mkdtemp fills in the XXXXXX of the template in place to
// make a new directory, and if that fails the whole process aborts.
const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "orvfuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    return std::filesystem::path(templ);
  }();
  return folder;
}

using Op = int (*)(orv::ScriptThread&);
// The selector byte picks an entry modulo the table size, so every byte below 0xC0 reaches one of
// these 30 instructions.
constexpr Op kOps[] = {
    &orv::op_cursorPos,         &orv::op_localTime,        &orv::op_restoreOnActivation,
    &orv::op_windowActive,      &orv::op_inputEnable,      &orv::op_keyHeld,
    &orv::op_keyListPresses,    &orv::op_inputActivity,    &orv::op_skipAllow,
    &orv::op_skipForce,         &orv::op_skipLatch,        &orv::op_skipHeld,
    &orv::op_layerPush,         &orv::op_layerPop,         &orv::op_actionMask,
    &orv::op_setActionKeys,     &orv::op_maskPresses,      &orv::op_layerKey,
    &orv::op_rightButtonMode,   &orv::op_cursorMove,       &orv::op_cursorSprite,
    &orv::op_createSprite,      &orv::op_deleteSprite,     &orv::op_spritePicture,
    &orv::op_showSprite,        &orv::op_addClickRegion,   &orv::op_removeClickRegion,
    &orv::op_clearClickRegions, &orv::op_clickRegionState, &orv::op_moveTo,
};

// Byte cursor over the input; once it runs out, byte() keeps returning 0, so no caller reads past
// the end.
struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t byte() {
    if (!left) return 0;
    --left;
    return *p++;
  }
  // Mostly small values and the handles and addresses that mean something, sometimes any.
  uint32_t value() {
    // The low three bits pick the shape. Case 0 builds a big-endian word from four more bytes.
    // Case 1 gives one of the handles 0x80000000..0x80000003. Case 2 gives a key-list address from
    // 0x100 to 0x13C in steps of 4. Case 3 gives 0 or a negative number down to -255. The other
    // five of eight choices give a plain byte.
    switch (byte() & 7) {
      case 0: {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
      }
      case 1: return 0x80000000u + (byte() & 3);  // sprite handles
      case 2: return 0x100u + (byte() & 0x3C);    // the key lists below
      case 3: return static_cast<uint32_t>(-static_cast<int32_t>(byte()));
      default: return byte();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::FakeBackend backend;
  orv::FakeMainWindow window;
  window.create("fuzz", 320, 240);
  orv::Engine engine(backend.platform());
  engine.dataFolder = scratchFolder();
  engine.surface.setWindow(&window);
  engine.surface.setScreenMode(0, 1, false);
  engine.bitmaps.create(0, 16, 16, 1);
  engine.shell.active = true;
  orv::ScriptThread& t = engine.threads.create(256, 64, 256);
  // Example: i = 0 stores 13 at 0x100 and i = 4 stores 0 at 0x110, so a zero word follows every
  // four codes.
  for (uint32_t i = 0; i < 16; ++i) {  // key lists of small codes at 0x100..0x13F
    const uint32_t code = i % 5 == 4 ? 0 : 13 + i;
    std::memcpy(engine.memory.area() + 0x100 + 4 * i, &code, 4);
  }
  Reader in{data, size};
  // Each round takes one selector byte. Below 0xC0 runs an instruction, 0xC0..0xCF moves the
  // pointer, 0xD0..0xDF presses a key (odd) or releases one (even), and 0xE0 and up runs a frame.
  while (in.left) {
    const uint8_t what = in.byte();
    if (what < 0xC0) {
      const Op op = kOps[what % std::size(kOps)];
      // Thirteen operands are pushed before every instruction, whatever it uses; a script abort is
      // caught so the next byte still runs.
      for (int i = 0; i < 13; ++i) t.push(in.value());
      try {
        op(t);
      } catch (const orv::ScriptAbort&) {
      }
    } else if (what < 0xD0) {
      // Signed bytes scaled by 3 and 2 put the pointer between -384..381 and -256..254, past every
      // edge of the 320×240 window.
      window.setCursor(static_cast<int8_t>(in.byte()) * 3, static_cast<int8_t>(in.byte()) * 2);
    } else if (what < 0xE0) {
      const int code = in.byte();
      if (what & 1)
        engine.shell.keys.press(code, backend.clock.nowMs());
      else
        engine.shell.keys.release(code);
    } else {
      // A frame: the input steps in the main loop's order.
      backend.clock.advance(what == 0xFF ? 0x7FFFFFFFu : in.byte() * 7u);
      // The clock has just jumped: 0xFF moves it 0x7FFFFFFF ms and other frame bytes move it at
      // most 255 × 7 = 1785 ms.
      engine.display->updateClickRegions();
      engine.input.cursorMoveStep();
      orv::cursorSpriteStep(engine);
      engine.input.actionMask(1, 1);
    }
  }
  return 0;
}
