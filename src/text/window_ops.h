#pragma once
// Handlers of the message-window instructions ($90 and $91) and the settings all windows
// share. Operands are popped in reverse of the order the script pushes them.

namespace orv {

class ScriptThread;

int op_windowDisplay(ScriptThread& t);        // $90 0C
int op_createWindow(ScriptThread& t);         // $90 80
int op_deleteWindow(ScriptThread& t);         // $90 81
int op_showMessageWindow(ScriptThread& t);    // $90 84
int op_placeWindow(ScriptThread& t);          // $90 85
int op_windowBack(ScriptThread& t);           // $90 86
int op_windowFont(ScriptThread& t);           // $90 87
int op_windowArea(ScriptThread& t);           // $90 88
int op_windowLineSpacing(ScriptThread& t);    // $90 8A
int op_windowIconsOnText(ScriptThread& t);    // $90 8B
int op_windowBackVisible(ScriptThread& t);    // $90 8C
int op_windowDrawBack(ScriptThread& t);       // $90 8D
int op_windowPrint(ScriptThread& t);          // $90 90
int op_printDelay(ScriptThread& t);           // $90 94
int op_printScroll(ScriptThread& t);          // $90 95
int op_printFade(ScriptThread& t);            // $90 96
int op_printAutoAdvance(ScriptThread& t);     // $90 97
int op_keyWaitFrames(ScriptThread& t);        // $90 98
int op_keyWaitInterval(ScriptThread& t);      // $90 99
int op_keyWaitPosition(ScriptThread& t);      // $90 9A
int op_minPageTime(ScriptThread& t);          // $90 9B
int op_skipToEnd(ScriptThread& t);            // $90 9F
int op_textMenu(ScriptThread& t);             // $90 A0
int op_drawMenuItems(ScriptThread& t);        // $90 A1
int op_cursorMenu(ScriptThread& t);           // $90 A2
int op_cursorMenuBlink(ScriptThread& t);      // $90 A3
int op_menuHighlight(ScriptThread& t);        // $90 A4
int op_menuBlinkInterval(ScriptThread& t);    // $90 A5
int op_menuCursorKeys(ScriptThread& t);       // $90 A6
int op_windowItemColours(ScriptThread& t);    // $90 A7
int op_inputWhenActive(ScriptThread& t);      // $90 AF
int op_iconMenu(ScriptThread& t);             // $90 B0
int op_iconMenuOverlays(ScriptThread& t);     // $90 B1
int op_drawIcons(ScriptThread& t);            // $90 B4
int op_drawIconsOverlays(ScriptThread& t);    // $90 B5
int op_windowTextVisible(ScriptThread& t);    // $91 8C
int op_windowDrawText(ScriptThread& t);       // $91 8D
int op_windowClearText(ScriptThread& t);      // $91 8E
int op_windowPen(ScriptThread& t);            // $91 8F
int op_windowLayoutPrint(ScriptThread& t);    // $91 90
int op_windowPrintNow(ScriptThread& t);       // $91 91
int op_windowLayoutPrintNd(ScriptThread& t);  // $91 92
int op_windowPrintNowNd(ScriptThread& t);     // $91 93

}  // namespace orv
