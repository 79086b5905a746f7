// The engine program: reads the options, sets up the backend (a window on SDL2, or the
// deterministic backend for --headless), attaches the file lookup and runs the program.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/file_lookup.h"
#include "files/host_files.h"
#include "main/screenshot_png.h"
#include "platform/fake/fake_prompts.h"
#include "platform/fake/fake_window.h"
#include "platform/host_clock.h"
#include "platform/platform.h"
#include "platform/posix_host.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_display_settings.h"
#include "script/engine.h"
#include "script/text_encoding.h"
#include "shell/shell.h"
#include "shell/startup.h"

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitHalted = 1;
constexpr int kExitFrameLimit = 2;
constexpr int kExitStartup = 3;
constexpr int kExitUsage = 64;

void printHelp(std::FILE* out) {
  std::fprintf(
      out,
      "usage: orv [options] [DATA_FOLDER_OR_ARCHIVE] [\"Execute as a launcher.\"]\n"
      "\n"
      "Runs the game whose start program \"ipl._bp\" is in DATA_FOLDER (default: the folder of\n"
      "the orv program), or in the archive named (default \"system.arc\").\n"
      "\n"
      "options:\n"
      "  --headless               no window, no audio; boxes are logged and answered, never block\n"
      "  --frames=N               stop after N frames (exit code 2)\n"
      "  --clock=virtual[:STEP]   the clock moves STEP ms (default 4) per frame and by each sleep\n"
      "  --time=YYYY-MM-DDTHH:MM:SS  fixed local time, advancing with the clock\n"
      "  --answer=LIST            answers for boxes in order: ok,cancel,yes,no,retry,default\n"
      "  --box-log=FILE|-         one JSON line per box: title, text, buttons, answer\n"
      "  --disc=DIR               a host folder that acts as a CD-ROM drive (repeatable)\n"
      "  --dump-global=FILE       write the global area at exit\n"
      "  --screenshot=FILE.png    write the screen picture at exit\n"
      "  --scale=integer|fit|stretch  how the window shows the picture (default fit)\n"
      "  --filter=nearest|linear  sampling when the picture is scaled (default nearest)\n"
      "  --window-scale=N         window size in picture pixels, 1..8 (default 1)\n"
      "  --fullscreen             full screen at the desktop resolution\n"
      "  (defaults for these four come from ~/.config/orv/display.conf; Print Screen saves a\n"
      "  screenshot in ~/Pictures, or in the data folder when there is none)\n"
      "  --input=FILE             scripted input for headless runs: lines \"FRAME EVENT ARGS\";\n"
      "                           events key, keydown, keyup VK; lbuttondown, lbuttonup,\n"
      "                           rbuttondown, rbuttonup, mousemove X Y; mbuttondown, mbuttonup;\n"
      "                           wheel DELTA; close; altf4; msg NUMBER WPARAM LPARAM; pad,\n"
      "                           paddown, padup BUTTON (a b x y start back dpup ...); padaxis\n"
      "                           AXIS VALUE (leftx lefty ... righttrigger, -32768..32767;\n"
      "                           rightx and righty move the pointer)\n"
      "  --help                   this text\n"
      "\n"
      "exit codes: 0 normal end or quit; 1 halted by an error (headless); 2 frame limit\n"
      "reached; 3 start-up failure; 64 usage error\n");
}

bool option(const char* arg, const char* name, std::string& value) {
  size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

int usageError(const std::string& why) {
  std::fprintf(stderr, "orv: %s\n", why.c_str());
  std::fprintf(stderr, "Try 'orv --help'.\n");
  return kExitUsage;
}

bool readText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::filesystem::path programFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
}

