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
  // Answered from the queue ("file=PATH" chooses PATH); with nothing queued, cancelled.
  FileDialogAnswer fileDialog(const FileDialogRequest& request) override;

  // Answers are taken in order; an empty queue (or a "default" entry) takes the box's default.
  void queueAnswer(std::optional<BoxAnswer> answer) { preset_.queueAnswer(answer); }
  void queueFileAnswer(const std::filesystem::path& path) { preset_.queueFileAnswer(path); }
  bool queueAnswers(const std::string& list) { return preset_.queueAnswers(list); }
  void setLog(std::FILE* log) { preset_.setLog(log); }

  const std::vector<RecordedBox>& boxes() const { return boxes_; }
  const std::vector<FileDialogRequest>& fileDialogs() const { return fileDialogs_; }
  void clear() { boxes_.clear(); }

 private:
  PresetAnswers preset_;
  std::vector<RecordedBox> boxes_;
  std::vector<FileDialogRequest> fileDialogs_;
};

}  // namespace orv
