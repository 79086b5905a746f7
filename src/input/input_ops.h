#pragma once
// Handlers of the system group's input instructions: the cursor, the date, the window flags,
// key reads, the skip key, input layers, standard keys and the automatic cursor move.

namespace orv {

class ScriptThread;

int op_cursorPos(ScriptThread& t);            // 0x08
int op_localTime(ScriptThread& t);            // 0x0C
int op_restoreOnActivation(ScriptThread& t);  // 0x0E
int op_windowActive(ScriptThread& t);         // 0x0F
int op_inputEnable(ScriptThread& t);          // 0x10
int op_keyHeld(ScriptThread& t);              // 0x11
int op_keyListPresses(ScriptThread& t);       // 0x12
int op_inputActivity(ScriptThread& t);        // 0x13
int op_skipAllow(ScriptThread& t);            // 0x14
int op_skipForce(ScriptThread& t);            // 0x15
int op_skipLatch(ScriptThread& t);            // 0x16
int op_skipHeld(ScriptThread& t);             // 0x17
int op_layerPush(ScriptThread& t);            // 0x18
int op_layerPop(ScriptThread& t);             // 0x19
int op_actionMask(ScriptThread& t);           // 0x1A
int op_setActionKeys(ScriptThread& t);        // 0x1B
int op_maskPresses(ScriptThread& t);          // 0x1C
int op_layerKey(ScriptThread& t);             // 0x1D
int op_rightButtonMode(ScriptThread& t);      // 0x1E
int op_cursorMove(ScriptThread& t);           // 0x1F

}  // namespace orv
