// The extension instruction groups (escapes 0xB0 and 0xC0), one row per sub-opcode.

#include "display/cursor_sprite.h"
#include "effects/vibration.h"
#include "script/instruction_set.h"
#include "shell/text_entry_view.h"
#include "sound/sound_ops.h"

namespace orv {

namespace {

// The 0xB0 group: each row pairs a sub-opcode with its handler and mnemonic, and the third field
// is empty in every row. The failure text, for an undefined extension instruction, shows the
// escape and a two-digit hexadecimal field.
constinit const InstructionGroup kExtension =
    makeGroup(0xB0, "ext", "未定義の拡張命令 $B0%02X を検出しました", &undefinedInstruction<0xB0>,
              {
                  {0x04, {&op_cursorSprite, "cursorsprite", ""}},
                  {0x08, {&op_vibrate, "vibrate", ""}},
                  {0x20, {&op_textEntryPlace, "entryplace", ""}},
                  {0x24, {&op_textEntryShow, "entryshow", ""}},
                  {0x26, {&op_textEntryInitial, "entryinitial", ""}},
                  {0x27, {&op_textEntryGet, "entryget", ""}},
              });

// The 0xC0 group holds a single row, sub-opcode 0xF0.
constinit const InstructionGroup kParticle =
    makeGroup(0xC0, "ptc", "未定義の拡張命令 $C0%02X を検出しました", &undefinedInstruction<0xC0>,
              {
                  {0xF0, {&op_effectIndex, "seindex", ""}},
              });

}  // namespace

// Both tables are constinit with static storage, so the references stay valid for the whole
// program.
const InstructionGroup& extensionGroup() { return kExtension; }
const InstructionGroup& particleGroup() { return kParticle; }

}  // namespace orv
