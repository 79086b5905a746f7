// The engine program: options, then the platform (a window on SDL2, or the deterministic
// backend for --headless), then the engine, then the run.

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

#include "base/parallel_rows.h"
#include "engine/engine.h"
#include "main/screenshot_png.h"
#include "platform/fake/fake_backend.h"
#include "platform/fake/scripted_input.h"
#include "platform/platform.h"
#include "platform/posix/host_clock.h"
#include "platform/posix/host_files.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/startup.h"
#include "sound/sound_control.h"
#include "system/save_storage.h"
#include "text/player_settings.h"
#include "text/text_system.h"

namespace {

// main picks one of these from the run result at its end, testing a second instance first, then a
// start-up failure, the frame limit, and an error halt (which gives 1 only in headless runs).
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
      "  --answer=LIST            answers for boxes in order: ok,cancel,yes,no,retry,default;\n"
      "                           file=PATH answers a file dialog with that file\n"
      "  --box-log=FILE|-         one JSON line per box: title, text, buttons, answer\n"
      "  --disc=DIR               a host folder that acts as a CD-ROM drive (repeatable)\n"
      "  --dump-global=FILE       write the global area at exit\n"
      "  --screenshot=FILE.png    write the screen picture at exit\n"
      "  --screenshot-presented=FILE.png  write the frame last shown in the window at exit:\n"
      "                           during a screen vibration the shifted picture, its uncovered\n"
      "                           edge keeping what was shown before (--screenshot keeps the\n"
      "                           unshifted screen picture)\n"
      "  --audio-out=FILE.wav     write the mix (44.1 kHz 16-bit stereo) instead of playing it\n"
      "  --music-volume=P, --effect-volume=P  levels in percent, 0..100 (default 100)\n"
      "  --mute-when-unfocused=yes|no  quiet while the window is in the background\n"
      "  (defaults for these three come from ~/.config/orv/sound.conf)\n"
      "  --scale=integer|fit|stretch  how the window shows the picture (default fit)\n"
      "  --filter=nearest|linear  sampling when the picture is scaled (default nearest)\n"
      "  --window-scale=N         window size in picture pixels, 1..8 (default 1)\n"
      "  --fullscreen             full screen at the desktop resolution\n"
      "  (defaults for these four come from ~/.config/orv/display.conf; Print Screen saves a\n"
      "  screenshot in ~/Pictures, or in the data folder when there is none)\n"
      "  --effect-threads=N       threads beside the main one that share the rows of\n"
      "                           whole-screen effects, 0..63 (default: one fewer than the\n"
      "                           processor's, at most 7)\n"
      "  --input=FILE             scripted input for headless runs: lines \"FRAME EVENT ARGS\";\n"
      "                           events key, keydown, keyup VK; lbuttondown, lbuttonup,\n"
      "                           rbuttondown, rbuttonup, mousemove X Y; mbuttondown, mbuttonup;\n"
      "                           wheel DELTA; close; altf4; msg NUMBER WPARAM LPARAM; drop\n"
      "                           PATH (a file dropped on the window); type TEXT, compose\n"
      "                           TEXT (typed text, an input method's unfinished text); pad,\n"
      "                           paddown, padup BUTTON (a b x y start back dpup ...); padaxis\n"
      "                           AXIS VALUE (leftx lefty ... righttrigger, -32768..32767;\n"
      "                           rightx and righty move the pointer)\n"
      "  --save-dir=DIR           where saves and Orv.gdb go (default: the data folder, or\n"
      "                           $XDG_DATA_HOME/orv/GAME/ when it cannot be written)\n"
      "  --text-log=FILE|-        each message as it is printed, in UTF-8, one line a message\n"
      "  --text-speed=MS          milliseconds per printed character, over the game's\n"
      "  --auto-advance=MS|off    turn finished pages after MS milliseconds\n"
      "  --font0=FILE, --font1=FILE  font files for the game's two font numbers\n"
      "  (defaults for these four come from ~/.config/orv/text.conf, as key = value lines)\n"
      "  --help                   this text\n"
      "\n"
      "exit codes: 0 normal end or quit; 1 halted by an error (headless); 2 frame limit\n"
      "reached; 3 start-up failure; 64 usage error\n");
}

