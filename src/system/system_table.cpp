// The system instruction group (escape 0x80), one row per sub-opcode.

#include "files/file_instructions.h"
#include "script/base_ops.h"
#include "script/instruction_set.h"

namespace orv {

namespace {

// The table is constinit, so it is complete before any dynamic initialisation can ask for it. Each
// row maps one sub-opcode to its handler, a mnemonic and an empty third field. Any sub-opcode not
// listed goes to undefinedInstruction<0x80>, and the group's format string receives the sub-opcode
// for its %02X.
constinit const InstructionGroup kSystem = makeGroup(
    0x80, "sys", "未定義のシステム制御命令 $80%02X を検出しました", &undefinedInstruction<0x80>,
    {
        {0x20, {&op_galloc, "galloc", ""}},
        {0x21, {&op_gfree, "gfree", ""}},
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

// Returns the one static table, which lives for the whole program, so every caller can keep the
// reference.
const InstructionGroup& systemGroup() { return kSystem; }

}  // namespace orv