// The screenshot key: a numbered PNG in the user's pictures folder, else the data folder.
void saveScreenshotKey(orv::Engine& engine) {
  std::filesystem::path folder = engine.dataFolder;
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(home) / "Pictures", ec))
      folder = std::filesystem::path(home) / "Pictures";
  }
  for (int n = 1; n < 10000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "orv-screenshot-%04d.png", n);
    const std::filesystem::path path = folder / name;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) continue;
    std::string why;
    if (orv::writeScreenshotPng(engine.surface.view(), path.string(), &why))
      std::fprintf(stderr, "orv: screenshot saved as %s\n", path.c_str());
    else
      std::fprintf(stderr, "orv: %s\n", why.c_str());
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false, virtualClock = false;
  uint32_t clockStep = 4;
  uint64_t frameLimit = 0;
  std::string boxLog, answers, dumpGlobal, inputFile, screenshot;
  std::optional<orv::LocalTime> fixedTime;
  std::vector<std::filesystem::path> discs;
  std::vector<std::string> positional;
  orv::SdlDisplaySettings display;
  std::vector<std::pair<std::string, std::string>> displayOptions;

  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    std::string v;
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      printHelp(stdout);
      return kExitNormal;
    } else if (std::strcmp(a, "--headless") == 0) {
      headless = true;
    } else if (option(a, "--frames", v)) {
      char* end = nullptr;
      frameLimit = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end || frameLimit == 0 || v[0] == '-')
        return usageError("--frames needs a positive number");
    } else if (std::strcmp(a, "--clock=virtual") == 0) {
      virtualClock = true;
    } else if (option(a, "--clock", v)) {
      char* end = nullptr;
      unsigned long step = 0;
      if (v.rfind("virtual:", 0) == 0) step = std::strtoul(v.c_str() + 8, &end, 10);
      if (!end || *end || step == 0 || step > 1000 || v[8] == '-')
        return usageError("--clock takes virtual or virtual:STEP with STEP in 1..1000");
      virtualClock = true;
      clockStep = static_cast<uint32_t>(step);
    } else if (option(a, "--time", v)) {
      fixedTime = orv::parseLocalTime(v.c_str());
      if (!fixedTime) return usageError("--time takes YYYY-MM-DDTHH:MM:SS");
    } else if (option(a, "--answer", v)) {
      answers = v;
    } else if (option(a, "--box-log", v)) {
      boxLog = v;
    } else if (option(a, "--disc", v)) {
      if (!std::filesystem::is_directory(v)) return usageError("--disc: " + v + " is no folder");
      discs.push_back(std::filesystem::absolute(v));
    } else if (option(a, "--dump-global", v)) {
      dumpGlobal = v;
    } else if (option(a, "--screenshot", v)) {
      if (v.empty()) return usageError("--screenshot needs a file name");
      screenshot = v;
    } else if (option(a, "--scale", v)) {
      displayOptions.push_back({"scale", v});
    } else if (option(a, "--filter", v)) {
      displayOptions.push_back({"filter", v});
    } else if (option(a, "--window-scale", v)) {
      displayOptions.push_back({"window-scale", v});
    } else if (std::strcmp(a, "--fullscreen") == 0) {
      displayOptions.push_back({"fullscreen", "yes"});
    } else if (option(a, "--input", v)) {
      inputFile = v;
    } else if (a[0] == '-' && a[1] == '-') {
      return usageError(std::string("unknown option ") + a);
    } else if (positional.size() < 2) {
      positional.push_back(a);
    } else {
      return usageError("too many arguments");
    }
  }

  if (!headless) {
    std::string text, why;
    const std::filesystem::path settings = orv::displaySettingsPath();
    if (!settings.empty() && readText(settings.string(), text) && !display.parse(text, &why))
      std::fprintf(stderr, "orv: %s: %s (ignored)\n", settings.c_str(), why.c_str());
  }
  for (const auto& [key, value] : displayOptions) {
    std::string why;
    if (!display.set(key, value, &why)) return usageError(why);
  }

  std::vector<orv::ScriptedInput> input;
  if (!inputFile.empty()) {
    std::string text, error;
    if (!readText(inputFile, text)) return usageError("cannot read " + inputFile);
    if (!orv::parseScriptedInput(text, input, &error)) return usageError(inputFile + ": " + error);
  }

  std::FILE* log = nullptr;
  if (boxLog == "-") {
    log = stdout;
  } else if (!boxLog.empty()) {
    log = std::fopen(boxLog.c_str(), "wb");
    if (!log) return usageError("cannot write " + boxLog);
  }

  // Backend.
  orv::HostClock hostClock;
  orv::VirtualClock virtualTime(clockStep);
  if (fixedTime) {
    hostClock.setFixedTime(*fixedTime);
    virtualTime.setFixedTime(*fixedTime);
  }
  orv::Clock& clock = virtualClock ? static_cast<orv::Clock&>(virtualTime) : hostClock;

  orv::FakePrompts fakePrompts;
  orv::FakeEventSource fakeEvents;
  orv::FakeMainWindow fakeWindow;
  std::unique_ptr<orv::SdlWindow> sdlWindow;
  orv::SdlPrompts sdlPrompts;
  if (!headless) {
    sdlWindow = std::make_unique<orv::SdlWindow>();
    sdlWindow->setDisplaySettings(display);
    std::string why;
    if (!sdlWindow->init(&why)) {
      std::fprintf(stderr, "orv: no display (%s); use --headless to run without a window\n",
                   why.c_str());
      if (log && log != stdout) std::fclose(log);
      return kExitStartup;
    }
  }
  orv::UserPrompts& prompts = headless ? static_cast<orv::UserPrompts&>(fakePrompts) : sdlPrompts;
  fakePrompts.setLog(log);
  sdlPrompts.setLog(log);
  if (!(headless ? fakePrompts.queueAnswers(answers) : sdlPrompts.queueAnswers(answers))) {
    if (log && log != stdout) std::fclose(log);
    return usageError("--answer takes ok, cancel, yes, no, retry or default");
  }
  orv::EventSource& events = headless ? static_cast<orv::EventSource&>(fakeEvents) : *sdlWindow;
  orv::MainWindow& window = headless ? static_cast<orv::MainWindow&>(fakeWindow) : *sdlWindow;
  orv::PosixProcessLauncher launcher;
  // Headless runs are independent of one another (tests run many at once).
  std::unique_ptr<orv::UnixInstanceChannel> instance;
  if (!headless) instance = std::make_unique<orv::UnixInstanceChannel>();

  orv::Platform platform{clock, prompts};
  orv::Engine engine(platform);
  engine.surface.setWindow(&window);

  // Files: drive C: is the host root, then the disc folders.
  auto drives = std::make_shared<orv::HostDrives>(discs);
  if (!headless) drives->addMountedMedia();
  auto files = std::make_shared<orv::HostFileSystem>(*drives);
  engine.files = std::make_shared<orv::FileLookup>(files, drives);
  const std::filesystem::path here = programFolder(argv[0]);
  if (std::optional<std::string> folder = drives->enginePath(here)) {
    engine.files->setProgramFolder(*folder);
  }
  engine.dataFolder = here;

  orv::ToEnginePath toEngine = [&](const std::string& arg) -> std::optional<std::string> {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(arg, ec);
    if (ec) return std::nullopt;
    return drives->enginePath(p.lexically_normal());
  };
  orv::CommandLine commandLine = orv::parseCommandLine(engine, positional, toEngine);
  if (!commandLine.dataFolder && commandLine.archive == "system.arc" && !positional.empty() &&
      positional[0] != ".") {
    std::fprintf(stderr, "orv: note: %s names no folder or file; using the program folder\n",
                 positional[0].c_str());
  }

  size_t nextInput = 0;
  // The scripted pad's right stick, moving the pointer by the engine clock's time between
  // frames (so virtual-clock runs repeat).
  orv::GamepadMapper scriptedStick;
  std::optional<uint32_t> lastStickMs;
  auto moveScriptedPointer = [&] {
    const uint32_t now = clock.nowMs();
    const uint32_t elapsed = lastStickMs ? now - *lastStickMs : 0;
    lastStickMs = now;
    int32_t dx = 0, dy = 0;
    if (!window.exists() || !scriptedStick.pointerStep(elapsed, dx, dy)) return;
    const int width = headless ? fakeWindow.width() : sdlWindow->pictureWidth();
    const int height = headless ? fakeWindow.height() : sdlWindow->pictureHeight();
    int32_t x = 0, y = 0;
    window.cursorPosition(x, y);
    x = std::clamp<int32_t>(x + dx, 0, std::max(width - 1, 0));
    y = std::clamp<int32_t>(y + dy, 0, std::max(height - 1, 0));
    window.moveCursor(x, y);
    orv::WindowMessage m;
    m.message = orv::kWmMouseMove;
    m.lParam = orv::packPoint(x, y);
    m.time = now;
    events.post(m);
  };
  orv::ShellServices services{clock, prompts, events, window, launcher, instance.get(), {}};
  services.beginFrame = [&](uint64_t frame) {
    if (frameLimit && frame >= frameLimit) return false;
    if (sdlWindow && sdlWindow->takeScreenshotRequest()) saveScreenshotKey(engine);
    if (virtualClock && frame > 0) virtualTime.frame();
    // The stick moved the pointer until now with where it stood; this frame's lines come after.
    moveScriptedPointer();
    while (nextInput < input.size() && input[nextInput].frame <= frame) {
      const orv::ScriptedInput& scripted = input[nextInput++];
      if (scripted.rightStick) {
        std::vector<orv::PadMessage> none;  // the right stick makes no messages
        scriptedStick.axis(0, scripted.axis, scripted.value, none);
        continue;
      }
      orv::WindowMessage m = scripted.message;
      m.time = clock.nowMs();
      if (scripted.atCursor) {
        int32_t x = 0, y = 0;
        window.cursorPosition(x, y);
        m.lParam = orv::packPoint(x, y);
      }
      // Mouse messages carry the cursor position; the headless cursor follows them.
      if (headless && m.message >= orv::kWmMouseMove && m.message <= orv::kWmMButtonUp)
        fakeWindow.setCursor(static_cast<int16_t>(m.lParam & 0xFFFF),
                             static_cast<int16_t>(m.lParam >> 16));
      events.post(m);
    }
    return true;
  };

  if (commandLine.launcher) engine.surface.setScreenMode(orv::kLauncherSizeIndex, 1, false);
  orv::EngineRunResult r = orv::runEngineProgram(engine, services, commandLine);

  if (!screenshot.empty()) {
    std::string why;
    if (!orv::writeScreenshotPng(engine.surface.view(), screenshot, &why))
      std::fprintf(stderr, "orv: %s\n", why.c_str());
  }

  if (!dumpGlobal.empty()) {
    std::ofstream out(dumpGlobal, std::ios::binary);
    out.write(reinterpret_cast<const char*>(engine.memory.area()), engine.memory.areaSize());
    if (!out) std::fprintf(stderr, "orv: cannot write %s\n", dumpGlobal.c_str());
  }
  if (log && log != stdout) std::fclose(log);

  if (r.secondInstance) return kExitNormal;
  if (r.startupFailed) return kExitStartup;
  if (r.frameLimit) return kExitFrameLimit;
  if (r.haltedByError && headless) return kExitHalted;
  return kExitNormal;
}
