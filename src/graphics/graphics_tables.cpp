// The graphics instruction groups (escapes 0x90, 0x91, 0x92), one row per sub-opcode.

#include "graphics/graphics_ops.h"
#include "script/instruction_set.h"

namespace orv {

namespace {

// Each row pairs a sub-opcode with its handler from graphics_ops.h and a short name. Sub-opcodes
// 01, 02, 04 to 0E and 17 have no row. constinit requires the whole table, including makeGroup, to
// be built during constant initialisation.
constinit const InstructionGroup kGraphics = makeGroup(
    0x90, "gfx", "未定義のグラフィック制御命令 $90%02X を検出しました", &undefinedInstruction<0x90>,
    {
        {0x03, {&op_setPictureCache, "piccache", ""}},
        {0x0F, {&op_setMatte, "matte", ""}},
        {0x10, {&op_loadPicture, "loadpic", ""}},
        {0x11, {&op_createBitmap, "bmpnew", ""}},
        {0x12, {&op_deleteBitmap, "bmpdel", ""}},
        {0x13, {&op_fillBitmap, "bmpfill", ""}},
        {0x14, {&op_bitmapFromData, "bmpdata", ""}},
        {0x15, {&op_readBitmap, "bmpread", ""}},
        {0x16, {&op_bitmapInfo, "bmpinfo", ""}},
        {0x18, {&op_blit, "blit", ""}},
    });

// The $91 and $92 groups have empty row lists. They differ from each other only in escape byte,
// name, message and the undefinedInstruction instance passed.
constinit const InstructionGroup kGraphics2 =
    makeGroup(0x91, "gfx2", "未定義のグラフィック制御命令 $91%02X を検出しました",
              &undefinedInstruction<0x91>, {});

constinit const InstructionGroup kGraphics3 =
    makeGroup(0x92, "gfx3", "未定義のグラフィック制御命令 $92%02X を検出しました",
              &undefinedInstruction<0x92>, {});

}  // namespace

// These return references to namespace-scope constants that live for the whole program, so callers
// may keep them.
const InstructionGroup& graphicsGroup() { return kGraphics; }
const InstructionGroup& graphics2Group() { return kGraphics2; }
const InstructionGroup& graphics3Group() { return kGraphics3; }

}  // namespace orv
