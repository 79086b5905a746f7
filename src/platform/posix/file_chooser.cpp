/*
 * Shows the desktop's file chooser by running zenity, else kdialog, as a child process and reading
 * the chosen path from its standard output. runDesktopFileChooser finds each program with onPath,
 * has fileChooserArguments turn the Shift-JIS request into that program's UTF-8 arguments, and
 * lets runForOutput spawn it on a pipe and wait for its exit. The exit status and the trimmed
 * output decide between chosen, cancelled and trying the next program.
 */
#include "platform/posix/file_chooser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/text_encoding.h"

extern char** environ;

namespace orv {

namespace {

// Walks PATH split at colons and returns the first dir/program that access reports executable;
// empty entries are skipped. For PATH "/usr/bin:/bin" it checks /usr/bin/zenity, then /bin/zenity.
// Without PATH it finds nothing.
std::optional<std::filesystem::path> onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string list = path;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t colon = list.find(':', pos);
    std::string dir =
        list.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    if (!dir.empty()) {
      std::filesystem::path candidate = std::filesystem::path(dir) / program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return std::nullopt;
}

// Runs the program and collects what it writes to its standard output; the exit status, or -1
// when it could not be started or did not exit normally.
int runForOutput(const std::filesystem::path& program, const std::vector<std::string>& args,
                 std::string& out) {
  int fds[2];
  // With O_CLOEXEC neither pipe end reaches the child except the dup2 copy on its standard output.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<std::string> strings;
  strings.push_back(program.string());
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end before reading, so read reaches end of file once the child
  // closes its output or exits.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return -1;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives -1, which the caller handles like a chooser that could not
  // show.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A filter name "Data" with extension "sav" gives pattern "*.sav" and display "Data(*.sav)". These
// reach kdialog as "*.sav|Data(*.sav)" and zenity as "Data(*.sav) | *.sav".
std::vector<std::string> fileChooserArguments(const std::string& program,
                                              const FileDialogRequest& request) {
  const std::string name = cp932ToUtf8(request.filterName);
  const std::string ext = cp932ToUtf8(request.extension);
  const std::string pattern = "*." + ext;
  const std::string display = name + "(" + pattern + ")";
  std::string folder = request.folder.empty() ? std::string() : request.folder.string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::vector<std::string> args;
  if (program == "kdialog") {
    if (!request.title.empty()) args.push_back("--title=" + cp932ToUtf8(request.title));
    args.push_back(request.save ? "--getsavefilename" : "--getopenfilename");
    args.push_back(folder.empty() ? "." : folder);
    args.push_back(pattern + "|" + display);
    return args;
  }
  args.push_back("--file-selection");
  if (request.save) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  if (!request.title.empty()) args.push_back("--title=" + cp932ToUtf8(request.title));
  if (!folder.empty()) args.push_back("--filename=" + folder);
  args.push_back("--file-filter=" + display + " | " + pattern);
  return args;
}

// The answer stays kUnavailable when neither program is found or every one found exits with
// neither 0 nor 1, or with 0 and no output.
FileDialogAnswer runDesktopFileChooser(const FileDialogRequest& request) {
  FileDialogAnswer answer{FileDialogAnswer::Status::kUnavailable, {}};
  for (const char* program : {"zenity", "kdialog"}) {
    std::optional<std::filesystem::path> found = onPath(program);
    if (!found) continue;
    std::string out;
    const int status = runForOutput(*found, fileChooserArguments(program, request), out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (status == 0 && !out.empty()) {
      std::filesystem::path chosen = out;
      // Only a save name gets the extension: "game" with extension "sav" becomes "game.sav", while
      // "game.dat" keeps its own.
      if (request.save && !request.extension.empty() && !chosen.has_extension())
        chosen.replace_extension(cp932ToUtf8(request.extension));
      return {FileDialogAnswer::Status::kChosen, chosen};
    }
    // Both choosers answer 1 when the player cancels; anything else means they could not show.
    if (status == 1) return {FileDialogAnswer::Status::kCancelled, {}};
  }
  return answer;
}

}  // namespace orv
