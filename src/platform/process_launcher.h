#pragma once
// Starting external programs: always with an argument vector, never through a shell, so a path
// with blanks or quotes names exactly one program.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class RunningProcess {
 public:
  virtual ~RunningProcess() = default;
  // True once the process has ended; waits at most `ms` for it.
  virtual bool waitEnded(uint32_t ms) = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Null when the program could not be started. args excludes the program itself.
  virtual std::unique_ptr<RunningProcess> start(const std::filesystem::path& program,
                                                const std::vector<std::string>& args) = 0;
  // Whether another program holds the per-user lock of that name (the uninstaller's).
  virtual bool lockHeld(const std::string& name) = 0;
  // Opens a file or an address (UTF-8 host text) with the desktop's opener; true when the
  // opener reported success.
  virtual bool open(const std::string& /*target*/) { return false; }
};

}  // namespace orv
