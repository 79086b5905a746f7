/*
 * Turns a text script of frame-stamped input lines into ScriptedInput records, then replays them
 * into an event source as frames begin. parseScriptedInput stops at the first bad line, leaving
 * the records already pushed in out. ScriptedInputReplay walks its records with one index, next_,
 * stamping each message with the clock's time before posting it. Right stick records instead
 * update a private GamepadMapper, which each frame reads first to move the window's cursor and
 * post a mouse move.
 */
#include "platform/fake/scripted_input.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/clock.h"
#include "platform/event_source.h"
#include "platform/main_window.h"

namespace orv {

bool parseScriptedInput(const std::string& text, std::vector<ScriptedInput>& out,
                        std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // One mapper serves the whole script, so pad lines press and release in line order: a second
  // paddown of the same button makes no message, and "pad a" gives its down and up at one frame.
  GamepadMapper pads;  // the scripted pad's state, in the order the lines give
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // Cutting at the first '#' also cuts a '#' inside drop or type text.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const std::string name = w.size() > 1 ? w[1] : std::string();
    const bool padEvent = name == "pad" || name == "paddown" || name == "padup";
    const bool padAxis = name == "padaxis";
    if (name == "drop" || name == "type" || name == "compose") {
      // The rest of the line is the host path of the dropped file, or the text typed or being
      // composed (UTF-8), blanks and all; a composition may be empty (it ended).
      char* end = nullptr;
      const long long frame = std::strtoll(w[0].c_str(), &end, 0);
      // The text starts after the name: "12 type  a b" gives "a b", with inner blanks kept and
      // outer ones trimmed.
      const size_t at = line.find(name, w[0].size()) + name.size();
      size_t first = line.find_first_not_of(" \t\r", at);
      const size_t last = line.find_last_not_of(" \t\r");
      // With nothing after "compose", first becomes last + 1 and the substring below is empty.
      if (name == "compose" && first == std::string::npos) first = last + 1;
      if (!end || *end || frame < 0 || first == std::string::npos)
        return fail("expected FRAME " + name + (name == "drop" ? " PATH" : " TEXT"));
      WindowMessage m;
      m.message = name == "drop" ? kWmDropFiles : name == "type" ? kWmTextInput : kWmTextEditing;
      m.text = line.substr(first, last - first + 1);
      out.push_back({static_cast<uint64_t>(frame), m, false});
      continue;
    }
    if ((padEvent || padAxis) && w.size() != (padAxis ? 4u : 3u))
      return fail(padAxis ? "expected FRAME padaxis AXIS VALUE"
                          : "expected FRAME " + name + " BUTTON");
    // Numbers everywhere but in the name and a pad event's button or axis.
    std::vector<int64_t> v;
    for (size_t i = 0; i < w.size(); ++i) {
      if (i == 1 || (i == 2 && (padEvent || padAxis))) continue;
      char* end = nullptr;
      long long n = std::strtoll(w[i].c_str(), &end, 0);
      if (!end || *end) return fail("'" + w[i] + "' is not a number");
      v.push_back(n);
    }
    // Only a lone frame word reaches here with fewer than two words; v is never empty, since the
    // frame word is always parsed.
    if (w.size() < 2 || v[0] < 0) return fail("expected FRAME NAME ARGS");
    if (padEvent || padAxis) {
      std::vector<PadMessage> made;
      if (padAxis) {
        PadAxis a;
        if (!padAxisFromName(w[2], a)) return fail("unknown gamepad axis '" + w[2] + "'");
        if (v[1] < -32768 || v[1] > 32767) return fail("axis value out of -32768..32767");
        pads.axis(0, a, static_cast<int32_t>(v[1]), made);
        // The mapper makes nothing of the right stick, so its position becomes a record of its own
        // for the replay's mapper.
        if (a == PadAxis::RightX || a == PadAxis::RightY) {
          ScriptedInput stick{static_cast<uint64_t>(v[0]), {}, false};
          stick.rightStick = true;
          stick.axis = a;
          stick.value = static_cast<int32_t>(v[1]);
          out.push_back(stick);
        }
      } else {
        PadButton b;
        if (!padButtonFromName(w[2], b)) return fail("unknown gamepad button '" + w[2] + "'");
        // "pad" runs both calls, press then release; paddown and padup run one each.
        if (name != "padup") pads.button(0, b, true, made);
        if (name != "paddown") pads.button(0, b, false, made);
      }
      for (PadMessage& m : made)
        out.push_back({static_cast<uint64_t>(v[0]), std::move(m.message), m.atCursor});
      continue;
    }
    const size_t args = v.size() - 1;
    auto arg = [&](size_t i) { return static_cast<uint32_t>(v[i + 1]); };
    auto add = [&](uint32_t message, uint32_t wParam, uint32_t lParam) {
      WindowMessage m;
      m.message = message;
      m.wParam = wParam;
      m.lParam = lParam;
      out.push_back({static_cast<uint64_t>(v[0]), m, false});
    };
    auto need = [&](size_t n) { return args == n; };
    if ((name == "keydown" || name == "keyup" || name == "key") && need(1)) {
      if (name != "keyup") add(kWmKeyDown, arg(0), 1);
      if (name != "keydown") add(kWmKeyUp, arg(0), 0xC0000001u);
    } else if ((name == "lbuttondown" || name == "lbuttonup" || name == "rbuttondown" ||
                name == "rbuttonup" || name == "mousemove") &&
               need(2)) {
      const uint32_t m = name == "lbuttondown"   ? kWmLButtonDown
                         : name == "lbuttonup"   ? kWmLButtonUp
                         : name == "rbuttondown" ? kWmRButtonDown
                         : name == "rbuttonup"   ? kWmRButtonUp
                                                 : kWmMouseMove;
      add(m, 0, packPoint(static_cast<int32_t>(arg(0)), static_cast<int32_t>(arg(1))));
    } else if (name == "mbuttondown" && need(0)) {
      add(kWmMButtonDown, 0, 0);
    } else if (name == "mbuttonup" && need(0)) {
      add(kWmMButtonUp, 0, 0);
    } else if (name == "wheel" && need(1)) {
      // The delta goes in the high 16 bits of wParam: "wheel 120" gives 120 << 16.
      add(kWmMouseWheel, arg(0) << 16, 0);
    } else if (name == "close" && need(0)) {
      add(kWmClose, 0, 0);
    } else if (name == "altf4" && need(0)) {
      add(kWmSysKeyDown, kVkF4, 0x20000001u);
    } else if (name == "msg" && need(3)) {
      add(arg(0), arg(1), arg(2));
    } else {
      return fail("unknown event '" + name + "' or wrong number of arguments");
    }
  }
  return true;
}

