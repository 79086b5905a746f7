// The formatted-string instruction (base 0x6F): printf-style formatting restricted to the
// type fields d, x, X, c, s and %, at most 16 values, one optional flag (' ', '-' or '.')
// followed by digits.

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "base/text_encoding.h"
#include "script/base_ops.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

constexpr int kMaxFields = 16;

struct Field {
  size_t begin, end;  // the field's text in the format, '%' to type character inclusive
  char type;
};

}  // namespace

int op_format(ScriptThread& t) {
  const std::string format(t.string(t.pop()));
  const uint32_t destination = t.pop();

  std::vector<Field> fields;
  std::vector<std::variant<uint32_t, std::string>> values;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t begin = i++;
    if (i < format.size() && (format[i] == ' ' || format[i] == '-' || format[i] == '.')) {
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    if (i >= format.size())
      raise_script_error(sjisf("型フィールド文字が不完全な記述で終了しています"), t);
    char type = format[i];
    if (type != '%' && type != 'd' && type != 'x' && type != 'X' && type != 'c' && type != 's') {
      raise_script_error(
          sjisf("使用が許可されていない型フィールド文字 [ %c ] が検出されました", type), t);
    }
    if (type != '%') {
      if (static_cast<int>(values.size()) == kMaxFields)
        raise_script_error(sjisf("書式付き文字列内に型フィールド文字は16個までしか記述できません"),
                           t);
      if (type == 's') {
        uint32_t address = t.pop();
        values.emplace_back(address == 0 ? std::string("(null)") : std::string(t.string(address)));
      } else {
        values.emplace_back(t.pop());
      }
    }
    fields.push_back({begin, i, type});
  }

  std::string out;
  size_t pos = 0, next = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  for (const Field& f : fields) {
    out.append(format, pos, f.begin - pos);
    pos = f.end + 1;
    if (f.type == '%') {
      out += '%';
      continue;
    }
    std::string field = format.substr(f.begin, f.end - f.begin + 1);
    if (f.type == 's') {
      out += strprintf(field.c_str(), std::get<std::string>(values[next++]).c_str());
    } else {
      uint32_t v = std::get<uint32_t>(values[next++]);
      if (f.type == 'd' || f.type == 'c')
        out += strprintf(field.c_str(), static_cast<int>(v));
      else
        out += strprintf(field.c_str(), static_cast<unsigned>(v));
    }
  }
#pragma GCC diagnostic pop
  out.append(format, pos, std::string::npos);

  // A result longer than the destination's area is cut so the terminator is the area's last
  // byte.
  if (destination == 0) t.access(destination, 1);
  ScriptThread::Span d = t.resolve(destination);
  size_t n = std::min<size_t>(out.size(), d.avail - 1);
  std::memcpy(d.p, out.data(), n);
  d.p[n] = 0;
  return kContinue;
}

}  // namespace orv
