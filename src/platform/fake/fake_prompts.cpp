#include "platform/fake/fake_prompts.h"

namespace orv {

BoxAnswer FakePrompts::messageBox(const BoxRequest& box) {
  const BoxAnswer answer = preset_.take(box).value_or(defaultAnswer(box));
  boxes_.push_back({box, answer});
  preset_.log(box, answer);
  return answer;
}

}  // namespace orv
