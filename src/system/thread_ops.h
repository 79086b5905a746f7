#pragma once
// Handlers of the system group's thread, program and synchronisation instructions.

namespace orv {

class ScriptThread;

int op_loadprog(ScriptThread& t);      // 0x40
int op_unloadprog(ScriptThread& t);    // 0x41
int op_thread(ScriptThread& t);        // 0x44
int op_endthread(ScriptThread& t);     // 0x45
int op_threadid(ScriptThread& t);      // 0x46
int op_threadexists(ScriptThread& t);  // 0x47
int op_post(ScriptThread& t);          // 0x48
int op_receive(ScriptThread& t);       // 0x49
int op_postarray(ScriptThread& t);     // 0x4A
int op_receivearray(ScriptThread& t);  // 0x4B
int op_event(ScriptThread& t);         // 0x4C
int op_waits(ScriptThread& t);         // 0x50
int op_watchmsg(ScriptThread& t);      // 0x54
int op_settimer(ScriptThread& t);      // 0x58
int op_addtimer(ScriptThread& t);      // 0x59
int op_waittimer(ScriptThread& t);     // 0x5A
int op_waitkey(ScriptThread& t);       // 0x5C
int op_switch(ScriptThread& t);        // 0x5E
int op_yield(ScriptThread& t);         // 0x5F
int op_quit(ScriptThread& t);          // 0x6A
int op_restart(ScriptThread& t);       // 0x6B
int op_semcreate(ScriptThread& t);     // 0xB0
int op_semdelete(ScriptThread& t);     // 0xB1
int op_semwait(ScriptThread& t);       // 0xB4
int op_semrelease(ScriptThread& t);    // 0xB5
int op_semadmit(ScriptThread& t);      // 0xB6

}  // namespace orv
