#pragma once
// Message boxes and dialogs the engine asks the player to answer.
//
// Every text crossing this interface is in the engine's own encoding (Shift-JIS bytes); the
// backend converts at its edge. A backend never blocks a headless run.

#include <cstdint>
#include <cstdio>
#include <deque>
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

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  virtual BoxAnswer messageBox(const BoxRequest& box) = 0;
};

// What every backend shares around its boxes: the answers given in advance (the --answer list)
// and the box log.
class PresetAnswers {
 public:
  // Parses "ok,cancel,yes,no,retry,default"; false (queueing nothing) on an unknown word.
  bool queueAnswers(const std::string& list);
  // "default" (none) takes the box's default button.
  void queueAnswer(std::optional<BoxAnswer> answer) { answers_.push_back(answer); }
  // The answer given in advance for this box, if one is left.
  std::optional<BoxAnswer> take(const BoxRequest& box);
  // Writes one JSON line per box to this stream (not owned; may be null).
  void setLog(std::FILE* log) { log_ = log; }
  void log(const BoxRequest& box, BoxAnswer answer);

 private:
  std::deque<std::optional<BoxAnswer>> answers_;
  std::FILE* log_ = nullptr;
};

// One box as the JSON line of the box log: {"title","text","buttons","answer"}, texts in UTF-8.
std::string boxLogLine(const BoxRequest& box, BoxAnswer answer);

}  // namespace orv