// Matches only NAME=VALUE: against "--clock", "--clock=virtual:8" gives value "virtual:8", while a
// bare "--clock" or "--clockx=1" returns false and leaves value as it was.
bool option(const char* arg, const char* name, std::string& value) {
  size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

// Returns 64 so each caller can return its result from main directly.
int usageError(const std::string& why) {
  std::fprintf(stderr, "orv: %s\n", why.c_str());
  std::fprintf(stderr, "Try 'orv --help'.\n");
  return kExitUsage;
}

// Reads the whole file as bytes; false only when it cannot be opened.
bool readText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// /proc/self/exe gives the program's own path even when it was started through a link or the PATH;
// when that cannot be read, argv[0] made absolute against the current folder is used instead.
std::filesystem::path programFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
}

// The screenshot key: a numbered PNG in the user's pictures folder, else the data folder.
void saveScreenshotKey(orv::Engine& engine) {
  // The data folder is kept unless HOME is set, non-empty and has a Pictures folder.
  std::filesystem::path folder = engine.dataFolder;
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(home) / "Pictures", ec))
      folder = std::filesystem::path(home) / "Pictures";
  }
  // Tries the names in turn and writes the first free one, e.g. orv-screenshot-0003.png when 0001
  // and 0002 exist; after one attempt it reports the file or the writer's reason and returns. When
  // all 9999 names exist nothing is written or printed.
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

