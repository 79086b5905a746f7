// The engine program. For now it runs the start-up program "ipl._bp" of a data folder in one
// script thread on the deterministic backend; the main loop and the window follow.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "script/engine.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/program_image.h"
#include "script/runner.h"
#include "script/script_thread.h"

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitHalted = 1;
constexpr int kExitFrameLimit = 2;
constexpr int kExitStartup = 3;
constexpr int kExitUsage = 64;

void printHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: orv [options] [DATA_FOLDER]\n"
               "\n"
               "Runs the game in DATA_FOLDER (default: the current folder).\n"
               "\n"
               "options:\n"
               "  --headless              no window, no audio; boxes are logged and answered\n"
               "  --frames=N              stop after N frames (exit code 2)\n"
               "  --answer=LIST           answers for boxes in order: ok,cancel,yes,no,default\n"
               "  --box-log=FILE|-        one JSON line per box\n"
               "  --dump-global=FILE      write the global area at exit\n"
               "  --help                  this text\n"
               "\n"
               "exit codes: 0 normal end, 1 halted by an error, 2 frame limit, 3 start-up failure,\n"
               "64 usage error\n");
}

bool option(const char* arg, const char* name, std::string& value) {
  size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataFolder = ".", boxLog, answers, dumpGlobal, framesText;
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    std::string v;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      printHelp(stdout);
      return kExitNormal;
    } else if (std::strcmp(argv[i], "--headless") == 0) {
      // The only mode until the window exists.
    } else if (option(argv[i], "--box-log", v)) {
      boxLog = v;
    } else if (option(argv[i], "--answer", v)) {
      answers = v;
    } else if (option(argv[i], "--dump-global", v)) {
      dumpGlobal = v;
    } else if (option(argv[i], "--frames", v)) {
      framesText = v;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "orv: unknown option %s\n", argv[i]);
      printHelp(stderr);
      return kExitUsage;
    } else if (!haveFolder) {
      dataFolder = argv[i];
      haveFolder = true;
    } else {
      printHelp(stderr);
      return kExitUsage;
    }
  }
  uint64_t frames = 0;
  if (!framesText.empty()) {
    char* end = nullptr;
    frames = std::strtoull(framesText.c_str(), &end, 10);
    if (!end || *end || frames == 0) {
      std::fprintf(stderr, "orv: --frames needs a positive number\n");
      return kExitUsage;
    }
  }

  orv::FakePlatform backend;
  std::FILE* log = nullptr;
  if (boxLog == "-") {
    log = stdout;
  } else if (!boxLog.empty()) {
    log = std::fopen(boxLog.c_str(), "wb");
    if (!log) {
      std::fprintf(stderr, "orv: cannot write %s\n", boxLog.c_str());
      return kExitUsage;
    }
  }
  backend.prompts.setLog(log);
  if (!backend.prompts.queueAnswers(answers)) {
    std::fprintf(stderr, "orv: --answer takes ok, cancel, yes, no, retry or default\n");
    return kExitUsage;
  }

  orv::Engine engine(backend.platform);
  engine.dataFolder = dataFolder;

  std::optional<std::vector<uint8_t>> image;
  {
    std::ifstream in(std::filesystem::path(dataFolder) / "ipl._bp", std::ios::binary);
    if (in) image.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  int exitCode = kExitNormal;
  orv::ScriptThread* thread = nullptr;
  try {
    std::optional<std::span<const uint8_t>> bytes;
    if (image) bytes = std::span<const uint8_t>(*image);
    thread = &orv::startProgram(engine, bytes, "system.arc", "ipl._bp");
  } catch (const orv::ScriptAbort&) {
    exitCode = kExitStartup;
  }
  // One frame is one slice of at most 1,048,576 instructions.
  for (uint64_t frame = 0; thread && exitCode == kExitNormal; ++frame) {
    if (frames && frame == frames) {
      exitCode = kExitFrameLimit;
      break;
    }
    orv::RunOutcome r = orv::runThread(*thread, 1u << 20);
    if (r.aborted) {
      exitCode = kExitHalted;
    } else if (r.completion == orv::kEndThread || r.completion == orv::kQuit ||
               r.completion == orv::kRestart) {
      break;
    }
  }

  if (!dumpGlobal.empty()) {
    std::ofstream out(dumpGlobal, std::ios::binary);
    out.write(reinterpret_cast<const char*>(engine.memory.area()), engine.memory.areaSize());
    if (!out) {
      std::fprintf(stderr, "orv: cannot write %s\n", dumpGlobal.c_str());
    }
  }
  if (log && log != stdout) std::fclose(log);
  return exitCode;
}
