#include "platform/fake/fake_window.h"

#include <cstdlib>
#include <sstream>

#include "platform/gamepad_map.h"

namespace orv {

bool FakeEventSource::take(WindowMessage& out) {
  std::lock_guard<std::mutex> hold(lock_);
  if (queue_.empty()) return false;
  out = std::move(queue_.front());
  queue_.pop_front();
  // The hardware follows the messages the engine sees.
  auto button = [&](int code, bool down) {
    if (down)
      held_.insert(code);
    else
      held_.erase(code);
  };
  switch (out.message) {
    case kWmKeyDown: button(static_cast<int>(out.wParam), true); break;
    case kWmKeyUp: button(static_cast<int>(out.wParam), false); break;
    case kWmLButtonDown: button(1, true); break;
    case kWmLButtonUp: button(1, false); break;
    case kWmRButtonDown: button(2, true); break;
    case kWmRButtonUp: button(2, false); break;
    case kWmMButtonDown: button(4, true); break;
    case kWmMButtonUp: button(4, false); break;
    default: break;
  }
  return true;
}

void FakeEventSource::post(const WindowMessage& message) {
  std::lock_guard<std::mutex> hold(lock_);
  queue_.push_back(message);
}

bool FakeEventSource::keyHeld(int code) {
  std::lock_guard<std::mutex> hold(lock_);
  return held_.count(code) != 0;
}

void FakeEventSource::setHeld(int code, bool held) {
  std::lock_guard<std::mutex> hold(lock_);
  if (held)
    held_.insert(code);
  else
    held_.erase(code);
}

size_t FakeEventSource::queued() {
  std::lock_guard<std::mutex> hold(lock_);
  return queue_.size();
}

bool FakeMainWindow::create(const std::string& title, int clientWidth, int clientHeight) {
  if (failCreate_) return false;
  exists_ = true;
  title_ = title;
  width_ = clientWidth;
  height_ = clientHeight;
  return true;
}

void FakeMainWindow::cursorPosition(int32_t& x, int32_t& y) {
  x = exists_ ? x_ : 0;
  y = exists_ ? y_ : 0;
}

namespace {

class FinishedProcess : public RunningProcess {
 public:
  bool waitEnded(uint32_t) override { return true; }
};

}  // namespace

std::unique_ptr<RunningProcess> FakeProcessLauncher::start(const std::filesystem::path& program,
                                                           const std::vector<std::string>&) {
  if (!startable.count(program)) return nullptr;
  started.push_back(program);
  return std::make_unique<FinishedProcess>();
}

bool parseScriptedInput(const std::string& text, std::vector<ScriptedInput>& out,
                        std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  GamepadMapper pads;  // the scripted pad's state, in the order the lines give
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const std::string name = w.size() > 1 ? w[1] : std::string();
    const bool padEvent = name == "pad" || name == "paddown" || name == "padup";
    const bool padAxis = name == "padaxis";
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
    if (w.size() < 2 || v[0] < 0) return fail("expected FRAME NAME ARGS");
    if (padEvent || padAxis) {
      std::vector<PadMessage> made;
      if (padAxis) {
        PadAxis a;
        if (!padAxisFromName(w[2], a)) return fail("unknown gamepad axis '" + w[2] + "'");
        if (v[1] < -32768 || v[1] > 32767) return fail("axis value out of -32768..32767");
        pads.axis(0, a, static_cast<int32_t>(v[1]), made);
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

}  // namespace orv
