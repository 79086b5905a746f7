/*
 * Builds the report that locates a script failure, shows it in the system-modal "Error!!" box and
 * aborts by throwing ScriptAbort. raise_script_error writes the report to the error log in the
 * machine's data folder before the box, while raise_plain_error shows its message bare, with no
 * context and no log. format_thread_context can also be called alone to build the same report
 * without the box or the throw.
 */
#include "script/errors.h"

#include <cstdio>

#include "base/text_encoding.h"
#include "script/machine.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// Opcodes of 0x80 and above are escape bytes, so the number joins escape and sub-opcode: 0x90
// followed by 0x12 gives 0x9012. An escape at the very end of the code counts its sub-opcode as 0,
// and a thread without code areas or with a start past the code gives 0.
uint32_t instructionNumber(const ScriptThread& t) {
  uint32_t start = t.instructionStart();
  if (!t.hasAreas() || start >= t.codeSize()) return 0;
  uint32_t op = t.code()[start];
  if (op < 0x80) return op;
  uint32_t sub = start + 1 < t.codeSize() ? t.code()[start + 1] : 0;
  return op * 256 + sub;
}

}  // namespace

void format_thread_context(std::string& output, const std::string& message,
                           const ScriptThread& thread) {
  const uint32_t start = thread.instructionStart();
  std::string text;
  const LoadedProgram* program = nullptr;
  // The first listed program whose offset is at or below the instruction start is taken; its
  // offset is subtracted to give the program-relative address.
  for (const LoadedProgram& p : thread.programs()) {
    if (p.offset <= start) {
      program = &p;
      break;
    }
  }
  if (program) {
    text = strprintf(
        "Thread No. [ %u ] , Program [ %s ]\n\nIP [ Thread : $%.8X / Program : $%.8X ] , "
        "Instruction No. [ $%X ] , SP [ $%.8X ]\n\n",
        thread.id(), program->name.c_str(), start, start - program->offset,
        instructionNumber(thread), thread.sp());
  } else {
    // Without a matching program the shorter line is used, with no program name and no stack
    // pointer.
    text = strprintf("Thread No. [ %u ] , IP [ $%.8X ] , Instruction No. [ $%X ]\n\n", thread.id(),
                     start, instructionNumber(thread));
  }
  text += message;
  output = cutSjis(text, kReportCapacity - 1);
}

void showErrorBox(Machine& machine, const std::string& text) {
  BoxRequest box;
  box.title = "Error!!";
  box.text = text;
  box.buttons = BoxButtons::Ok;
  box.icon = BoxIcon::Error;
  box.systemModal = true;
  machine.showBox(box);
}

void raise_script_error(const std::string& message, ScriptThread& thread) {
  Machine& machine = thread.machine();
  std::string report;
  format_thread_context(report, message, thread);
  // A log that cannot be written is no reason to lose the box.
  std::filesystem::path path = machine.dataFolder / kErrorLogName;
  // "wb" truncates, so the log holds only the latest report.
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(report.data(), 1, report.size(), f);
    std::fclose(f);
  }
  showErrorBox(machine, report);
  throw ScriptAbort{};
}

void raise_plain_error(const std::string& message, Machine& machine) {
  showErrorBox(machine, message);
  throw ScriptAbort{};
}

}  // namespace orv
