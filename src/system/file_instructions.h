#pragma once
// The system group's file and folder instructions (0x28-0x3F but 0x3B). Operands are popped
// top first; text operands are addresses of zero-terminated strings, an absent archive is the
// null address.

namespace orv {

class ScriptThread;

int op_createFolder(ScriptThread& t);     // 0x28 path -> result
int op_removeFolder(ScriptThread& t);     // 0x29 path -> result
int op_isFolder(ScriptThread& t);         // 0x2A path -> 1 or 0
int op_getAttributes(ScriptThread& t);    // 0x2C path -> attributes or -1
int op_setAttributes(ScriptThread& t);    // 0x2D attributes, path -> result
int op_copyFile(ScriptThread& t);         // 0x2F source, destination -> result
int op_readFile(ScriptThread& t);         // 0x30 name, archive, destination -> bytes
int op_readFileRange(ScriptThread& t);    // 0x31 length, skip, name, archive, dest -> code
int op_writeFile(ScriptThread& t);        // 0x32 length, data, name -> 1 or 0
int op_deleteFile(ScriptThread& t);       // 0x33 name, folder or null -> result
int op_fileExists(ScriptThread& t);       // 0x34 name, archive -> 1 or 0
int op_fileSize(ScriptThread& t);         // 0x35 name, archive -> size
int op_subfolderSearch(ScriptThread& t);  // 0x36 switch
int op_addSubfolder(ScriptThread& t);     // 0x37 subfolder
int op_archiveAlias(ScriptThread& t);     // 0x38 list, alias name -> 1 or 0
int op_waitForFile(ScriptThread& t);      // 0x3C text, title, name -> 1 or 0
int op_getFolder(ScriptThread& t);        // 0x3D which, destination -> 1 or 0
int op_setDataFolder(ScriptThread& t);    // 0x3E path -> 1 or 0
int op_findDisc(ScriptThread& t);         // 0x3F ask, text, title, marker -> 1 or 0

}  // namespace orv
