#pragma once
// The program around the engine: the main window and its window procedure, the message pump
// the main loop calls every frame, the single-instance hand-over, starting external programs
// and the program run at exit. Everything here runs on the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/main_loop.h"
#include "engine/shell_services.h"
#include "graphics/bitmap_store.h"
#include "platform/window_messages.h"

namespace orv {

class Engine;
struct Platform;

class Shell : public LoopHost, public ShellServices {
 public:
  static constexpr int kClientWidth = 800, kClientHeight = 600;
  static constexpr int kLauncherWidth = 640, kLauncherHeight = 480;

  // beginFrame is called before every frame with its number; false ends the main loop (a frame
  // limit). The platform is the engine's.
  explicit Shell(Engine& engine, std::function<bool(uint64_t)> beginFrame = {});
  ~Shell() override;

  // LoopHost
  bool pumpOneMessage() override;
  void lastMessage(uint32_t& message, uint32_t& wParam, uint32_t& lParam) override;
  bool beginFrame(uint64_t frame) override;

  // The main window: created hidden with the client size of the mode; false on failure.
  bool createMainWindow();
  void destroyMainWindow() override;
  // Runs the window procedure on one message (as dispatching does) and returns its result.
  uint32_t dispatch(const WindowMessage& message);
  void post(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0);

  // The key's state on the hardware as the script means it: in right-button mode 1 the left
  // button reads either button and the right button reads nothing; swapped buttons are
  // exchanged first.
  bool physicalKey(int code);
  uint32_t takePresses(int code);

  using ExternalProgram = ExternalProgramRequest;
  // 1 when started (and, when asked, waited for), 0 when it gave up.
  int startExternalProgram(const ExternalProgram& p) override;
  // Starts the program registered to run at exit, if any, and forgets it.
  void runProgramAtExit();

  Engine& engine() { return engine_; }
  std::string windowTitle() const;

 private:
  uint32_t windowProcedure(const WindowMessage& m);
  uint32_t defaultProcedure(const WindowMessage& m);
  void buttonPress(const WindowMessage& m, int code, bool& capture);
  // Takes what goes to the text-entry field rather than the main window: typed text, and keys
  // and clicks while it has (or takes) the focus. True when the message was the field's.
  bool textEntryMessage(const WindowMessage& m);
  // Shows the field anew on the window when it changed, and asks for typed text while it has
  // the focus.
  void syncTextEntry();
  // The engine path of a file dropped on the window (UTF-8 host path); the converted text when
  // no drive holds it.
  std::string droppedPath(const std::string& hostText);
  // The host path of an engine path, when it lives on the host.
  std::optional<std::filesystem::path> hostPath(const std::string& enginePath);

  Engine& engine_;
  Platform& platform_;
  std::function<bool(uint64_t)> beginFrame_;
  WindowMessage last_;
  bool cursorShown_ = true;  // what the window was last told
  uint64_t entryRevision_ = 0;
  bool entryShown_ = false, entryInput_ = false;
  OwnedImage entryImage_;
};

}  // namespace orv
