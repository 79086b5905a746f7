#pragma once
// The system group's instructions of the global area, the global database, its names and flag
// groups, and the save files. Operands are popped top first.

namespace orv {

class ScriptThread;

int op_globalAreaSize(ScriptThread& t);   // 0x70 n -> 1
int op_globalAreaClear(ScriptThread& t);  // 0x71
int op_saveProtection(ScriptThread& t);   // 0x74 switch
int op_saveWrite(ScriptThread& t);        // 0x78 comment, slot
int op_saveLoad(ScriptThread& t);         // 0x79 slot -> result
int op_saveHeader(ScriptThread& t);       // 0x7A slot, destination -> result
int op_saveCheck(ScriptThread& t);        // 0x7B slot -> result
int op_databaseLoad(ScriptThread& t);     // 0x80 -> 0 loaded, 1 no file
int op_databaseSave(ScriptThread& t);     // 0x81 -> 1 written, 0 not
int op_databasePut(ScriptThread& t);      // 0x82 n, source, offset
int op_databaseGet(ScriptThread& t);      // 0x83 n, offset, destination
int op_registerName(ScriptThread& t);     // 0x84 name -> 1 or 0
int op_nameRegistered(ScriptThread& t);   // 0x85 name -> 1 or 0
int op_flagGroup(ScriptThread& t);        // 0x88 count, name -> 1 or 0
int op_setFlag(ScriptThread& t);          // 0x89 value, index, name -> 0
int op_setFlags(ScriptThread& t);         // 0x8A count, value, first, name -> 0
int op_getFlag(ScriptThread& t);          // 0x8B index, name, destination -> 0

}  // namespace orv
