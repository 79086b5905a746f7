#pragma once
// Message boxes for tests and headless runs: each box is recorded, optionally logged as one
// JSON line, and answered at once from a queue of answers (or with its default button).

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_prompts.h"

namespace orv {

struct RecordedBox {
  BoxRequest box;
  BoxAnswer answer;
};

class FakePrompts : public UserPrompts {
 public:
  BoxAnswer messageBox(const BoxRequest& box) override;

  // Answers are taken in order; an empty queue (or a "default" entry) takes the box's default.
  void queueAnswer(std::optional<BoxAnswer> answer) { answers_.push_back(answer); }
  // Parses "ok,cancel,yes,no,default"; returns false on an unknown word.
  bool queueAnswers(const std::string& list);
  // Writes one JSON line per box to this stream (not owned; may be null).
  void setLog(std::FILE* log) { log_ = log; }

  const std::vector<RecordedBox>& boxes() const { return boxes_; }
  void clear() { boxes_.clear(); }

 private:
  std::deque<std::optional<BoxAnswer>> answers_;
  std::vector<RecordedBox> boxes_;
  std::FILE* log_ = nullptr;
};

// One box as the JSON line of the box log: {"title","text","buttons","answer"}, texts in UTF-8.
std::string boxLogLine(const BoxRequest& box, BoxAnswer answer);

}  // namespace orv
