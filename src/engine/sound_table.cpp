// The sound instruction group (escape 0xA0), one row per sub-opcode.

#include "script/instruction_set.h"
#include "sound/sound_ops.h"

namespace orv {

namespace {

// Sub-opcodes not listed, such as 0x01 or 0x27, go to undefinedInstruction<0xA0>, whose message
// carries the sub-opcode through %02X. The five CD sub-opcodes from 0x80 to 0x86 all share
// op_cdUnavailable and differ only in their names. Constant initialisation builds the table before
// any dynamic initialiser runs.
constinit const InstructionGroup kSound = makeGroup(
    0xA0, "snd", "未定義のサウンド制御命令 $A0%02X を検出しました", &undefinedInstruction<0xA0>,
    {
        {0x00, {&op_soundVersion, "sndversion", ""}},
        {0x08, {&op_musicVolume, "bgmvolume", ""}},
        {0x09, {&op_effectVolume, "sevolume", ""}},
        {0x10, {&op_musicLoad, "bgmload", ""}},
        {0x11, {&op_musicLoadArchive, "bgmloadarc", ""}},
        {0x12, {&op_musicLoadPair, "bgmloadpair", ""}},
        {0x14, {&op_musicPlay, "bgmplay", ""}},
        {0x15, {&op_musicStatus, "bgmstatus", ""}},
        {0x16, {&op_musicRamp, "bgmramp", ""}},
        {0x17, {&op_musicPan, "bgmpan", ""}},
        {0x18, {&op_musicFadeIn, "bgmfadein", ""}},
        {0x19, {&op_musicFadeOut, "bgmfadeout", ""}},
        {0x20, {&op_effectLoad, "seload", ""}},
        {0x21, {&op_effectLoadFaded, "seloadex", ""}},
        {0x22, {&op_effectRelease, "serelease", ""}},
        {0x24, {&op_effectPlay, "seplay", ""}},
        {0x25, {&op_effectStop, "sestop", ""}},
        {0x26, {&op_effectFadeOut, "sefadeout", ""}},
        {0x80, {&op_cdUnavailable, "cdopen", ""}},
        {0x81, {&op_cdUnavailable, "cdclose", ""}},
        {0x84, {&op_cdUnavailable, "cdplay", ""}},
        {0x85, {&op_cdUnavailable, "cdstop", ""}},
        {0x86, {&op_cdUnavailable, "cdmode", ""}},
    });

}  // namespace

// Hands out the one table by reference; it lives for the whole program.
const InstructionGroup& soundGroup() { return kSound; }

}  // namespace orv
