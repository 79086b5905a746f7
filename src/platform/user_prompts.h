#pragma once
// Message boxes and dialogs the engine asks the player to answer.
//
// Every text crossing this interface is in the engine's own encoding (Shift-JIS bytes); the
// backend converts at its edge. A backend never blocks a headless run.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

namespace orv {

enum class BoxButtons : uint8_t { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class BoxIcon : uint8_t { None, Information, Question, Warning, Error };
// Numbered as the classic box results so logs and scripts can carry them as numbers.
enum class BoxAnswer : int32_t {
  Ok = 1,
  Cancel = 2,
  Abort = 3,
  Retry = 4,
  Ignore = 5,
  Yes = 6,
  No = 7
};

struct BoxRequest {
  std::string title;  // Shift-JIS
  std::string text;   // Shift-JIS
  BoxButtons buttons = BoxButtons::Ok;
  BoxIcon icon = BoxIcon::None;
  int defaultButton = 0;  // index into the buttons, 0 = first
  bool systemModal = false;
};

const char* boxButtonsName(BoxButtons b);
const char* boxAnswerName(BoxAnswer a);
// The answer a box gives when the player just confirms its default button.
BoxAnswer defaultAnswer(const BoxRequest& box);

// The desktop's file chooser: an open dialog (the file must exist) or a save dialog (asks
// before overwriting), with one filter "name (*.ext)".
struct FileDialogRequest {
  bool save = false;
  std::string title;             // Shift-JIS; empty: the chooser's own
  std::string filterName;        // Shift-JIS
  std::string extension;         // Shift-JIS, without the dot; also the default extension
  std::filesystem::path folder;  // host folder to start in; empty: the current one
};

struct FileDialogAnswer {
  enum class Status : uint8_t { kChosen, kCancelled, kUnavailable };
  Status status = Status::kCancelled;
  std::filesystem::path path;  // the chosen host path
};

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  virtual BoxAnswer messageBox(const BoxRequest& box) = 0;
  // Blocks until the player chose or gave up; kUnavailable when the desktop offers no chooser.
  virtual FileDialogAnswer fileDialog(const FileDialogRequest& /*request*/) {
    return {FileDialogAnswer::Status::kUnavailable, {}};
  }
};

// What every backend shares around its boxes: the answers given in advance (the --answer list)
// and the box log.
class PresetAnswers {
 public:
  // Parses "ok,cancel,yes,no,retry,default,file=PATH"; false (queueing nothing) on an unknown
  // word. "file=PATH" answers a file dialog with the host path PATH (which holds no comma).
  bool queueAnswers(const std::string& list);
  // "default" (none) takes the box's default button.
  void queueAnswer(std::optional<BoxAnswer> answer) { answers_.push_back({answer, {}}); }
  void queueFileAnswer(const std::filesystem::path& path) { answers_.push_back({{}, path}); }
  // The answer given in advance for this box, if one is left. A file answer counts as the
  // box's default.
  std::optional<BoxAnswer> take(const BoxRequest& box);
  // The answer given in advance for a file dialog, if one is left: the path of a file answer;
  // any box answer cancels.
  std::optional<FileDialogAnswer> takeFile();
  // Writes one JSON line per box to this stream (not owned; may be null).
  void setLog(std::FILE* log) { log_ = log; }
  void log(const BoxRequest& box, BoxAnswer answer);
  // A file dialog as one JSON line: {"title","text","buttons":"open"|"save","answer":
  // "file"|"cancel"|"unavailable"}. The path stays out, so logs of runs compare across machines.
  void logFileDialog(const FileDialogRequest& request, const FileDialogAnswer& answer);

 private:
  struct Answer {
    std::optional<BoxAnswer> box;
    std::optional<std::filesystem::path> file;
  };
  std::deque<Answer> answers_;
  std::FILE* log_ = nullptr;
};

// One box as the JSON line of the box log: {"title","text","buttons","answer"}, texts in UTF-8.
std::string boxLogLine(const BoxRequest& box, BoxAnswer answer);

}  // namespace orv
