#pragma once
// What system instructions ask of the program around the engine (the shell): starting external
// programs and closing the main window. The shell implements it; without a shell (bare tests)
// the engine holds none and those instructions do what they do when the window is gone.

#include <optional>
#include <string>

namespace orv {

struct ExternalProgramRequest {
  std::optional<std::string> folder;  // Shift-JIS engine paths
  std::string program;
  std::optional<std::string> notice;
  bool hideMainWindow = false;
  bool wait = false;
  bool askRetry = false;
  bool waitForUninstaller = false;
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // 1 when started (and, when asked, waited for), 0 when it gave up.
  virtual int startExternalProgram(const ExternalProgramRequest& request) = 0;
  // Destroys the main window, which ends the main loop at its next message pump.
  virtual void destroyMainWindow() = 0;
};

}  // namespace orv
