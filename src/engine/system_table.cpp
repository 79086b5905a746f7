// The system instruction group (escape 0x80), one row per sub-opcode.

#include "graphics/surface_ops.h"
#include "input/input_ops.h"
#include "script/base_ops.h"
#include "script/instruction_set.h"
#include "system/database_instructions.h"
#include "system/file_instructions.h"
#include "system/sdc_instructions.h"
#include "system/thread_ops.h"

namespace orv {

namespace {

// Sub-opcodes cluster by area. Cursor, time, window and input take 0x08 to 0x1F, and galloc and
// gfree take 0x20 and 0x21. Files take 0x28 to 0x3F, and program and thread control take 0x40 to
// 0x5F. Screen mode takes 0x60 to 0x62, quit and restart 0x6A and 0x6B, and the global area 0x70
// and 0x71. Save data takes 0x74 to 0x7B, database and flags 0x80 to 0x8B, semaphores 0xB0 to
// 0xB6, and sdc 0xC0 and 0xC1. The list is not in ascending order, because the file rows follow
// 0xC1. Check any new sub-opcode against the whole list for a clash. Gaps go to
// undefinedInstruction<0x80>.
constinit const InstructionGroup kSystem = makeGroup(
    0x80, "sys", "未定義のシステム制御命令 $80%02X を検出しました", &undefinedInstruction<0x80>,
    {
        {0x08, {&op_cursorPos, "cursorpos", ""}},
        {0x0C, {&op_localTime, "localtime", ""}},
        {0x0E, {&op_restoreOnActivation, "restoreflag", ""}},
        {0x0F, {&op_windowActive, "isactive", ""}},
        {0x10, {&op_inputEnable, "inputenable", ""}},
        {0x11, {&op_keyHeld, "keyheld", ""}},
        {0x12, {&op_keyListPresses, "keypresses", ""}},
        {0x13, {&op_inputActivity, "inputactivity", ""}},
        {0x14, {&op_skipAllow, "skipallow", ""}},
        {0x15, {&op_skipForce, "skipforce", ""}},
        {0x16, {&op_skipLatch, "skiplatch", ""}},
        {0x17, {&op_skipHeld, "skipheld", ""}},
        {0x18, {&op_layerPush, "layerpush", ""}},
        {0x19, {&op_layerPop, "layerpop", ""}},
        {0x1A, {&op_actionMask, "actions", ""}},
        {0x1B, {&op_setActionKeys, "actionkeys", ""}},
        {0x1C, {&op_maskPresses, "maskpresses", ""}},
        {0x1D, {&op_layerKey, "layerkey", ""}},
        {0x1E, {&op_rightButtonMode, "rbuttonmode", ""}},
        {0x1F, {&op_cursorMove, "cursormove", ""}},
        {0x20, {&op_galloc, "galloc", ""}},
        {0x21, {&op_gfree, "gfree", ""}},
        {0x40, {&op_loadprog, "loadprog", ""}},
        {0x41, {&op_unloadprog, "unloadprog", ""}},
        {0x44, {&op_thread, "thread", ""}},
        {0x45, {&op_endthread, "endthread", ""}},
        {0x46, {&op_threadid, "threadid", ""}},
        {0x47, {&op_threadexists, "threadexists", ""}},
        {0x48, {&op_post, "post", ""}},
        {0x49, {&op_receive, "receive", ""}},
        {0x4A, {&op_postarray, "postarray", ""}},
        {0x4B, {&op_receivearray, "receivearray", ""}},
        {0x4C, {&op_event, "event", ""}},
        {0x50, {&op_waits, "waits", ""}},
        {0x54, {&op_watchmsg, "watchmsg", ""}},
        {0x58, {&op_settimer, "settimer", ""}},
        {0x59, {&op_addtimer, "addtimer", ""}},
        {0x5A, {&op_waittimer, "waittimer", ""}},
        {0x5C, {&op_waitkey, "waitkey", ""}},
        {0x5E, {&op_switch, "switch", ""}},
        {0x5F, {&op_yield, "yield", ""}},
        {0x60, {&op_setScreenMode, "screenmode", ""}},
        {0x61, {&op_fullScreenState, "isfullscreen", ""}},
        {0x62, {&op_screenModeKeys, "screenkeys", ""}},
        {0x6A, {&op_quit, "quit", ""}},
        {0x6B, {&op_restart, "restart", ""}},
        {0x70, {&op_globalAreaSize, "gsize", ""}},
        {0x71, {&op_globalAreaClear, "gclear", ""}},
        {0x74, {&op_saveProtection, "saveprotect", ""}},
        {0x78, {&op_saveWrite, "savewrite", ""}},
        {0x79, {&op_saveLoad, "saveload", ""}},
        {0x7A, {&op_saveHeader, "saveheader", ""}},
        {0x7B, {&op_saveCheck, "savecheck", ""}},
        {0x80, {&op_databaseLoad, "dbload", ""}},
        {0x81, {&op_databaseSave, "dbsave", ""}},
        {0x82, {&op_databasePut, "dbput", ""}},
        {0x83, {&op_databaseGet, "dbget", ""}},
        {0x84, {&op_registerName, "regname", ""}},
        {0x85, {&op_nameRegistered, "isname", ""}},
        {0x88, {&op_flagGroup, "flaggroup", ""}},
        {0x89, {&op_setFlag, "setflag", ""}},
        {0x8A, {&op_setFlags, "setflags", ""}},
        {0x8B, {&op_getFlag, "getflag", ""}},
        {0xB0, {&op_semcreate, "semcreate", ""}},
        {0xB1, {&op_semdelete, "semdelete", ""}},
        {0xB4, {&op_semwait, "semwait", ""}},
        {0xB5, {&op_semrelease, "semrelease", ""}},
        {0xB6, {&op_semadmit, "semadmit", ""}},
        {0xC0, {&op_sdcEncode, "sdcencode", ""}},
        {0xC1, {&op_sdcDecode, "sdcdecode", ""}},
        {0x28, {&op_createFolder, "mkdir", ""}},
        {0x29, {&op_removeFolder, "rmdir", ""}},
        {0x2A, {&op_isFolder, "isdir", ""}},
        {0x2C, {&op_getAttributes, "getattr", ""}},
        {0x2D, {&op_setAttributes, "setattr", ""}},
        {0x2F, {&op_copyFile, "copyfile", ""}},
        {0x30, {&op_readFile, "fread", ""}},
        {0x31, {&op_readFileRange, "freadrange", ""}},
        {0x32, {&op_writeFile, "fwrite", ""}},
        {0x33, {&op_deleteFile, "fdelete", ""}},
        {0x34, {&op_fileExists, "fexists", ""}},
        {0x35, {&op_fileSize, "fsize", ""}},
        {0x36, {&op_subfolderSearch, "subsearch", ""}},
        {0x37, {&op_addSubfolder, "subfolder", ""}},
        {0x38, {&op_archiveAlias, "arcalias", ""}},
        {0x3C, {&op_waitForFile, "waitfile", ""}},
        {0x3D, {&op_getFolder, "getfolder", ""}},
        {0x3E, {&op_setDataFolder, "setfolder", ""}},
        {0x3F, {&op_findDisc, "finddisc", ""}},
    });

}  // namespace

// Returns the one table, which constinit builds at compile time. Other static initialisers may
// therefore call this without initialisation-order trouble, and the reference stays valid for the
// whole program.
const InstructionGroup& systemGroup() { return kSystem; }

}  // namespace orv
