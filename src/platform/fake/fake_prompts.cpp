#include "platform/fake/fake_prompts.h"

#include "script/text_encoding.h"

namespace orv {

BoxAnswer FakePrompts::messageBox(const BoxRequest& box) {
  BoxAnswer answer = defaultAnswer(box);
  if (!answers_.empty()) {
    if (answers_.front()) answer = *answers_.front();
    answers_.pop_front();
  }
  boxes_.push_back({box, answer});
  if (log_) {
    std::string line = boxLogLine(box, answer);
    std::fwrite(line.data(), 1, line.size(), log_);
    std::fflush(log_);
  }
  return answer;
}

bool FakePrompts::queueAnswers(const std::string& list) {
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    std::string word =
        list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (word == "default") {
      queueAnswer(std::nullopt);
    } else if (word == "ok") {
      queueAnswer(BoxAnswer::Ok);
    } else if (word == "cancel") {
      queueAnswer(BoxAnswer::Cancel);
    } else if (word == "yes") {
      queueAnswer(BoxAnswer::Yes);
    } else if (word == "no") {
      queueAnswer(BoxAnswer::No);
    } else if (word == "retry") {
      queueAnswer(BoxAnswer::Retry);
    } else if (!word.empty()) {
      return false;
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}

static void appendJsonString(std::string& out, const std::string& utf8) {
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