// Parses every argument first, then reads the settings files, builds the backend and engine, picks
// the save folder, runs the frames and finally writes the requested outputs; any bad option ends
// the program with 64 before a window opens.
int main(int argc, char** argv) {
  bool headless = false, virtualClock = false;
  uint32_t clockStep = 4;
  // 0 means no limit, as beginFrame tests it before comparing.
  uint64_t frameLimit = 0;
  std::string boxLog, answers, dumpGlobal, inputFile, screenshot, saveDir, audioOut;
  std::string presentedShot;
  std::optional<orv::LocalTime> fixedTime;
  std::vector<std::filesystem::path> discs;
  std::vector<std::string> positional;
  orv::SdlDisplaySettings display;
  // Display, sound and text options are only collected here and applied after the settings files
  // are read, so a command-line value always overrides the file's.
  std::vector<std::pair<std::string, std::string>> displayOptions;
  std::vector<std::pair<std::string, std::string>> textOptions;
  std::string textLog;
  orv::SoundSettings soundSettings;
  std::vector<std::pair<std::string, std::string>> soundOptions;

  // Tests run in order and the first match wins; "--screenshot-presented=x" does not match
  // "--screenshot" because option needs '=' right after the name, so it reaches its own test.
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    std::string v;
    // Help is printed and the program ends at once, before any later argument is checked.
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      printHelp(stdout);
      return kExitNormal;
    } else if (std::strcmp(a, "--headless") == 0) {
      headless = true;
    } else if (option(a, "--frames", v)) {
      char* end = nullptr;
      // strtoull accepts a leading minus and wraps it to a huge value, hence the v[0] test; *end
      // rejects trailing text such as "10x".
      frameLimit = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end || frameLimit == 0 || v[0] == '-')
        return usageError("--frames needs a positive number");
    } else if (std::strcmp(a, "--clock=virtual") == 0) {
      virtualClock = true;
    } else if (option(a, "--clock", v)) {
      char* end = nullptr;
      unsigned long step = 0;
      // Only a value starting with "virtual:" sets end, so any other value fails the !end test;
      // "virtual:16" gives step 16. v[8] is read only after the prefix matched, so it exists, and
      // it rejects "virtual:-5", which strtoul would wrap.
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
      // Each --disc adds one folder, which must exist at parse time and is kept as an absolute
      // path.
      if (!std::filesystem::is_directory(v)) return usageError("--disc: " + v + " is no folder");
      discs.push_back(std::filesystem::absolute(v));
    } else if (option(a, "--dump-global", v)) {
      dumpGlobal = v;
    } else if (option(a, "--screenshot", v)) {
      // An empty file name is refused here, while an empty --box-log or --answer simply means
      // none.
      if (v.empty()) return usageError("--screenshot needs a file name");
      screenshot = v;
    } else if (option(a, "--screenshot-presented", v)) {
      if (v.empty()) return usageError("--screenshot-presented needs a file name");
      presentedShot = v;
    } else if (option(a, "--audio-out", v)) {
      if (v.empty()) return usageError("--audio-out needs a file name");
      audioOut = v;
    } else if (option(a, "--music-volume", v)) {
      soundOptions.push_back({"music-volume", v});
    } else if (option(a, "--effect-volume", v)) {
      soundOptions.push_back({"effect-volume", v});
    } else if (option(a, "--mute-when-unfocused", v)) {
      soundOptions.push_back({"mute-when-unfocused", v});
    } else if (option(a, "--scale", v)) {
      displayOptions.push_back({"scale", v});
    } else if (option(a, "--filter", v)) {
      displayOptions.push_back({"filter", v});
    } else if (option(a, "--window-scale", v)) {
      displayOptions.push_back({"window-scale", v});
    } else if (std::strcmp(a, "--fullscreen") == 0) {
      // Takes no value; recorded as fullscreen=yes so display.set handles it like the valued
      // options.
      displayOptions.push_back({"fullscreen", "yes"});
    } else if (option(a, "--effect-threads", v)) {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // Applied at once through setRowWorkers, unlike the settings collected for later.
      if (v.empty() || *end || n < 0 || n > 63)
        return usageError("--effect-threads takes a number from 0 to 63");
      orv::setRowWorkers(static_cast<int32_t>(n));
    } else if (option(a, "--text-log", v)) {
      if (v.empty()) return usageError("--text-log needs a file name or -");
      textLog = v;
    } else if (option(a, "--text-speed", v)) {
      textOptions.push_back({"text-speed", v});
    } else if (option(a, "--auto-advance", v)) {
      textOptions.push_back({"auto-advance", v});
    } else if (option(a, "--font0", v)) {
      textOptions.push_back({"font0", v});
    } else if (option(a, "--font1", v)) {
      textOptions.push_back({"font1", v});
    } else if (option(a, "--input", v)) {
      inputFile = v;
    } else if (option(a, "--save-dir", v)) {
      if (v.empty()) return usageError("--save-dir needs a folder");
      saveDir = v;
    } else if (a[0] == '-' && a[1] == '-') {
      return usageError(std::string("unknown option ") + a);
    } else if (positional.size() < 2) {
      positional.push_back(a);
    } else {
      return usageError("too many arguments");
    }
  }

  // Settings files are read only with a window, so a headless run's settings come only from the
  // defaults and the command line.
  if (!headless) {
    std::string text, why;
    const std::filesystem::path settings = orv::displaySettingsPath();
    if (!settings.empty() && readText(settings.string(), text) && !display.parse(text, &why))
      std::fprintf(stderr, "orv: %s: %s (ignored)\n", settings.c_str(), why.c_str());
    // sound.conf is looked for beside the display settings file; with no display settings path no
    // sound file is read.
    const std::filesystem::path sound =
        settings.empty() ? settings : settings.parent_path() / "sound.conf";
    orv::SoundSettings fromFile;
    // The sound file is parsed into a copy and taken only when it parses fully, so a bad
    // sound.conf leaves every sound default in place.
    if (!sound.empty() && readText(sound.string(), text)) {
      if (fromFile.parse(text, &why))
        soundSettings = fromFile;
      else
        std::fprintf(stderr, "orv: %s: %s (ignored)\n", sound.c_str(), why.c_str());
    }
  }
  // The first value a setter rejects ends the program with its reason and exit code 64.
  for (const auto& [key, value] : soundOptions) {
    std::string why;
    if (!soundSettings.set(key, value, &why)) return usageError(why);
  }
  for (const auto& [key, value] : displayOptions) {
    std::string why;
    if (!display.set(key, value, &why)) return usageError(why);
  }

  orv::TextPlayerSettings textSettings;
  if (!headless) {
    std::string text, why;
    const std::filesystem::path settings = orv::textSettingsPath();
    if (!settings.empty() && readText(settings.string(), text) && !textSettings.parse(text, &why))
      std::fprintf(stderr, "orv: %s: %s (ignored)\n", settings.c_str(), why.c_str());
  }
  for (const auto& [key, value] : textOptions) {
    std::string why;
    if (!textSettings.set(key, value, &why)) return usageError(why);
  }
  // "-" sends the log to stdout; any other name is opened (and truncated) now, so an unwritable
  // path fails before the run.
  std::FILE* textLogFile = nullptr;
  if (textLog == "-") {
    textLogFile = stdout;
  } else if (!textLog.empty()) {
    textLogFile = std::fopen(textLog.c_str(), "wb");
    if (!textLogFile) return usageError("cannot write " + textLog);
  }
  // Declared before engine, so it is destroyed after it: the engine's textLog callback, which
  // holds this pointer, is gone before the file is closed; stdout is never closed.
  struct TextLogCloser {
    std::FILE* f;
    ~TextLogCloser() {
      if (f && f != stdout) std::fclose(f);
    }
  } closeTextLog{textLogFile};

  // The scripted input is parsed before the backend exists, so a bad file fails with 64 without
  // opening a window.
  std::vector<orv::ScriptedInput> input;
  if (!inputFile.empty()) {
    std::string text, error;
    if (!readText(inputFile, text)) return usageError("cannot read " + inputFile);
    if (!orv::parseScriptedInput(text, input, &error)) return usageError(inputFile + ": " + error);
  }
  // A throwaway PresetAnswers only checks the list; the backends are given the raw string.
  if (orv::PresetAnswers check; !check.queueAnswers(answers))
    return usageError("--answer takes ok, cancel, yes, no, retry, default or file=PATH");

  std::FILE* log = nullptr;
  if (boxLog == "-") {
    log = stdout;
  } else if (!boxLog.empty()) {
    log = std::fopen(boxLog.c_str(), "wb");
    if (!log) return usageError("cannot write " + boxLog);
  }
  struct LogCloser {
    std::FILE* f;
    ~LogCloser() {
      if (f && f != stdout) std::fclose(f);
    }
  } closeLog{log};

  // Platform.
  std::unique_ptr<orv::Backend> backend;
  // sdl stays null in headless runs, which makes beginFrame skip the screenshot key; drives comes
  // from whichever backend is built and is used by toEngine and the save folder.
  orv::SdlBackend* sdl = nullptr;
  orv::HostDrives* drives = nullptr;
  if (headless) {
    orv::FakeOptions o;
    o.clock =
        virtualClock ? orv::FakeOptions::ClockKind::kVirtual : orv::FakeOptions::ClockKind::kHost;
    o.clockStepMs = clockStep;
    o.fixedTime = fixedTime;
    o.hostFiles = true;
    o.hostProcesses = true;
    o.discs = discs;
    o.boxLog = log;
    o.answers = answers;
    auto fake = std::make_unique<orv::FakeBackend>(o);
    drives = fake->hostDrives();
    backend = std::move(fake);
  } else {
    orv::SdlOptions o;
    if (virtualClock) o.virtualClockStepMs = clockStep;
    o.fixedTime = fixedTime;
    o.discs = discs;
    o.boxLog = log;
    o.answers = answers;
    o.display = display;
    std::string why;
    auto made = orv::makeSdlBackend(o, &why);
    // Without a display the program ends with 3 and the reason, and never falls back to headless
    // by itself.
    if (!made) {
      std::fprintf(stderr, "orv: no display (%s); use --headless to run without a window\n",
                   why.c_str());
      return kExitStartup;
    }
    sdl = made.get();
    drives = &made->hostDrives();
    backend = std::move(made);
  }
  orv::Platform& platform = backend->platform();
  std::optional<orv::ScriptedInputReplay> replay;
  // A replay is made only when the input file had lines; it is told whether the run is headless.
  if (!input.empty())
    replay.emplace(std::move(input), platform.clock, platform.events, platform.window, headless);

  // Engine: the program's folder is the data folder until the command line names another.
  orv::Engine engine(platform);
  // Must be turned on before the run so presentedCopy has a frame to write at exit.
  if (!presentedShot.empty()) engine.surface.keepPresentedCopy(true);
  engine.setHostFolder(programFolder(argv[0]));
  textSettings.applyTo(*engine.text);
  if (textLogFile) {
    engine.text->textLog = [textLogFile](const std::string& message) {
      std::fprintf(textLogFile, "%s\n", message.c_str());
      std::fflush(textLogFile);
    };
  }
  // Makes the argument absolute and normal against the current folder, then asks the host drives
  // for its engine path; empty when either step fails.
  orv::ToEnginePath toEngine = [&](const std::string& arg) -> std::optional<std::string> {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(arg, ec);
    if (ec) return std::nullopt;
    return drives->enginePath(p.lexically_normal());
  };
  engine.sound->setSettings(soundSettings);
  engine.sound->setJoinEffectLoads(headless || virtualClock);
  // An audio file replaces the device; when there is neither a file nor platform audio (as
  // headless may be), no output is opened.
  if (!audioOut.empty()) {
    std::string why;
    if (!engine.sound->setAudioOut(audioOut, &why)) return usageError(why);
  } else if (platform.audio) {
    engine.sound->openDevice(*platform.audio, 1024, nullptr);
  }
  orv::CommandLine commandLine = orv::parseCommandLine(engine, positional, toEngine);
  // Reported when a first positional other than "." left the data folder unset and the archive at
  // its default, e.g. a misspelt folder name; the run goes on with the program folder.
  if (!commandLine.dataFolder && commandLine.archive == "system.arc" && !positional.empty() &&
      positional[0] != ".") {
    std::fprintf(stderr, "orv: note: %s names no folder or file; using the program folder\n",
                 positional[0].c_str());
  }

  // Saves: the folder named, else the data folder when it can be written, else a per-user one.
  {
    // The folder the command line named, else the program folder.
    const std::string data = commandLine.dataFolder.value_or(engine.files->programFolder());
    std::filesystem::path chosen;
    if (!saveDir.empty()) {
      chosen = std::filesystem::absolute(saveDir);
    } else if (!orv::folderWritable(*platform.files, data)) {
      std::optional<std::filesystem::path> host = platform.files->hostPath(data);
      std::string game;
      if (host) {
        std::filesystem::path p = host->lexically_normal();
        // The game name is the last component of the data folder's host path: "/games/foo/"
        // normalises with an empty file name, so its parent's name "foo" is used; with no host
        // path the name stays empty.
        game = (p.has_filename() ? p : p.parent_path()).filename().string();
      }
      chosen = orv::userSaveFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), game);
      if (chosen.empty())
        std::fprintf(
            stderr,
            "orv: note: the data folder cannot be written and there is no home folder for saves\n");
    }
    if (!chosen.empty()) {
      std::error_code ec;
      // The folder is created first, then mapped to an engine path; failure of either ends the
      // program with 64.
      std::filesystem::create_directories(chosen, ec);
      std::optional<std::string> folder = drives->enginePath(chosen.lexically_normal());
      if (ec || !folder) return usageError("cannot make the save folder " + chosen.string());
      // A trailing backslash is added so a save file name can be appended directly.
      if (folder->back() != '\\') *folder += '\\';
      engine.saveStorage.setSaveFolder(*folder);
      // The note is printed only when the folder came from the fallback, not from --save-dir.
      if (saveDir.empty())
        std::fprintf(stderr, "orv: note: the data folder cannot be written; saves go to %s\n",
                     chosen.c_str());
    }
  }

  // Run.
  auto beginFrame = [&](uint64_t frame) {
    // Returning false ends the run; the first frame number at or past the limit is refused.
    if (frameLimit && frame >= frameLimit) return false;
    // A Print Screen request is looked at once per frame, and only with a window.
    if (sdl && sdl->window().takeScreenshotRequest()) saveScreenshotKey(engine);
    backend->beginFrame(frame);
    // The backend starts its frame before the replay feeds that frame's events.
    if (replay) replay->beginFrame(frame);
    return true;
  };
  // A launcher run switches to the launcher screen size before the program starts.
  if (commandLine.launcher) engine.surface.setScreenMode(orv::kLauncherSizeIndex, 1, false);
  orv::EngineRunResult r = orv::runEngineProgram(engine, commandLine, beginFrame);

  // The audio file is finished even when the run failed; false means it could not be written.
  if (!engine.sound->finishOutput())
    std::fprintf(stderr, "orv: cannot write %s\n", audioOut.c_str());
  // The exit outputs are written whatever the run's result, including after an error halt.
  if (!screenshot.empty()) {
    std::string why;
    if (!orv::writeScreenshotPng(engine.surface.view(), screenshot, &why))
      std::fprintf(stderr, "orv: %s\n", why.c_str());
  }
  if (!presentedShot.empty()) {
    std::string why;
    if (!orv::writeScreenshotPng(engine.surface.presentedCopy(), presentedShot, &why))
      std::fprintf(stderr, "orv: %s\n", why.c_str());
  }

  if (!dumpGlobal.empty()) {
    std::ofstream out(dumpGlobal, std::ios::binary);
    // The global area's raw bytes, as the engine holds them.
    out.write(reinterpret_cast<const char*>(engine.memory.area()), engine.memory.areaSize());
    if (!out) std::fprintf(stderr, "orv: cannot write %s\n", dumpGlobal.c_str());
  }
  // A second instance counts as a normal end even when the other flags are set.
  if (r.secondInstance) return kExitNormal;
  if (r.startupFailed) return kExitStartup;
  if (r.frameLimit) return kExitFrameLimit;
  // An error halt in a windowed run ends with 0.
  if (r.haltedByError && headless) return kExitHalted;
  return kExitNormal;
}
