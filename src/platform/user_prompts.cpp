/*
 * Provides shared helpers for message boxes and file dialogs. They name buttons and answers, pick
 * a box's default answer, queue answers given in advance, and write one-line JSON records to a
 * log. PresetAnswers hands out its queue in order: each box or dialog takes the front entry,
 * whatever kind of entry it is. log and logFileDialog record the outcome afterwards.
 */
#include "platform/user_prompts.h"

#include "base/text_encoding.h"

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
  // Execution reaches here only for values outside the enum.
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

// defaultButton indexes the buttons in the order listed. For example, YesNoCancel with
// defaultButton 1 gives No, while -1 or 5 falls back to Yes.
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

// Parses a comma-separated list, for example "yes,,file=a.sav" queues Yes and then a file. Empty
// words are skipped. One unknown word rejects the whole list and queues nothing, because parsed is
// appended only at the end.
bool PresetAnswers::queueAnswers(const std::string& list) {
  std::deque<Answer> parsed;
  size_t pos = 0;
  // An empty list still runs once, with an empty word, and queues nothing.
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    std::string word =
        list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (word == "default") {
      // "default" carries neither an answer nor a file, so take gives the box's default and
      // takeFile gives a cancel.
      parsed.push_back({});
    } else if (word == "ok") {
      parsed.push_back({BoxAnswer::Ok, {}});
    } else if (word == "cancel") {
      parsed.push_back({BoxAnswer::Cancel, {}});
    } else if (word == "yes") {
      parsed.push_back({BoxAnswer::Yes, {}});
    } else if (word == "no") {
      parsed.push_back({BoxAnswer::No, {}});
    } else if (word == "retry") {
      parsed.push_back({BoxAnswer::Retry, {}});
    } else if (word.rfind("file=", 0) == 0 && word.size() > 5) {
      parsed.push_back({{}, std::filesystem::path(word.substr(5))});
    } else if (!word.empty()) {
      return false;
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  answers_.insert(answers_.end(), parsed.begin(), parsed.end());
  return true;
}

std::optional<BoxAnswer> PresetAnswers::take(const BoxRequest& box) {
  if (answers_.empty()) return std::nullopt;
  // A file entry taken by a box has no box answer, so it also yields the box's default.
  const std::optional<BoxAnswer> a = answers_.front().box;
  answers_.pop_front();
  return a.value_or(defaultAnswer(box));
}

std::optional<FileDialogAnswer> PresetAnswers::takeFile() {
  if (answers_.empty()) return std::nullopt;
  const Answer a = answers_.front();
  answers_.pop_front();
  // A box-answer entry taken by a dialog counts as cancelled.
  if (a.file) return FileDialogAnswer{FileDialogAnswer::Status::kChosen, *a.file};
  return FileDialogAnswer{FileDialogAnswer::Status::kCancelled, {}};
}

void PresetAnswers::log(const BoxRequest& box, BoxAnswer answer) {
  if (!log_) return;
  const std::string line = boxLogLine(box, answer);
  std::fwrite(line.data(), 1, line.size(), log_);
  // Each line is flushed as soon as it is written, so the log holds every record up to the last
  // box.
  std::fflush(log_);
}

namespace {

void appendJsonString(std::string& out, const std::string& utf8) {
  out += '"';
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

void PresetAnswers::logFileDialog(const FileDialogRequest& request,
                                  const FileDialogAnswer& answer) {
  if (!log_) return;
  std::string line = "{\"title\":";
  // The title is converted from cp932 to UTF-8 before it is escaped.
  appendJsonString(line, cp932ToUtf8(request.title));
  line += ",\"text\":";
  // The text field holds the filter name followed by the extension, such as "Saves(*.sav)". The
  // chosen path itself is not logged.
  appendJsonString(line, cp932ToUtf8(request.filterName + "(*." + request.extension + ")"));
  line += request.save ? ",\"buttons\":\"save\"" : ",\"buttons\":\"open\"";
  switch (answer.status) {
    case FileDialogAnswer::Status::kChosen: line += ",\"answer\":\"file\"}\n"; break;
    case FileDialogAnswer::Status::kCancelled: line += ",\"answer\":\"cancel\"}\n"; break;
    case FileDialogAnswer::Status::kUnavailable: line += ",\"answer\":\"unavailable\"}\n"; break;
  }
  std::fwrite(line.data(), 1, line.size(), log_);
  std::fflush(log_);
}

// Gives one line such as {"title":"T","text":"Q","buttons":"yesno","answer":"no"} followed by a
// newline.
std::string boxLogLine(const BoxRequest& box, BoxAnswer answer) {
  std::string line = "{\"title\":";
  appendJsonString(line, cp932ToUtf8(box.title));
  line += ",\"text\":";
  appendJsonString(line, cp932ToUtf8(box.text));
  line += ",\"buttons\":\"";
  line += boxButtonsName(box.buttons);
  line += "\",\"answer\":\"";
  line += boxAnswerName(answer);
  line += "\"}\n";
  return line;
}

}  // namespace orv
