#pragma once
// The script machine's error functions. Both show their message and unwind the running
// instruction back to the main loop by throwing ScriptAbort, which halts the script machine.

#include <cstdint>
#include <string>

namespace orv {

class Machine;
class ScriptThread;

// The abort signal. Nothing but the error functions throws it, so the main loop can tell it
// from every other failure.
struct ScriptAbort {
  static constexpr uint32_t kCode = 0x7FFFFFFF;
  uint32_t code = kCode;
};

constexpr size_t kReportCapacity = 1024;  // the report is built in this many bytes
constexpr const char* kErrorLogName = "ORVError.txt";

// Builds the report that locates a failure in the script: thread, program, offsets,
// instruction number and stack pointer, then the message. At most 1,023 bytes.
void format_thread_context(std::string& output, const std::string& message,
                           const ScriptThread& thread);

// Writes the report to the error log, shows it in the "Error!!" box and aborts.
[[noreturn]] void raise_script_error(const std::string& message, ScriptThread& thread);
// Shows the message as it is (no context, no log) and aborts.
[[noreturn]] void raise_plain_error(const std::string& message, Machine& machine);

// The system-modal "Error!!" box.
void showErrorBox(Machine& machine, const std::string& text);

}  // namespace orv
