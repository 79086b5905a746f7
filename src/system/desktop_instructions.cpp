// The system group's members that reach the desktop: external programs (0xE0-0xE3) and the
// file dialog (0x3B).

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "engine/shell_services.h"
#include "files/file_lookup.h"
#include "platform/file_system.h"
#include "platform/process_launcher.h"
#include "platform/user_prompts.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"
#include "system/system_ops.h"

namespace orv {

namespace {

constexpr uint32_t kDialogPathBytes = 260;  // the destination of 0x3B, terminator included

// Address 0 stands for no string and gives nullopt; any other address is read as a string.
std::optional<std::string> popOptionalString(ScriptThread& t) {
  const uint32_t address = t.pop();
  if (address == 0) return std::nullopt;
  return std::string(t.string(address));
}

// Pops notice, program and folder; a missing program is the script's error.
ExternalProgramRequest popProgram(ScriptThread& t) {
  // Operands come off as notice, program, folder. The program check waits until all three are
  // popped, and an empty program string raises just as address 0 does.
  ExternalProgramRequest r;
  r.notice = popOptionalString(t);
  r.program = popOptionalString(t).value_or("");
  const bool missing = r.program.empty();
  r.folder = popOptionalString(t);
  if (missing)
    raise_script_error(sjisf("外部プログラムのファイル名にNULLポインタが指定されました"), t);
  return r;
}

int startProgram(ScriptThread& t, const ExternalProgramRequest& r) {
  ShellServices* shell = engineOf(t).shellServices;
  // Without shell services the script gets 0.
  t.push(shell ? static_cast<uint32_t>(shell->startExternalProgram(r)) : 0);
  return kContinue;
}

// An address such as "https://..." or "mailto:..." goes to the opener as it is; anything else
// names a file.
bool isAddress(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;  // "C:" is a drive
  // Every character before the colon must be a letter, digit, '+', '-' or '.': "mailto:x" passes,
  // "C:\x" fails on the colon's position, and "a b:c" fails on the space.
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

}  // namespace

int op_runProgram(ScriptThread& t) {
  // The hide switch is on top of the stack, above the program operands.
  const bool hide = t.pop() != 0;
  ExternalProgramRequest r = popProgram(t);
  r.hideMainWindow = hide;
  r.wait = true;
  r.askRetry = true;
  return startProgram(t, r);
}

int op_programAtExit(ScriptThread& t) {
  const ExternalProgramRequest r = popProgram(t);
  Engine& e = engineOf(t);
  // The request is kept in the engine and kQuit is returned, after the main window is destroyed
  // when shell services exist.
  e.shell.programAtExit = ProgramAtExit{r.folder, r.program, r.notice};
  if (e.shellServices) e.shellServices->destroyMainWindow();
  return kQuit;
}

int op_runUninstaller(ScriptThread& t) {
  ExternalProgramRequest r = popProgram(t);
  // Always hides the main window and waits, with the uninstaller wait set as well.
  r.hideMainWindow = true;
  r.wait = true;
  r.waitForUninstaller = true;
  return startProgram(t, r);
}

int op_openWithDesktop(ScriptThread& t) {
  const std::string text(t.string(t.pop()));
  Engine& e = engineOf(t);
  std::optional<std::string> target;
  if (isAddress(text)) {
    // An address is converted from CP932 to UTF-8 for the opener; a file name becomes a host path,
    // and a name with no host path pushes 0.
    target = cp932ToUtf8(text);
  } else if (std::optional<std::filesystem::path> host = fileLookup(e).files().hostPath(text)) {
    target = host->string();
  }
  t.push(target && e.platform().launcher.open(*target) ? 1 : 0);
  return kContinue;
}

int op_fileDialog(ScriptThread& t) {
  const uint32_t flags = t.pop();
  const std::optional<std::string> folder = popOptionalString(t);
  const std::optional<std::string> title = popOptionalString(t);
  const std::optional<std::string> extension = popOptionalString(t);
  const std::optional<std::string> filterName = popOptionalString(t);
  const uint32_t destAddress = t.pop();
  uint8_t* dest = t.access(destAddress, kDialogPathBytes);
  // The destination is cleared before the flags are checked, so even flags above 1, which give
  // result 4, leave it zeroed.
  std::memset(dest, 0, kDialogPathBytes);
  if (flags > 1) {
    t.push(4);
    return kContinue;
  }
  Engine& e = engineOf(t);
  FileSystem& files = fileLookup(e).files();
  FileDialogRequest request;
  // Flags 1 asks for a save dialog and 0 for an open dialog.
  request.save = flags == 1;
  request.title = title.value_or("");
  request.filterName = filterName.value_or("");
  request.extension = extension.value_or("");
  if (folder)
    if (std::optional<std::filesystem::path> host = files.hostPath(*folder)) request.folder = *host;

  // The cursor is shown for the dialog and put back as it was, and the key state is cleared
  // afterwards.
  const bool cursorWas = e.cursorVisible();
  e.setCursorVisible(true);
  const FileDialogAnswer answer = e.platform().prompts.fileDialog(request);
  e.setCursorVisible(cursorWas);
  e.clearKeyState();

  // An unavailable dialog shows a warning and then falls through to the -1 result, since nothing
  // was chosen.
  if (answer.status == FileDialogAnswer::Status::kUnavailable) {
    BoxRequest box;
    box.title = utf8ToCp932("通知");
    box.text = utf8ToCp932(
        "ファイル選択ダイアログを表示できません\nzenity または kdialog をインストールしてください");
    box.icon = BoxIcon::Warning;
    e.showBox(box);
  }
  std::optional<std::string> chosen;
  if (answer.status == FileDialogAnswer::Status::kChosen) {
    std::error_code ec;
    const std::filesystem::path host = std::filesystem::absolute(answer.path, ec);
    // The chosen host path is made absolute and normalised before being mapped back to an engine
    // path; a failure leaves nothing chosen.
    if (!ec) chosen = files.enginePath(host.lexically_normal());
  }
  // A name that does not fit the destination would name another file when cut.
  if (!chosen || chosen->empty() || chosen->size() >= kDialogPathBytes) {
    t.push(static_cast<uint32_t>(-1));
    return kContinue;
  }
  // Resolved again after the dialog. The cleared buffer already holds the terminator, so 259 bytes
  // is the longest name copied.
  dest = t.access(destAddress, kDialogPathBytes);
  std::memcpy(dest, chosen->data(), chosen->size());
  t.push(0);
  return kContinue;
}

}  // namespace orv
