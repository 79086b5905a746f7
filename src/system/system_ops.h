#pragma once
// Handlers of the system group's own members: random numbers and the clock, the main window,
// engine events, procedures, keyed tables and string lists, the message history, external
// programs, the file dialog, the game title and the installer. Operands are popped top first;
// texts are addresses of zero-terminated strings.

namespace orv {

class ScriptThread;

int op_srand(ScriptThread& t);            // 0x00 seed
int op_rand(ScriptThread& t);             // 0x01 -> 0..32767
int op_randmod(ScriptThread& t);          // 0x02 n -> value
int op_clock(ScriptThread& t);            // 0x04 -> ms
int op_fileDialog(ScriptThread& t);       // 0x3B flags, folder, title, ext, name, dest -> 0/-1/4
int op_showWindow(ScriptThread& t);       // 0x64 flag
int op_minimise(ScriptThread& t);         // 0x65
int op_setTitle(ScriptThread& t);         // 0x66 text
int op_cursorShape(ScriptThread& t);      // 0x67 shape
int op_closeDirectly(ScriptThread& t);    // 0x68 flag
int op_requestClose(ScriptThread& t);     // 0x69
int op_acceptDrops(ScriptThread& t);      // 0x6C flag
int op_droppedFile(ScriptThread& t);      // 0x6D dest -> 1 or 0
int op_historyReset(ScriptThread& t);     // 0x90 maximum
int op_historyCount(ScriptThread& t);     // 0x91 -> count
int op_historyAdd(ScriptThread& t);       // 0x94 message, name, file, archive, v7..v0, kind
int op_historyRead(ScriptThread& t);      // 0x95 index, dest -> 1
int op_historyAddLong(ScriptThread& t);   // 0x96 record
int op_historyReadLong(ScriptThread& t);  // 0x97 index, dest -> 1
int op_takeEvent(ScriptThread& t);        // 0xA0 dest -> 1 or 0
int op_postEvent(ScriptThread& t);        // 0xA1 value 2, value 1
int op_procSetActive(ScriptThread& t);    // 0xA8 value, id -> 1 or 0
int op_procGetActive(ScriptThread& t);    // 0xA9 dest, id -> 1 or 0
int op_procPost(ScriptThread& t);         // 0xAC words, count, id -> 1 or 0
int op_tableCreate(ScriptThread& t);      // 0xD0 record size, id dest -> result
int op_tableDelete(ScriptThread& t);      // 0xD1 id -> result
int op_tableStore(ScriptThread& t);       // 0xD2 data, key, id -> result
int op_tableErase(ScriptThread& t);       // 0xD3 key, id -> result
int op_tableFind(ScriptThread& t);        // 0xD4 index, key or null, id, dest -> result
int op_listsClear(ScriptThread& t);       // 0xD8
int op_listCount(ScriptThread& t);        // 0xD9 key -> count
int op_listAppend(ScriptThread& t);       // 0xDC text, key
int op_listGet(ScriptThread& t);          // 0xDD index, key, dest -> result
int op_runProgram(ScriptThread& t);       // 0xE0 hide, notice, program, folder -> 1 or 0
int op_programAtExit(ScriptThread& t);    // 0xE1 notice, program, folder (quit)
int op_runUninstaller(ScriptThread& t);   // 0xE2 notice, program, folder -> 1 or 0
int op_openWithDesktop(ScriptThread& t);  // 0xE3 path -> 1 or 0
int op_gameTitle(ScriptThread& t);        // 0xE8 dest
int op_installer(ScriptThread& t);        // 0xF0-0xFE: not available

}  // namespace orv
