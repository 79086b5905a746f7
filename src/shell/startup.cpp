#include "shell/startup.h"

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "engine/main_loop.h"
#include "files/file_lookup.h"
#include "platform/file_system.h"
#include "platform/instance_channel.h"
#include "platform/main_window.h"
#include "script/errors.h"
#include "shell/loader_thread.h"
#include "shell/shell.h"

namespace orv {

CommandLine parseCommandLine(Engine& engine, const std::vector<std::string>& args,
                             const ToEnginePath& toEnginePath) {
  CommandLine c;
  if (args.empty()) return c;
  // The first argument holds at most 259 characters, the second 255.
  const std::string first = args[0].substr(0, 259);
  if (args.size() == 2 && args[1].substr(0, 255) == kLauncherFlag) c.launcher = true;
  if (first == ".") return c;
  std::optional<std::string> path = toEnginePath(first);
  if (!path) return c;
  FileLookup& lookup = fileLookup(engine);
  switch (lookup.files().kind(*path)) {
    case PathKind::Folder: c.dataFolder = path->back() == '\\' ? *path : *path + "\\"; break;
    case PathKind::File: {
      const size_t cut = path->rfind('\\');
      if (cut == std::string::npos) {
        c.archive = *path;
      } else {
        c.dataFolder = path->substr(0, cut + 1);
        c.archive = path->substr(cut + 1);
      }
      break;
    }
    case PathKind::Missing: break;
  }
  return c;
}

namespace {

void fatalBox(Engine& engine, const char* utf8Text) { showErrorBox(engine, utf8ToCp932(utf8Text)); }

}  // namespace

EngineRunResult runEngineProgram(Engine& engine, const CommandLine& commandLine,
                                 std::function<bool(uint64_t)> beginFrame) {
  Platform& services = engine.platform();
  EngineRunResult result;
  FileLookup& lookup = fileLookup(engine);

  // Single instance: a later start hands its path over and ends.
  if (services.instance && services.instance->claim() == InstanceChannel::Claim::kAlreadyRunning) {
    std::string text;
    if (commandLine.archive != "system.arc")
      text = commandLine.dataFolder.value_or(lookup.programFolder()) + commandLine.archive;
    services.instance->handOver(text);
    result.secondInstance = true;
    return result;
  }

  setEngineDataFolder(engine, commandLine.dataFolder);
  engine.startArchive = commandLine.archive;
  engine.startProgramName = "ipl._bp";
  engine.shell.launcherMode = commandLine.launcher;

  Shell shell(engine, std::move(beginFrame));
  LoaderThread loader(engine.files, services.clock);

  // Initialisation, in order; a failure ends it (the main loop is skipped, shut-down runs).
  bool initialised = false;
  do {
    if (!shell.createMainWindow()) {
      fatalBox(engine, "メインウィンドウの生成に失敗しました");
      break;
    }
    engine.memory.clearArea();
    engine.memory.releaseAllBlocks();
    // Picture loads queue their reads apart; the loader serves them in its file turn.
    // A queued request means a job exists, and jobs make the source on the main thread.
    loader.setExtraFileServer([&engine] {
      return engine.pictures.queue.pending() > 0 &&
             engine.pictures.queue.serveOne(engine.pictures.sourceFor(engine));
    });
    loader.start();
    engine.shell.loader = &loader;
    engine.shell.engineRunning = true;
    initialised = true;
  } while (false);

  if (initialised) {
    services.window.show(true);
    // A window shown in front gets the focus before anything else runs.
    if (services.window.hasFocus()) {
      WindowMessage activate;
      activate.message = kWmActivate;
      activate.wParam = 1;
      shell.dispatch(activate);
    }
    MainLoop loop(engine);
    switch (loop.run()) {
      case LoopEnd::kStartFailed: result.startupFailed = true; break;
      case LoopEnd::kFrameLimit: result.frameLimit = true; break;
      case LoopEnd::kEnded: break;
    }
    result.haltedByError = loop.haltedByError();
  } else {
    result.startupFailed = true;
  }

  // Shut-down. The loader stops before any thread's data goes, so a request in service never
  // writes into freed memory.
  engine.shell.engineRunning = false;
  loader.stop();
  engine.shell.loader = nullptr;
  engine.threads.removeAll();
  engine.memory.releaseAllBlocks();
  engine.shell.watches.clear();
  engine.shell.events.clear();
  shell.destroyMainWindow();
  // The program at exit may start the engine again: it must find no instance to hand over to.
  if (services.instance) services.instance->release();
  shell.runProgramAtExit();
  return result;
}

}  // namespace orv
