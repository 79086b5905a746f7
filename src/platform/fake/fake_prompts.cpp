/*
 * Answers boxes and file dialogs from the PresetAnswers queue, falling back to the box's default
 * or an empty (cancelled) file answer, and records each request before logging it.
 */
#include "platform/fake/fake_prompts.h"

namespace orv {

BoxAnswer FakePrompts::messageBox(const BoxRequest& box) {
  const BoxAnswer answer = preset_.take(box).value_or(defaultAnswer(box));
  boxes_.push_back({box, answer});
  preset_.log(box, answer);
  return answer;
}

FileDialogAnswer FakePrompts::fileDialog(const FileDialogRequest& request) {
  const FileDialogAnswer answer = preset_.takeFile().value_or(FileDialogAnswer{});
  fileDialogs_.push_back(request);
  preset_.logFileDialog(request, answer);
  return answer;
}

}  // namespace orv
