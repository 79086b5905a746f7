// Base instructions: diagnostic message boxes.

#include <string>

#include "base/text_encoding.h"
#include "script/base_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/machine.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// Every box is system-modal. defaultButton is the index of the preselected button, and the
// machine's answer is returned unchanged.
BoxAnswer box(ScriptThread& t, const std::string& title, std::string text, BoxButtons buttons,
              BoxIcon icon, int defaultButton = 0) {
  BoxRequest request;
  request.title = title;
  request.text = std::move(text);
  request.buttons = buttons;
  request.icon = icon;
  request.defaultButton = defaultButton;
  request.systemModal = true;
  return t.machine().showBox(request);
}

// format_thread_context fills out with the message plus details of the thread, giving show and
// shownum their context.
std::string withContext(ScriptThread& t, const std::string& message) {
  std::string out;
  format_thread_context(out, message, t);
  return out;
}

}  // namespace

// The text address is below the flag on top. A nonzero flag preselects Yes (button 0), zero
// preselects No. Only a Yes answer pushes 1; every other answer pushes 0.
int op_ask(ScriptThread& t) {
  uint32_t yesDefault = t.pop();
  // The text is copied into a std::string before the box opens.
  std::string text(t.string(t.pop()));
  BoxAnswer a =
      box(t, utf8ToCp932("確認"), text, BoxButtons::YesNo, BoxIcon::Question, yesDefault ? 0 : 1);
  t.push(a == BoxAnswer::Yes ? 1 : 0);
  return kContinue;
}

int op_show(ScriptThread& t) {
  std::string text(t.string(t.pop()));
  box(t, "Display", withContext(t, "Message : " + text), BoxButtons::Ok, BoxIcon::Information);
  return kContinue;
}

int op_shownum(ScriptThread& t) {
  uint32_t v = t.pop();
  // The value is shown both as signed decimal and as 8 hex digits, so 0xFFFFFFFF reads "-1 (
  // $ffffffff )".
  box(t, "Assertion",
      withContext(t, strprintf("Number : %d ( $%.8x )", static_cast<int32_t>(v), v)),
      BoxButtons::Ok, BoxIcon::Information);
  return kContinue;
}

// The stack holds caption, data and n, with n on top. n must be 1 to 1024, and the whole data
// range is checked before any byte is read.
int op_dump(ScriptThread& t) {
  int32_t n = t.popInt();
  uint32_t data = t.pop();
  uint32_t caption = t.pop();
  if (n < 1 || n > 1024)
    raise_script_error(sjisf("無効なダンプサイズ [ %d ] が指定されました", n), t);
  const uint8_t* p = t.access(data, static_cast<uint32_t>(n));
  std::string dump;
  // Each row covers 16 bytes, so n = 20 gives two rows, the second starting at 0x0010 with 4
  // bytes. Bytes below 0x20 are shown as spaces in the character column; all other bytes are
  // copied as they are.
  for (int group = 0; group < (n + 15) / 16; ++group) {
    int begin = group * 16;
    int end = std::min(n, begin + 16);
    std::string hex, chars;
    for (int i = begin; i < end; ++i) {
      hex += strprintf("%.2X ", p[i]);
      chars += p[i] < 0x20 ? ' ' : static_cast<char>(p[i]);
    }
    dump += strprintf("\n0x%.4X : %s %s", begin, hex.c_str(), chars.c_str());
  }
  std::string text(t.string(caption));
  text += "\n\n";
  text += dump;
  box(t, "Assertion", text, BoxButtons::Ok, BoxIcon::None);
  return kContinue;
}

// Seven values are popped, with colour on top and the bitmap number deepest. The bitmap must be 0
// to 4095 and the size 1 to 1024, and the data range is checked before the machine draws it.
int op_dumpbmp(ScriptThread& t) {
  const uint32_t colour = t.pop();
  const int32_t fontSize = t.popInt();
  int32_t n = t.popInt();
  const uint32_t data = t.pop();
  const int32_t y = t.popInt();
  const int32_t x = t.popInt();
  int32_t bitmap = t.popInt();
  if (bitmap < 0 || bitmap > 4095)
    raise_script_error(sjisf("無効なビットマップ番号 [ %d ] が指定されました", bitmap), t);
  if (n < 1 || n > 1024)
    raise_script_error(sjisf("無効なデータサイズ [ %d ] が指定されました", n), t);
  const uint8_t* p = t.access(data, static_cast<uint32_t>(n));
  t.machine().drawMemoryDump(t, bitmap, x, y, p, static_cast<uint32_t>(n), fontSize, colour);
  return kContinue;
}

}  // namespace orv
