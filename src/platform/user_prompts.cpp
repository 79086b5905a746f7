#include "platform/user_prompts.h"

namespace orv {

const char* boxButtonsName(BoxButtons b) {
  switch (b) {
    case BoxButtons::Ok: return "ok";
    case BoxButtons::OkCancel: return "okcancel";
    case BoxButtons::YesNo: return "yesno";
    case BoxButtons::YesNoCancel: return "yesnocancel";
    case BoxButtons::RetryCancel: return "retrycancel";
    case BoxButtons::AbortRetryIgnore: return "abortretryignore";
  }
  return "ok";
}

const char* boxAnswerName(BoxAnswer a) {
  switch (a) {
    case BoxAnswer::Ok: return "ok";
    case BoxAnswer::Cancel: return "cancel";
    case BoxAnswer::Abort: return "abort";
    case BoxAnswer::Retry: return "retry";
    case BoxAnswer::Ignore: return "ignore";
    case BoxAnswer::Yes: return "yes";
    case BoxAnswer::No: return "no";
  }
  return "ok";
}

BoxAnswer defaultAnswer(const BoxRequest& box) {
  static constexpr BoxAnswer kOk[] = {BoxAnswer::Ok};
  static constexpr BoxAnswer kOkCancel[] = {BoxAnswer::Ok, BoxAnswer::Cancel};
  static constexpr BoxAnswer kYesNo[] = {BoxAnswer::Yes, BoxAnswer::No};
  static constexpr BoxAnswer kYesNoCancel[] = {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel};
  static constexpr BoxAnswer kRetryCancel[] = {BoxAnswer::Retry, BoxAnswer::Cancel};
  static constexpr BoxAnswer kAbortRetryIgnore[] = {BoxAnswer::Abort, BoxAnswer::Retry,
                                                    BoxAnswer::Ignore};
  auto pick = [&](const BoxAnswer* list, int n) {
    int i = box.defaultButton;
    return list[(i >= 0 && i < n) ? i : 0];
  };
  switch (box.buttons) {
    case BoxButtons::Ok: return pick(kOk, 1);
    case BoxButtons::OkCancel: return pick(kOkCancel, 2);
    case BoxButtons::YesNo: return pick(kYesNo, 2);
    case BoxButtons::YesNoCancel: return pick(kYesNoCancel, 3);
    case BoxButtons::RetryCancel: return pick(kRetryCancel, 2);
    case BoxButtons::AbortRetryIgnore: return pick(kAbortRetryIgnore, 3);
  }
  return BoxAnswer::Ok;
}

}  // namespace orv