ScriptedInputReplay::ScriptedInputReplay(std::vector<ScriptedInput> input, Clock& clock,
                                         EventSource& events, MainWindow& window, bool followCursor)
    : input_(std::move(input)),
      clock_(clock),
      events_(events),
      window_(window),
      followCursor_(followCursor) {}

void ScriptedInputReplay::beginFrame(uint64_t frame) {
  // The stick moved the pointer until now with where it stood; this frame's lines come after.
  moveScriptedPointer();
  // Records go in script order, so one with a later frame holds back any after it, even those
  // naming earlier frames; all records already due are posted in this one call.
  while (next_ < input_.size() && input_[next_].frame <= frame) {
    const ScriptedInput& scripted = input_[next_++];
    if (scripted.rightStick) {
      std::vector<PadMessage> none;  // the right stick makes no messages
      stick_.axis(0, scripted.axis, scripted.value, none);
      continue;
    }
    WindowMessage m = scripted.message;
    m.time = clock_.nowMs();
    // Pad-made mouse buttons take the cursor as it stands now, after this frame's stick move and
    // any mouse message the cursor followed.
    if (scripted.atCursor) {
      int32_t x = 0, y = 0;
      window_.cursorPosition(x, y);
      m.lParam = packPoint(x, y);
    }
    if (followCursor_ && m.message >= kWmMouseMove && m.message <= kWmMButtonUp)
      window_.moveCursor(static_cast<int16_t>(m.lParam & 0xFFFF),
                         static_cast<int16_t>(m.lParam >> 16));
    events_.post(m);
  }
}

// The stick moves the pointer by the engine clock's time between frames, so virtual-clock
// runs repeat.
void ScriptedInputReplay::moveScriptedPointer() {
  const uint32_t now = clock_.nowMs();
  // The first call measures nothing; later ones take the clock's difference, which the mapper caps
  // at kPointerMaxStepMs.
  const uint32_t elapsed = lastStickMs_ ? now - *lastStickMs_ : 0;
  lastStickMs_ = now;
  int32_t dx = 0, dy = 0;
  // The time is recorded even without a window, so that span never turns into motion later. At
  // full deflection over 16 ms the mapper yields 16 pixels: kPointerRange squared times 16 times
  // 1000, over kPointerRange squared times 1000.
  if (!window_.exists() || !stick_.pointerStep(elapsed, dx, dy)) return;
  int32_t x = 0, y = 0;
  window_.cursorPosition(x, y);
  // Clamped to the picture: with a 640-wide picture, x 635 plus 10 gives 639, and a zero-width
  // picture pins x to 0.
  x = std::clamp<int32_t>(x + dx, 0, std::max(window_.pictureWidth() - 1, 0));
  y = std::clamp<int32_t>(y + dy, 0, std::max(window_.pictureHeight() - 1, 0));
  window_.moveCursor(x, y);
  WindowMessage m;
  m.message = kWmMouseMove;
  m.lParam = packPoint(x, y);
  m.time = now;
  events_.post(m);
}

}  // namespace orv
