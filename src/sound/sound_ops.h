#pragma once
// The sound instruction group ($A0) and the effect index instruction of $C0.

namespace orv {

class ScriptThread;

int op_soundVersion(ScriptThread& t);      // 0x00
int op_musicVolume(ScriptThread& t);       // 0x08
int op_effectVolume(ScriptThread& t);      // 0x09
int op_musicLoad(ScriptThread& t);         // 0x10
int op_musicLoadArchive(ScriptThread& t);  // 0x11
int op_musicLoadPair(ScriptThread& t);     // 0x12
int op_musicPlay(ScriptThread& t);         // 0x14
int op_musicStatus(ScriptThread& t);       // 0x15
int op_musicRamp(ScriptThread& t);         // 0x16
int op_musicPan(ScriptThread& t);          // 0x17
int op_musicFadeIn(ScriptThread& t);       // 0x18
int op_musicFadeOut(ScriptThread& t);      // 0x19
int op_effectLoad(ScriptThread& t);        // 0x20
int op_effectLoadFaded(ScriptThread& t);   // 0x21
int op_effectRelease(ScriptThread& t);     // 0x22
int op_effectPlay(ScriptThread& t);        // 0x24
int op_effectStop(ScriptThread& t);        // 0x25
int op_effectFadeOut(ScriptThread& t);     // 0x26
int op_cdUnavailable(ScriptThread& t);     // 0x80, 0x81, 0x84, 0x85, 0x86

int op_effectIndex(ScriptThread& t);  // $C0 0xF0

}  // namespace orv
