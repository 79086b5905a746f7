#pragma once
// Handlers of the display surface: presentation and capture ($90) and the display mode ($80).
// Operands are popped in reverse of the order the script pushes them.

namespace orv {

class ScriptThread;

int op_requestRefresh(ScriptThread& t);   // $90 00
int op_presentation(ScriptThread& t);     // $90 01
int op_frameRate(ScriptThread& t);        // $90 02
int op_captureScreen(ScriptThread& t);    // $90 04
int op_captureLayers(ScriptThread& t);    // $90 05
int op_fullComposition(ScriptThread& t);  // $90 08
int op_priorityFloor(ScriptThread& t);    // $90 09

int op_setScreenMode(ScriptThread& t);    // $80 60
int op_fullScreenState(ScriptThread& t);  // $80 61
int op_screenModeKeys(ScriptThread& t);   // $80 62

}  // namespace orv
